// The geometry of blocks: size and how a block follows rows and columns that
// go in or out.
#include "document/table/xqBlock.h"

#include <algorithm>

bool isLargeBlock(long long cells)
{
    return cells >= 250000;
}

bool isLargeBlock(const xqBlock& block)
{
    return isLargeBlock(static_cast<long long>(block.bottom - block.top + 1) * (block.right - block.left + 1));
}

namespace
{
// One side of followBlock: the block's span of rows, or of columns.
bool followSpan(int& first, int& last, const xqLineChange& change)
{
    if (change.insert) {
        if (change.at <= first) {
            first += change.count;
            last += change.count;
            return true;
        }
        return change.at > last;
    }
    if (change.at + change.count <= first) {
        first -= change.count;
        last -= change.count;
        return true;
    }
    return change.at > last;
}
}  // namespace

std::optional<xqBlock> followBlock(const xqBlock& block, const xqLineChange& change)
{
    xqBlock moved = block;
    const bool whole = change.rows ? followSpan(moved.top, moved.bottom, change)
                                   : followSpan(moved.left, moved.right, change);
    if (!whole)
        return std::nullopt;
    return moved;
}

size_t linesThatFit(int size)
{
    return static_cast<size_t>(xqPixelReach / std::max(1, size));
}
