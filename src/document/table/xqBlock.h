// A block of cells as the block commands take it: its bounds, whether a
// command on it takes a noticeable moment, and where it stands after rows or
// columns go in or out. Needs no window.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>

// A rectangle of cells, all bounds inclusive.
struct xqBlock
{
    int top = 0;
    int left = 0;
    int bottom = 0;
    int right = 0;
};

// Whether a command on the block takes a noticeable moment: then the busy
// cursor shows, and what the command freed goes back to the system.
bool isLargeBlock(const xqBlock& block);
bool isLargeBlock(long long cells);

// A command over many rows hears of each row done (rows counted from 0).
using xqRowProgress = std::function<void(int done, int total)>;

// The grid positions its rows and columns in int pixels: all of them
// together stay within this, a margin left below INT_MAX for what the
// scrolled window adds to them.
constexpr long long xqPixelReach = 2147483647LL - (1 << 20);

// How many rows of this height, or columns of this width, the grid can show.
size_t linesThatFit(int size);

// The most rows and columns one command puts in (inserted or appended): a
// typing slip of a zero too many stays a moment's work.
constexpr int xqMostNewRows = 1000000;
constexpr int xqMostNewCols = 10000;

// Rows or columns going into or out of the table: `count` of them from
// position `at`, where the first new one now stands or the first deleted one
// stood.
struct xqLineChange
{
    bool rows = true;    // rows, or else columns
    bool insert = true;  // inserted, or else deleted
    int at = 0;
    int count = 0;
};

// Where a block's cells stand after the change. A change wholly before the
// block moves it along; inserting at its first row (column) counts as before,
// as the whole block is pushed on together. A change wholly after it leaves
// it in place: inserting right after its last row (column) and appending at
// the table's end are such changes. A change that cuts into the block,
// inserting between two of its rows (columns) or deleting one of them, leaves
// its cells nowhere together: then there is no block.
std::optional<xqBlock> followBlock(const xqBlock& block, const xqLineChange& change);
