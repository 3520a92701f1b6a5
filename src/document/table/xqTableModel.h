// The document's table: a loaded file's bytes with an index of its lines,
// cut into fields only when a cell of a line is asked for, and beside it the
// texts that edits and commands set. Inserting, deleting and appending rows
// and columns change small index vectors, never the stored cells. The table
// knows nothing of the window that shows it: it tells a listener of its own
// (xqTableListener) when its size changes, and the grid layer's adapter
// (grid/xqGridTable.h) turns that into what wxGrid understands.
#pragma once

#include "document/format/xqCsvFormat.h"
#include "document/format/xqCsvScan.h"

#include <wx/debug.h>
#include <wx/string.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

// Cell texts cut from pasted text, as the table keeps them: the UTF-8 of the
// fields one after another, where each field ends, and where each line's
// fields start. An empty field is one that leaves its cell alone.
struct xqPasteBlock
{
    std::string bytes;
    std::vector<uint64_t> fieldEnds;
    std::vector<uint64_t> lineFirsts{0};  // one more than there are lines

    size_t lines() const { return lineFirsts.size() - 1; }
    size_t fields(size_t line) const { return lineFirsts[line + 1] - lineFirsts[line]; }
    size_t widest() const;
    void field(size_t line, size_t index, const char*& start, const char*& end) const
    {
        const size_t k = lineFirsts[line] + index;
        start = bytes.data() + (k == 0 ? 0 : fieldEnds[k - 1]);
        end = bytes.data() + fieldEnds[k];
    }
    void addField(const char* text, size_t size)
    {
        bytes.append(text, size);
        fieldEnds.push_back(bytes.size());
    }
    void endLine() { lineFirsts.push_back(fieldEnds.size()); }
};

// A cell's text where the table keeps it: a wide text, or bytes (UTF-8, or
// UTF-8 with stray bytes of the single-byte fallback when `mixed`; a quoted
// field's text with its quotes doubled when `escaped`). Both empty: the cell
// holds nothing.
struct xqCellText
{
    const wxString* wide = nullptr;
    const char* begin = nullptr;
    const char* end = nullptr;
    bool mixed = false;
    bool escaped = false;

    bool empty() const { return wide ? wide->empty() : begin == end; }
};

// The ids of a run of rows or columns, in the order they stood when a command
// took them: consecutive ids are kept as one span, so the rows of a whole file
// are one span whatever their number.
class xqIdRuns
{
public:
    using Id = uint32_t;
    void add(Id first, Id count);
    // Where the id stands in the run; -1 when it is not in it.
    int64_t indexOf(Id id) const;
    Id at(size_t index) const;
    size_t size() const { return total; }
    // Done adding: sorts the lookup.
    void seal();

private:
    struct Span
    {
        Id first;
        Id count;
        size_t index;  // position of `first` in the run
    };
    std::vector<Span> spans;     // in the run's order
    std::vector<uint32_t> byId;  // spans by their first id
    size_t total = 0;
};

// Cells a block command wrote, by lasting row and column ids: rows times
// columns, each row with a width of its own where `widths` is not empty.
struct xqRegion
{
    xqIdRuns rows;
    xqIdRuns cols;
    std::vector<uint32_t> widths;

    bool contains(int64_t row, int64_t col) const
    {
        return row >= 0 && col >= 0 && (widths.empty() || col < static_cast<int64_t>(widths[static_cast<size_t>(row)]));
    }
    size_t width(size_t row) const { return widths.empty() ? cols.size() : widths[row]; }
    size_t widest() const
    {
        size_t most = widths.empty() ? cols.size() : 0;
        for (uint32_t w : widths)
            most = std::max<size_t>(most, w);
        return most;
    }
};

// What restore needs to put a block back exactly as it was before a clear or
// a paste: where the command wrote, the layer it laid over the cells (for a
// large block), and the edited cells inside it that it hid or overwrote. Not
// the block's texts: for a clear of a hundred million cells it is as small as
// for ten.
class xqCellRecord
{
public:
    bool empty() const { return !held; }
    // Rows and columns the block spans, from its anchor.
    int rows() const { return static_cast<int>(region.rows.size()); }
    int cols() const { return static_cast<int>(region.widest()); }

private:
    friend class xqTableModel;
    struct Saved
    {
        uint32_t row;
        uint32_t col;
        wxString text;
    };
    bool held = false;
    uint64_t layer = 0;  // 0: the command wrote its cells as edits
    xqRegion region;
    std::vector<Saved> saved;
};

// Rows or columns: the two kinds of line a table's size is counted in.
enum class xqAxis
{
    rows,
    cols
};

// Whoever shows the table and must follow its size: told after each change,
// with the table already at its new size. The table does not own it.
class xqTableListener
{
public:
    // `count` lines now stand from `pos` on, where the line at `pos` stood.
    virtual void linesInserted(xqAxis axis, int pos, int count) = 0;
    // `count` lines now stand after the last one.
    virtual void linesAppended(xqAxis axis, int count) = 0;
    // The `count` lines from `pos` on are gone.
    virtual void linesDeleted(xqAxis axis, int pos, int count) = 0;

protected:
    ~xqTableListener() = default;
};

class xqTableModel
{
public:
    xqTableModel(int rows, int cols);

    // The one listener, or none; the table calls nothing without one.
    void setListener(xqTableListener* listener) { view = listener; }
    xqTableListener* listener() const { return view; }

    // Replaces every cell by the text of a file, cut at `sep`. The table
    // grows to hold the file's lines and one column more than its widest
    // line, and never shrinks.
    void adopt(xqLoadedText&& text, char sep);

    int rows() const { return rowCount; }
    int cols() const { return static_cast<int>(colIds.size()); }
    bool contains(int row, int col) const { return row >= 0 && col >= 0 && row < rowCount && col < cols(); }
    bool isEmptyCell(int row, int col);
    wxString value(int row, int col);
    void setValue(int row, int col, const wxString& value);
    // Every cell empty, the file's text dropped; the size stays.
    void clear();
    // Rows and columns come and go at a position; one past the last
    // appends. Deleting from a position past the last fails (an assertion)
    // and changes nothing; a count reaching past the end stops there.
    bool insertRows(size_t pos, size_t count);
    bool appendRows(size_t count);
    bool deleteRows(size_t pos, size_t count);
    bool insertCols(size_t pos, size_t count);
    bool appendCols(size_t count);
    bool deleteCols(size_t pos, size_t count);

    // At most the first `count` characters of the cell's text: what a view
    // needs to show the part that fits, without the rest of a long field.
    wxString valuePrefix(int row, int col, size_t count);

    // The last row that holds text, plus one; 0 for a table without text.
    int usedRows();
    // The rows a save with `writeSep` writes: up to the last that holds
    // text or is a record of the file that goes out as it stands and is
    // not empty.
    int writtenRows(char writeSep);
    // Writes the row as a line of the format. With the separator the file
    // was read with, and the file's fields in their columns, each field of
    // the file that no edit or command changed goes out as it stood, and a
    // record keeps at least as many fields as it had; every other cell is
    // written by the writer's rule. False when a cell text cannot be
    // written as UTF-8.
    bool writeRow(int row, xqLineWriter& writer);
    // How many rows from `row` on (before `limit`) are records of the file,
    // one after the other as loaded and untouched, that go out as they
    // stand with `writeSep`: their bytes [begin, end) are written as they
    // are. Their line ends are the form's but for the last one's, which
    // `end` leaves out when `lineEnd` is set: the caller writes the form's
    // for it. 0 when the row is not such a record.
    int verbatimRows(int row, int limit, char writeSep, const char*& begin, const char*& end, bool& lineEnd) const;
    // The file's bytes that those rows point into.
    const xqFileBytes& loadedBytes() const { return text.bytes; }
    // After the file's bytes changed under the table (another program cut
    // or wrote the file while this one could not answer): the records that
    // reach `from` (null: none) and, where the file was `rewritten`, those
    // from the first whose line end moved, show as empty rows from now on,
    // and are written so. Returns the position of the first row that showed
    // one, -1 when none did.
    int loseLinesFrom(const char* from, bool rewritten);
    // The form the table is written in: the file's as it was read (a new
    // table's: UTF-8, CR LF).
    const xqFileForm& form() const { return text.form; }
    // From now on the table is written in this encoding.
    void writeIn(xqEncoding encoding, bool mark)
    {
        text.form.encoding = encoding;
        text.form.mark = mark;
    }
    // The first cell, in row and column order of their ids' positions, whose
    // text (set since the load) holds a character Windows-1252 cannot hold:
    // false when there is none.
    bool beyondCp1252(int& row, int& col, uint32_t& code);

    // For the columns as loaded, the candidates for each one's widest field
    // (xqLoadedText::widest): their characters and rows.
    size_t loadedColumns() const { return text.widest.size(); }
    xqWidthCandidate loadedWidest(size_t column, size_t place) const { return text.widestField(column, place); }

    // Block commands. The blocks lie inside the table (bounds inclusive).
    // Empties the block into `record`; true when some cell held text.
    bool clearBlock(int top, int left, int bottom, int right, xqCellRecord& record);
    // Writes the fields with the first one at (row, col); empty fields leave
    // their cells alone. The fields must fit inside the table. True when some
    // cell's text is now different. The block is shared with whoever else
    // keeps it (the journal writes its record from it).
    bool pasteBlock(int row, int col, std::shared_ptr<const xqPasteBlock> block, xqCellRecord& record);
    // Puts back what a clear or paste recorded, its block now anchored at
    // (row, col), and empties the record. True when some cell changed.
    bool restore(xqCellRecord& record, int row, int col);
    // What restore would put into each cell of the record's block: the
    // width of each of its rows, and the texts row by row. False, with
    // nothing given, when the block has more than `most` cells.
    bool restoredTexts(const xqCellRecord& record, size_t most, std::vector<uint32_t>& widths,
                       std::vector<wxString>& texts);
    // A record that puts those texts back into the block at (row, col); the
    // block must lie inside the table. Cells that hold their text already
    // are left to what lies there, as the record of a command leaves them.
    void recordOfTexts(int row, int col, const std::vector<uint32_t>& widths, const std::vector<wxString>& texts,
                       xqCellRecord& record);
    // Blocks of at least this many cells are laid over the table as one
    // layer; smaller ones are written cell by cell. Tests lower it.
    size_t layerFrom = 4096;

    // Appends the row's cells in columns [left, right] in the clipboard's
    // text form: UTF-8, TAB between each two, each cell quoted as
    // clipNeedsQuotes says. False when one holds what is no character (a
    // lone surrogate).
    bool appendClipRow(int row, int left, int right, std::string& out);
    // The row's bytes, without its line end, when its cells are the fields
    // of one line of the file as it stands there: a record nothing touched,
    // in a file read as UTF-8 whose fields stand in their own columns. A
    // copy may then take its bytes without cutting it into fields. False
    // for any other row.
    bool lineAsLoaded(int row, const char*& start, const char*& end) const;
    char separator() const { return sep; }
    // Whether the file's bytes hold a TAB outside what its separator cuts:
    // only then may an unquoted field need the clipboard's quotes.
    bool tabsInFields();

    // Calls `visit(const xqCellText&)` for each cell of rows [top, bottom]
    // and columns [left, right], row by row. Reads nothing but the table,
    // so threads may visit separate rows at once.
    template <class Visit>
    void visitBlock(int top, int left, int bottom, int right, Visit&& visit) const
    {
        Cut own;
        for (int r = top; r <= bottom; ++r) {
            const Id row = rowId(r);
            if (asLoaded(row)) {
                visitLine(row, left, right, visit);
                continue;
            }
            for (int c = left; c <= right; ++c)
                visit(look(row, colIds[static_cast<size_t>(c)], own));
        }
    }

    // visitBlock for readers of the format's own bytes: records of the file
    // that nothing touches, that are one line each (no quoted field of
    // theirs holds a line break) and that follow each other in the file as
    // in the block go to `onLines(start, end, sep)` at once, their bytes
    // from the first one's start to the last one's line end included; the
    // fields of each line left to right are the block's columns' cells (a
    // field the line lacks is an empty cell). Every other row goes cell by
    // cell to `onCell`.
    template <class OnLines, class OnCell>
    void visitBlockRuns(int top, int left, int bottom, int right, OnLines&& onLines, OnCell&& onCell) const
    {
        if (!fieldsInPlace) {
            visitBlock(top, left, bottom, right, onCell);
            return;
        }
        Cut own;
        for (int r = top; r <= bottom;) {
            const Id first = rowId(r);
            const size_t multi = isLine(first) ? text.nextMultiLine(first) : 0;
            if (!asLoaded(first) || multi == first) {
                for (int c = left; c <= right; ++c)
                    onCell(look(first, colIds[static_cast<size_t>(c)], own));
                ++r;
                continue;
            }
            Id last = first;
            while (r < bottom && rowId(r + 1) == last + 1 && last + 1 != multi && asLoaded(last + 1)) {
                ++r;
                ++last;
            }
            ++r;
            const char* start = nullptr;
            const char* end = nullptr;
            const char* lastStart = nullptr;
            text.withEnd(first, start, end);
            text.withEnd(last, lastStart, end);
            onLines(start, end, sep);
        }
    }

private:
    using Id = uint32_t;
    static constexpr Id none = UINT32_MAX;

    // A row's or column's lasting identity: ids below the loaded counts are
    // the file's lines and fields; inserted rows and columns get new ones.
    Id rowId(int row) const { return rowIds.empty() ? static_cast<Id>(row) : rowIds[row]; }
    bool isLine(Id id) const { return id < text.lineCount(); }
    void ownRowIds();
    void columnsMoved();
    // Back to no text, no edits, no layers, and every row and column its own
    // position up to the given counts.
    void reset(int rows, int cols, Id fields);

    // A line cut into its fields, kept until the slot cuts another line.
    struct Cut
    {
        Id line = none;
        std::vector<xqFieldCut> fields;
    };
    const std::vector<xqFieldCut>& cutInto(Cut& slot, Id line) const;
    // The fields of a line from a small cache of cut lines: the reference
    // stays good only until the next call, which may cut into the same slot.
    const std::vector<xqFieldCut>& fieldsUntilNextCut(Id line);
    Cut& slotOf(Id line) { return cut[line % (sizeof cut / sizeof cut[0])]; }

    // A block command's layer over the cells: a cleared block, or pasted
    // fields (an empty field lets the cell below show).
    struct Layer
    {
        uint64_t serial;
        xqRegion region;
        std::shared_ptr<const xqPasteBlock> paste;  // none: cleared
    };
    // The cell's text as shown: an edit, else the newest layer that covers
    // it, else its field. `below` leaves out layers from that index up.
    xqCellText look(Id row, Id col, Cut& slot) const;
    // Without the edits, and leaving out the layer of index `skip`.
    xqCellText under(Id row, Id col, Cut& slot, size_t skip = SIZE_MAX) const;
    // The text a layer shows in the cell (a cleared cell's is empty); false
    // when no layer covers it, and the cell below shows.
    bool layerCell(Id row, Id col, xqCellText& cell, size_t skip = SIZE_MAX) const;
    // Whether records go out with their fields as they stood: the file's
    // separator, and its fields in their own columns.
    bool keepsFields(char writeSep) const { return writeSep == sep && fieldsInPlace; }
    // Writes a field's bytes as they stood; written in another encoding
    // than the file was read in, stray bytes as the UTF-8 of what they show.
    void writeField(size_t col, const xqFieldCut& field, xqLineWriter& writer);
    // Writes a cell's text by the writer's rule, in quotes with `quote`;
    // false when it has no UTF-8, or no bytes of the encoding written.
    bool writeCell(size_t col, const xqCellText& cell, xqLineWriter& writer, bool quote = false);
    // Whether the field of column id `col` stood in quotes in the file.
    bool writtenQuoted(const std::vector<xqFieldCut>& fields, size_t fieldCount, Id col) const;
    // Whether the file is written in the encoding it was read in: then the
    // bytes of what nothing changed go out as they stood, stray ones too.
    bool bytesAsRead() const { return text.form.encoding == text.form.read; }
    // writeRow's two ways, without the line end: a row under a layer goes
    // cell by cell; any other row merges its fields (`fields`, the first
    // `fieldCount` of them the table's) with its edits, column by column.
    // `keep`: fields nothing changed go out as they stood.
    bool writeCoveredRow(Id row, const std::vector<xqFieldCut>& fields, size_t fieldCount, bool keep,
                         xqLineWriter& writer);
    bool writeFieldsAndEdits(Id row, const std::vector<xqFieldCut>& fields, size_t fieldCount, bool keep,
                             xqLineWriter& writer);
    // The row's edits in columns that stand, by column position, left to
    // right.
    std::vector<std::pair<int, const wxString*>> editsByColumn(Id row) const;
    bool coveredRow(Id row) const;
    // A line of the file that no edit or layer touches: its cells are its
    // fields.
    bool asLoaded(Id row) const
    {
        return isLine(row) && (edits.empty() || edits.find(row) == edits.end()) && (layers.empty() || !coveredRow(row));
    }
    // visitBlock on such a line: its bytes are gone through once, up to the
    // last field asked for, and nothing is kept.
    template <class Visit>
    void visitLine(Id row, int left, int right, Visit&& visit) const
    {
        const char* start = nullptr;
        const char* end = nullptr;
        text.line(row, start, end);
        xqFieldWalk walk(start, end, sep);
        Id last = 0;
        for (int c = left; c <= right; ++c) {
            const Id id = colIds[static_cast<size_t>(c)];
            xqCellText cell;
            cell.mixed = text.mixed;
            if (id < fieldIds) {
                if (id < last)
                    walk = xqFieldWalk(start, end, sep);  // columns out of the fields' order
                last = id;
                walk.field(id, cell.begin, cell.end, cell.escaped);  // none: the cell is empty
            }
            visit(cell);
        }
    }
    xqCellText field(Id row, Id col, Cut& slot) const;
    // The cell at a position, which must lie inside the table: one outside
    // is the caller's error, told loudly, and reads as an empty cell.
    xqCellText lookHere(int row, int col)
    {
        wxCHECK_MSG(contains(row, col), xqCellText(),
                    wxString::Format("cell (%d, %d) outside the table of %d rows and %d columns", row, col, rowCount,
                                     cols()));
        const Id r = rowId(row);
        return look(r, colIds[static_cast<size_t>(col)], slotOf(r));
    }
    const wxString* editOf(Id row, Id col) const;
    wxString decoded(const xqCellText& text) const;
    bool sameText(const xqCellText& a, const xqCellText& b);
    bool appendText(const xqCellText& cell, std::string& out) const;

    // Block commands' pieces.
    xqRegion regionOf(int top, int left, int bottom, int right, const xqPasteBlock* ragged) const;
    // Calls `each(rowIndex, colIndex, rowId, colId)` for each cell of the
    // region anchored at (row, col), while it returns true.
    template <class Each>
    void eachCell(const xqRegion& region, Each&& each) const;
    // Edits inside the region: `take` says, for each, whether it leaves the
    // table (true) or stays; all are copied into `saved`.
    template <class Take>
    void saveEdits(const xqRegion& region, std::vector<xqCellRecord::Saved>& saved, Take&& take);
    void setEdit(Id row, Id col, const wxString& value);
    size_t layerIndex(uint64_t serial) const;
    // restore's steps. Whether undoing the command changes what some cell
    // of the region shows: `held` are the edits the command hid or
    // overwrote, `since` those made inside the region after it, and
    // `layer` the index of its layer (layers.size(): none).
    bool restoreChanges(const xqRegion& region, const std::vector<xqCellRecord::Saved>& held,
                        const std::vector<xqCellRecord::Saved>& since, size_t layer);
    // Sets the held edits again where their cells still stand in the block
    // anchored at (row, col).
    void putBackEdits(const xqRegion& region, const std::vector<xqCellRecord::Saved>& held, int row, int col);

    xqTableListener* view = nullptr;
    xqLoadedText text;
    char sep = ';';
    int rowCount;
    std::vector<Id> rowIds;      // empty while every row is its own position
    Id nextRowId;
    std::vector<Id> colIds;
    Id nextColId;
    Id fieldIds;                 // column ids below this are fields
    bool fieldsInPlace = true;   // each field of the file in its own column
    std::vector<int> colOfId;    // position of each column id, -1 when gone

    // Texts set after loading, by row id and column id. An edit is newer
    // than every layer under it: a layer takes the edits it covers into its
    // command's record.
    std::unordered_map<Id, std::map<Id, wxString>> edits;
    // Layers of large block commands, oldest first.
    std::vector<Layer> layers;
    uint64_t nextSerial = 1;

    Cut cut[8];
    int tabsInFile = -1;  // tabsInFields(), -1 until looked at
    std::string scratch;
    std::string scratch2;
};
