#include "grid/xqGrid.h"

#include <wx/settings.h>

#include <algorithm>
#include <climits>
#include <cmath>

wxBEGIN_EVENT_TABLE(xqGrid, wxGrid)
    EVT_KEY_DOWN(xqGrid::OnKeyDown)
wxEND_EVENT_TABLE()

xqGrid::xqGrid(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style,
               const wxString& name)
    : wxGrid(parent, id, pos, size, style, name)
{
    for (wxWindow* window : {GetGridWindow(), GetGridRowLabelWindow(), GetGridColLabelWindow()}) {
        window->Bind(wxEVT_LEFT_DOWN, &xqGrid::OnPress, this);
        window->Bind(wxEVT_LEFT_DCLICK, &xqGrid::OnPress, this);
    }
}

void xqGrid::OnPress(wxMouseEvent& event)
{
    event.Skip();
    wxWindow* window = dynamic_cast<wxWindow*>(event.GetEventObject());
    if (!window || m_isDragging || m_winCapture)
        return;
    wxMouseEvent motion(wxEVT_MOTION);
    motion.SetPosition(event.GetPosition());
    motion.SetEventObject(window);
    motion.SetId(window->GetId());
    window->GetEventHandler()->ProcessEvent(motion);
}

void xqGrid::linesChanged()
{
    const bool resizing = m_cursorMode == WXGRID_CURSOR_RESIZE_ROW || m_cursorMode == WXGRID_CURSOR_RESIZE_COL;
    if (!resizing && m_dragRowOrCol == -1)
        return;
    const bool held = m_dragRowOrCol != -1;
    m_dragRowOrCol = -1;
    ChangeCursorMode(WXGRID_CURSOR_SELECT_CELL);
    // The rest of a drag that was under way does nothing until the button
    // is released, as after Escape.
    if (held)
        m_cancelledDragging = true;
}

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

namespace
{
// Relative luminance and contrast ratio as the accessibility guidelines
// reckon them; 3 to 1 is what they ask of a frame against what is around it.
double luminance(const wxColour& c)
{
    const auto channel = [](unsigned char v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.Red()) + 0.7152 * channel(c.Green()) + 0.0722 * channel(c.Blue());
}

double contrast(const wxColour& a, const wxColour& b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The system's selection colour, in steps of its own hue away from the
// frame's lightness (darker under a light frame, lighter under a dark one)
// until a frame of `frame` stands out from it. Most systems' blue needs no
// step; some are light enough to swallow a yellow frame.
wxColour selectionAgainst(const wxColour& frame)
{
    const int away = luminance(frame) > 0.5 ? 90 : 110;
    wxColour selection = wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT);
    for (int step = 0; step < 20 && contrast(frame, selection) < 3.0; ++step)
        selection = selection.ChangeLightness(away);
    return selection;
}
}  // namespace

void xqGrid::showScheme(bool dark)
{
    SetDefaultCellBackgroundColour(dark ? *wxBLACK : *wxWHITE);
    SetDefaultCellTextColour(dark ? *wxWHITE : *wxBLACK);
    // wxGrid draws the cursor's frame in black, which vanishes on black
    // cells. Yellow stands out from black cells and from the blue of a
    // selection, and is not the white of the text.
    const wxColour cursor = dark ? *wxYELLOW : *wxBLACK;
    SetCellHighlightColour(cursor);
    SetSelectionBackground(selectionAgainst(cursor));
    ForceRefresh();
}

namespace
{
bool movesCursor(int key)
{
    switch (key) {
    case WXK_LEFT:
    case WXK_RIGHT:
    case WXK_UP:
    case WXK_DOWN:
    case WXK_NUMPAD_LEFT:
    case WXK_NUMPAD_RIGHT:
    case WXK_NUMPAD_UP:
    case WXK_NUMPAD_DOWN:
    case WXK_HOME:
    case WXK_END:
    case WXK_NUMPAD_HOME:
    case WXK_NUMPAD_END:
    case WXK_PAGEUP:
    case WXK_PAGEDOWN:
    case WXK_NUMPAD_PAGEUP:
    case WXK_NUMPAD_PAGEDOWN:
    case WXK_TAB:
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER: return true;
    default: return false;
    }
}
}  // namespace

void xqGrid::OnKeyDown(wxKeyEvent& event)
{
    const int key = event.GetKeyCode();
    const int modifiers = event.GetModifiers();
    const bool editing = IsCellEditControlEnabled();
    // On a table without rows or columns there is nowhere to go, and wxGrid's
    // block jumps would look at cells that are not there.
    if ((GetNumberRows() == 0 || GetNumberCols() == 0) && movesCursor(key))
        return;
    if ((key == WXK_DELETE || key == WXK_NUMPAD_DELETE) && modifiers == wxMOD_NONE && !editing) {
        emptyCurrentCell();
        return;
    }
    if ((key == 'C' || key == WXK_INSERT || key == WXK_NUMPAD_INSERT) && modifiers == wxMOD_CONTROL && !editing &&
        copyCommand) {
        copyCommand();
        return;
    }
    // The cell editor hands Return to the grid first. With Ctrl wxGrid lets
    // the editor have it, with Alt it would end the edit: both go to the
    // editor, which types a line break at the caret.
    if ((key == WXK_RETURN || key == WXK_NUMPAD_ENTER) && (modifiers == wxMOD_ALT || modifiers == wxMOD_CONTROL) &&
        editing) {
        wxGridCellEditorPtr(GetCellEditor(GetGridCursorRow(), GetGridCursorCol()))->HandleReturn(event);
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
