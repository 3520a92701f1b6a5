#include "grid/xqGrid.h"

#include <algorithm>
#include <climits>

wxBEGIN_EVENT_TABLE(xqGrid, wxGrid)
    EVT_KEY_DOWN(xqGrid::OnKeyDown)
wxEND_EVENT_TABLE()

void xqGrid::setColWidths(const std::vector<int>& widths)
{
    wxCHECK_RET(widths.size() == static_cast<size_t>(GetNumberCols()),
                wxString::Format("%d widths for %d columns", static_cast<int>(widths.size()), GetNumberCols()));
    wxCHECK_RET(m_colAt.empty(), "columns were moved");
    m_colWidths.Empty();
    m_colRights.Empty();
    m_colWidths.Alloc(widths.size());
    m_colRights.Alloc(widths.size());
    int right = 0;
    for (int width : widths) {
        // The grid's pixel positions are ints: columns past their reach get
        // no room rather than a position that wraps around.
        width = std::max(0, std::min(width, INT_MAX - right));
        m_colWidths.Add(width);
        right += width;
        m_colRights.Add(right);
    }
    InvalidateBestSize();
    if (!GetBatchCount()) {
        CalcDimensions();
        Refresh();
    }
}

void xqGrid::showScheme(bool dark)
{
    SetDefaultCellBackgroundColour(dark ? *wxBLACK : *wxWHITE);
    SetDefaultCellTextColour(dark ? *wxWHITE : *wxBLACK);
    // wxGrid draws the cursor's frame in black, which vanishes on black
    // cells. Yellow stands out from black cells and from the blue of a
    // selection, and is not the white of the text.
    SetCellHighlightColour(dark ? *wxYELLOW : *wxBLACK);
    ForceRefresh();
}

void xqGrid::OnKeyDown(wxKeyEvent& event)
{
    const int key = event.GetKeyCode();
    if ((key == WXK_DELETE || key == WXK_NUMPAD_DELETE) && event.GetModifiers() == wxMOD_NONE &&
        !IsCellEditControlEnabled()) {
        emptyCurrentCell();
        return;
    }
    event.Skip();
}

void xqGrid::emptyCurrentCell()
{
    const int row = GetGridCursorRow();
    const int col = GetGridCursorCol();
    if (row < 0 || col < 0 || !IsEditable() || IsReadOnly(row, col) || GetTable()->IsEmptyCell(row, col))
        return;
    // The same events as an edit in the cell's editor, so that the window
    // marks the table changed.
    const wxString old = GetCellValue(row, col);
    if (SendEvent(wxEVT_GRID_CELL_CHANGING, row, col, wxString()) == Event_Vetoed)
        return;
    SetCellValue(row, col, wxString());
    SendEvent(wxEVT_GRID_CELL_CHANGED, row, col, old);
}
