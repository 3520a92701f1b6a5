// The editing commands' pieces: the text form in which a block of cells
// travels through the clipboard, the reading of such text for a paste, how a
// block follows rows and columns that go in or out (the sums' notation is in
// xqSumNumber.h). These need no window.
#pragma once

#include <wx/string.h>

#include <functional>
#include <optional>
#include <string>

class xqTableModel;
struct xqPasteBlock;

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

// The block's text in UTF-8, straight from the table: fields joined by TAB,
// rows by CR LF, nothing after the last field or row, and no wide copy of
// the whole block. A cell that has no UTF-8 (a lone surrogate) makes the
// whole text fail, as the toolkit's conversion does.
// `progress`, when given, hears of each row done (rows counted from 0).
// `flush`, when given, takes the text in pieces of about a megabyte as it
// grows (and empties each); `out` then holds the last piece.
using xqRowProgress = std::function<void(int done, int total)>;
using xqTextFlush = std::function<void(std::string& piece)>;
bool blockUtf8(xqTableModel& table, const xqBlock& block, std::string& out, const xqRowProgress& progress = nullptr,
               const xqTextFlush& flush = nullptr);

// Reads clipboard text as the table keeps pasted fields: lines end at LF (an
// LF at the very end adds no line), one CR at a line's end is dropped, fields
// end at TAB (a TAB at a line's end adds no field); an empty line has no
// fields but is still a line. Only the first `maxLines` lines and of each the
// first `maxFields` fields are taken, and reading stops after the last line
// taken.
xqPasteBlock readPasteBlock(const wxString& text, size_t maxLines, size_t maxFields);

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

// A count as the German interface shows it, with thousands points:
// 1000000 becomes "1.000.000". The process's locale plays no part.
wxString groupedCount(long long value);
