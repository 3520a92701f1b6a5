// The editing commands' pieces: the text form in which a block of cells
// travels through the clipboard, the placement of such text into a table, and
// how a block follows rows and columns that go in or out (the sums' notation
// is in xqSumNumber.h). These need no window: they work on any table
// behind the small interface below, one in memory as well as the grid (whose
// side of it is grid/xqGridCells.h).
#pragma once

#include <wx/string.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class xqTableModel;
struct xqPasteBlock;

// The cells the editing commands read and write.
class xqCellTable
{
public:
    virtual ~xqCellTable() = default;
    virtual int rowCount() const = 0;
    virtual int colCount() const = 0;
    virtual wxString cell(int row, int col) const = 0;
    virtual void setCell(int row, int col, const wxString& text) = 0;
};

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

// One line of clipboard text cut into its fields, and a block's lines.
using xqClipLine = std::vector<wxString>;
using xqClipLines = std::vector<xqClipLine>;

// The block's text: fields joined by TAB, rows by CR LF, nothing after the
// last field or row. With `clear`, every cell that held text is emptied; cells
// that were empty already are not written at all.
wxString blockText(xqCellTable& table, const xqBlock& block, bool clear);

// The block's cell texts, row by row.
xqClipLines blockCells(const xqCellTable& table, const xqBlock& block);

// Whether any of the texts is not empty.
bool holdsText(const xqClipLines& lines);

// The block's text in UTF-8, straight from the table: what blockText gives,
// without a wide copy of the whole block. A cell that has no UTF-8 (a lone
// surrogate) makes the whole text fail, as the toolkit's conversion does.
// `progress`, when given, hears of each row done (rows counted from 0).
// `flush`, when given, takes the text in pieces of about a megabyte as it
// grows (and empties each); `out` then holds the last piece.
using xqRowProgress = std::function<void(int done, int total)>;
using xqTextFlush = std::function<void(std::string& piece)>;
bool blockUtf8(xqTableModel& table, const xqBlock& block, std::string& out, const xqRowProgress& progress = nullptr,
               const xqTextFlush& flush = nullptr);

// Reads clipboard text: lines end at LF (an LF at the very end adds no line),
// one CR at a line's end is dropped, fields end at TAB (a TAB at a line's end
// adds no field). An empty line has no fields but is still a line.
xqClipLines readClipText(const wxString& text);

// The same read, as the table keeps pasted fields: only the first
// `maxLines` lines and of each the first `maxFields` fields are taken, and
// reading stops after the last line taken.
xqPasteBlock readPasteBlock(const wxString& text, size_t maxLines, size_t maxFields);

struct xqPasteResult
{
    int lines = 0;          // lines that fell inside the table
    bool changed = false;   // some cell's text is now different
    xqClipLines former;     // what the written area held before, line by line
    wxString undo;          // the same as text, rows joined by LF
};

// Writes lines of fields into the table with the first field at (row, col);
// lines and fields beyond the table's edges are dropped, the table never
// grows. An empty field leaves its cell alone on a paste, and empties it on a
// restore, where the lines are the record of what was there before.
xqPasteResult placeLines(xqCellTable& table, const xqClipLines& lines, int row, int col, bool restore);

// Pastes clipboard text: placeLines with the text's lines.
xqPasteResult pasteText(xqCellTable& table, const wxString& text, int row, int col);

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

// The rectangle that lines of fields cover with the first field at (row,
// col): as many rows as lines, as many columns as the longest line has
// fields. With no lines, or no fields, it ends before it starts.
xqBlock linesBlock(const xqClipLines& lines, int row, int col);

// A count as the German interface shows it, with thousands points:
// 1000000 becomes "1.000.000". The process's locale plays no part.
wxString groupedCount(long long value);
