// The grid control: wxGrid with one addition, every column's width set in a
// single pass.
#pragma once

#include <wx/grid.h>

#include <vector>

// wxGrid's SetColSize moves the right edge of every column after the one it
// sizes, and its SetColSizes sizes column by column, so giving n columns
// their widths costs n² steps: a line of 200,000 fields took 88 s to size.
// Here the widths and right edges are laid down once.
class xqGrid : public wxGrid
{
public:
    using wxGrid::wxGrid;

    // One width for each column, in the grid's column order; columns are
    // never moved by the user in this program.
    void setColWidths(const std::vector<int>& widths);
};
