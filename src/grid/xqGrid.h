// The grid control: wxGrid with these additions: every column's width set
// in a single pass, the Delete key emptying the current cell, the copy key
// running the window's copy command, Alt+Return and Ctrl+Return typing a
// line break into the cell being edited, the colours of the two schemes,
// and clicks that resize only lines that are there.
#pragma once

#include <wx/grid.h>

#include <functional>
#include <vector>

// wxGrid's SetColSize moves the right edge of every column after the one it
// sizes, and its SetColSizes sizes column by column, so giving n columns
// their widths costs n² steps: a line of 200,000 fields took 88 s to size.
// Here the widths and right edges are laid down once.
class xqGrid : public wxGrid
{
public:
    xqGrid(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
           long style = wxWANTS_CHARS, const wxString& name = wxASCII_STR(wxGridNameStr));

    // One width for each column, in the grid's column order; columns are
    // never moved by the user in this program.
    void setColWidths(const std::vector<int>& widths);

    // White text on black (dark) or black on white, and a cell cursor that
    // shows on either.
    void showScheme(bool dark);

    // What Ctrl+C (and Ctrl+Insert) do on cells that are not being edited:
    // the window's own copy command, so that the clipboard gets one text
    // for a block whichever way it was copied; wxGrid's own copy writes the
    // cells raw, with LF between rows.
    std::function<void()> copyCommand;

    // The table's rows or columns were inserted, deleted or appended: a
    // line that was being resized may be gone, or another one stands where
    // it stood, so the resize ends here. The table adapter calls it.
    void linesChanged();

private:
    // wxGrid decides at each motion of the pointer whether a press there
    // would resize a line, and trusts that at the press. Lines that moved
    // under a still pointer (deleted, inserted, scrolled by a key, resized
    // by a new font) or motions it never saw (under a menu or a dialog)
    // would have it resize a line that is not there. A press counts as a
    // motion to where it is first.
    void OnPress(wxMouseEvent& event);

    // Delete on a cell that is not being edited empties it, as an edit of
    // the user's; wxGrid would open the editor with the first character cut.
    void OnKeyDown(wxKeyEvent& event);
    void emptyCurrentCell();

    wxDECLARE_EVENT_TABLE();
};
