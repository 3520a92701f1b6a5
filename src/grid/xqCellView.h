// How the grid shows the document's table: a cell renderer that draws only
// the part of a text that can show, and the sizing of rows and columns after
// a file is loaded.
#pragma once

#include <wx/grid.h>

class xqGrid;
class xqTableModel;

// Draws and measures only as much of a cell's text as fits, so that a field
// of megabytes paints as fast as a short one. A cell of several lines shows
// its first line and a dimmer mark that more follow.
class xqCellRenderer : public wxGridCellStringRenderer
{
public:
    void Draw(wxGrid& grid, wxGridCellAttr& attr, wxDC& dc, const wxRect& rect, int row, int col,
              bool isSelected) override;
    wxSize GetBestSize(wxGrid& grid, wxGridCellAttr& attr, wxDC& dc, int row, int col) override;
    wxGridCellRenderer* Clone() const override { return new xqCellRenderer; }

private:
    // A cell of more than one line shows its first line and a mark.
    void drawFirstLine(wxGrid& grid, wxGridCellAttr& attr, wxDC& dc, const wxRect& rect, const wxString& line);
};

// The width of a new column, and of a loaded file's columns at the least.
const int defaultColumnWidth = 120;

// The widest a column is made for a long field: wider, GTK no longer draws
// or scrolls it reliably, and nobody reads that much text in one line.
const int maxFieldWidth = 30000;

// Gives every row the height that auto-sizing gives an empty row, and makes
// it their minimum: one height and one minimum for all rows, kept once
// rather than per row, since at millions of rows a height or a minimum per
// row costs more than the cells.
void sizeRows(wxGrid& grid);

// After a load: the grid's cells were all replaced by the `model`'s and it
// grew to the file. Rows take the height an empty row measures, the columns
// that were there before (`oldCols`) the width of their label, and every
// column is widened to show its widest field (by characters) whole in the
// cell font, with wxGrid's margin; new columns keep the default of 120
// pixels. The grid must be the program's `xqGrid`, which takes all widths in
// one pass.
void sizeLoadedGrid(wxGrid& grid, int oldCols, xqTableModel& model);

// After the cell font changed from `before` to the grid's current one, the
// columns widen so that what showed whole shows whole again: each by the
// most any character widened, which covers what the user typed, and each
// to its widest field of the file, measured again as after a load. No
// column gets narrower, so a smaller font changes no width.
void widenForFont(xqGrid& grid, const wxFont& before, xqTableModel& model);
