// The grid behind the editing commands' cell table: what they read and write
// goes through the grid's own cell calls, so the grid's table sees each change.
#pragma once

#include "document/xqEditText.h"

class wxGrid;

class xqGridCells : public xqCellTable
{
public:
    explicit xqGridCells(wxGrid* grid) : grid(grid) {}
    int rowCount() const override;
    int colCount() const override;
    wxString cell(int row, int col) const override;
    void setCell(int row, int col, const wxString& text) override;

private:
    wxGrid* grid;
};
