// The text form in which a block of cells travels through the clipboard:
// written straight from the table as UTF-8, and read back into the fields a
// paste writes. Needs no window.
#pragma once

#include "document/table/xqBlock.h"

#include <wx/string.h>

#include <functional>
#include <string>

class xqTableModel;
struct xqPasteBlock;

// The block's text in UTF-8, straight from the table: fields joined by TAB,
// rows by CR LF, nothing after the last field or row, and no wide copy of
// the whole block. A cell that has no UTF-8 (a lone surrogate) makes the
// whole text fail, as the toolkit's conversion does.
// `progress`, when given, hears now and then how many rows are done.
// `flush`, when given, takes the text in pieces of about a megabyte as it
// grows (and empties each), a line of the file longer than that too; `out`
// then holds the last piece. A flush that says false stops the text, and
// blockUtf8 is false.
using xqTextFlush = std::function<bool(std::string& piece)>;
bool blockUtf8(xqTableModel& table, const xqBlock& block, std::string& out, const xqRowProgress& progress = nullptr,
               const xqTextFlush& flush = nullptr);

// How much a clipboard text holds: its lines, and the fields of its longest.
struct xqPasteExtent
{
    size_t lines = 0;
    size_t widest = 0;
};

// Reads clipboard text as the table keeps pasted fields. Lines end at LF
// (an LF at the very end adds no line), one CR at a line's end is dropped,
// fields end at TAB (a TAB at a line's end adds no field); an empty line has
// no fields but is still a line. A field that begins with a double quote
// whose closing quote a TAB or the line's end follows is a quoted field, as
// in a file: its enclosing quotes go, a doubled quote in it is one, and the
// TABs and line breaks in it are its own. Any other quote is text, so that a
// stray one never swallows the lines after it.
// Only the first `maxLines` lines and of each the first `maxFields` fields
// are taken; `extent`, when given, hears how much the whole text holds.
xqPasteBlock readPasteBlock(const wxString& text, size_t maxLines, size_t maxFields, xqPasteExtent* extent = nullptr);
