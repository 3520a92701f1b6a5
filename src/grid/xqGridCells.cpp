/*
 * Answers sizes and cell texts from the live grid, keeping no copy.
 */
#include "grid/xqGridCells.h"

#include <wx/grid.h>

int xqGridCells::rowCount() const
{
    return grid->GetNumberRows();
}

int xqGridCells::colCount() const
{
    return grid->GetNumberCols();
}

wxString xqGridCells::cell(int row, int col) const
{
    return grid->GetCellValue(row, col);
}

void xqGridCells::setCell(int row, int col, const wxString& text)
{
    // wxGrid sends no cell-change events for this call.
    grid->SetCellValue(row, col, text);
}
