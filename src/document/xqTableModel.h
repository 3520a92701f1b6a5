// The document's table: a loaded file's bytes with an index of its lines,
// cut into fields only when a cell of a line is asked for, and beside it the
// texts that edits and commands set. Inserting, deleting and appending rows
// and columns change small index vectors, never the stored cells. The grid
// shows it through the table interface of wxGrid.
#pragma once

#include "document/xqCsvFormat.h"
#include "document/xqCsvScan.h"

#include <wx/grid.h>

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

class xqTableModel : public wxGridTableBase
{
public:
    xqTableModel(int rows, int cols);

    // Replaces every cell by the text of a file, cut at `sep`. The table
    // grows to hold the file's lines and one column more than its widest
    // line, and never shrinks.
    void adopt(xqLoadedText&& text, char sep);

    int GetNumberRows() override { return rowCount; }
    int GetNumberCols() override { return static_cast<int>(colIds.size()); }
    bool IsEmptyCell(int row, int col) override;
    wxString GetValue(int row, int col) override;
    void SetValue(int row, int col, const wxString& value) override;
    void Clear() override;
    bool InsertRows(size_t pos = 0, size_t numRows = 1) override;
    bool AppendRows(size_t numRows = 1) override;
    bool DeleteRows(size_t pos = 0, size_t numRows = 1) override;
    bool InsertCols(size_t pos = 0, size_t numCols = 1) override;
    bool AppendCols(size_t numCols = 1) override;
    bool DeleteCols(size_t pos = 0, size_t numCols = 1) override;

    // At most the first `count` characters of the cell's text: what a view
    // needs to show the part that fits, without the rest of a long field.
    wxString GetValuePrefix(int row, int col, size_t count);

    // The last row that holds text, plus one; 0 for a table without text.
    int usedRows();
    // Writes the row as a line of the format.
    // False when a cell text cannot be written as UTF-8.
    bool writeRow(int row, xqLineWriter& writer);

    // For each column as loaded, the characters of its widest field.
    const std::vector<uint32_t>& loadedWidths() const { return text.widest; }

private:
    using Id = uint32_t;
    static constexpr Id none = UINT32_MAX;

    // A row's or column's lasting identity: ids below the loaded counts are
    // the file's lines and fields; inserted rows and columns get new ones.
    Id rowId(int row) const { return rowIds.empty() ? static_cast<Id>(row) : rowIds[row]; }
    bool isLine(Id id) const { return id < text.lineCount(); }
    void ownRowIds();
    void columnsMoved();

    // The fields of a line, cut once and kept for a while.
    const std::vector<xqFieldCut>& fieldsOf(Id line);
    // The cell's stored text: an edit, else its field; none for neither.
    const wxString* editOf(Id row, Id col) const;
    bool fieldOf(Id row, Id col, const char*& start, const char*& end);
    wxString decoded(const char* start, const char* end) const;
    void notify(int message, int pos, int count);

    xqLoadedText text;
    char sep = ';';
    int rowCount;
    std::vector<Id> rowIds;      // empty while every row is its own position
    Id nextRowId;
    std::vector<Id> colIds;
    Id nextColId;
    Id fieldIds;                 // column ids below this are fields
    std::vector<int> colOfId;    // position of each column id, -1 when gone

    // Texts set after loading, by row id and column id.
    std::unordered_map<Id, std::map<Id, wxString>> edits;

    struct CutLine
    {
        Id line = none;
        std::vector<xqFieldCut> fields;
    };
    CutLine cut[8];
    std::string scratch;
};
