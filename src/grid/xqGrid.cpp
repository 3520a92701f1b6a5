#include "grid/xqGrid.h"

#include <algorithm>
#include <climits>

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
