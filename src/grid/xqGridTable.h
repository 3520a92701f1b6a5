// The document's table as wxGrid sees it: wxGrid asks a wxGridTableBase for
// sizes and cell texts and hears of size changes through table messages.
// This adapter answers from the document's store and turns the store's
// size changes into those messages, so that the store needs nothing of the
// toolkit's windows.
#pragma once

#include "document/table/xqTableModel.h"

#include <wx/grid.h>

class xqGridTable : public wxGridTableBase, private xqTableListener
{
public:
    // Follows the store's size from now until it goes. The store must
    // outlive it: the document record keeps the store, and the grid, which
    // owns the adapter, goes before the record does.
    explicit xqGridTable(xqTableModel& table);
    ~xqGridTable() override;
    xqGridTable(const xqGridTable&) = delete;
    xqGridTable& operator=(const xqGridTable&) = delete;

    xqTableModel& model() const { return store; }

    int GetNumberRows() override { return store.rows(); }
    int GetNumberCols() override { return store.cols(); }
    // wxGrid asks about positions the table does not have (its block jumps
    // on a table without rows do): those are empty cells, and no text goes
    // there.
    bool IsEmptyCell(int row, int col) override { return !store.contains(row, col) || store.isEmptyCell(row, col); }
    wxString GetValue(int row, int col) override
    {
        return store.contains(row, col) ? store.value(row, col) : wxString();
    }
    void SetValue(int row, int col, const wxString& value) override
    {
        if (store.contains(row, col))
            store.setValue(row, col, value);
    }
    void Clear() override { store.clear(); }
    bool InsertRows(size_t pos = 0, size_t numRows = 1) override { return store.insertRows(pos, numRows); }
    bool AppendRows(size_t numRows = 1) override { return store.appendRows(numRows); }
    bool DeleteRows(size_t pos = 0, size_t numRows = 1) override { return store.deleteRows(pos, numRows); }
    bool InsertCols(size_t pos = 0, size_t numCols = 1) override { return store.insertCols(pos, numCols); }
    bool AppendCols(size_t numCols = 1) override { return store.appendCols(numCols); }
    bool DeleteCols(size_t pos = 0, size_t numCols = 1) override { return store.deleteCols(pos, numCols); }

private:
    void linesInserted(xqAxis axis, int pos, int count) override;
    void linesAppended(xqAxis axis, int count) override;
    void linesDeleted(xqAxis axis, int pos, int count) override;
    // Hands the grid that shows the table, if one does, a message about it.
    void send(int message, int first, int second);

    xqTableModel& store;
};
