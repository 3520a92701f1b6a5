// The delimited format, once: where records end, how a record is cut into
// fields and a field into its cell text, and how a row of cell texts is
// written.
// Everything works on bytes; the separator and the line ends are ASCII,
// which no multi-byte UTF-8 character holds and no stray byte stands for, so
// the cuts are the same whatever the bytes decode to.
#pragma once

#include "document/format/xqFileForm.h"

#include <wx/string.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// A field that opens with a double quote is a quoted field when its closing
// quote (the first quote that is not one of a doubled pair) is followed by
// the separator, a line end or the end of its record: it may then hold the
// separator and line breaks, and its cell text is what lies between the
// enclosing quotes, each doubled quote read as one. Any other field, one
// with a stray or unclosed quote too, ends at the first separator or line
// end and keeps its quotes, so such a quote never swallows the lines after
// it.

// Where the quoted field that opens at `start` (a double quote) ends: right
// after its closing quote. Null when it is no quoted field. The text up to
// `end` may hold further records, whose bytes the closing quote may lie in.
const char* quotedEnd(const char* start, const char* end, char sep);

// End of the field that starts at `start` in the record [start, end): the
// separator after it, or the record's end. Line ends stand in a record only
// inside quoted fields. `quoted` tells whether it is a quoted field. The
// flag is the caller's own, never a global: the reader and the sum scan on
// two threads.
const char* fieldEnd(const char* start, const char* end, char sep, bool& quoted);

// The cell text of the field [start, stop) that the scan just delimited: a
// quoted field loses its enclosing quotes. Narrows the range in place; the
// doubled quotes inside stay doubled (escapedIn tells whether there are any).
inline void cellText(const char*& start, const char*& stop, bool quoted)
{
    if (quoted) {
        ++start;
        --stop;
    }
}

// Whether the cell text [begin, end) of a quoted field holds doubled quotes.
inline bool escapedIn(const char* begin, const char* end)
{
    return begin != end && std::char_traits<char>::find(begin, static_cast<size_t>(end - begin), '"') != nullptr;
}

// Appends the text [begin, end) of a quoted field with each doubled quote
// as one.
void appendUnescaped(std::string& out, const char* begin, const char* end);

// Where the next line starts after the line end at `at`, a CR or an LF
// before `end`: a line ends at CR LF, at LF, or at a CR that no LF follows.
// `end` for a line end at the very end, which starts no further line.
inline const char* afterLineEnd(const char* at, const char* end)
{
    if (at >= end)
        return end;
    return *at == '\r' && at + 1 < end && at[1] == '\n' ? at + 2 : at + 1;
}

// Where the record that starts at `start` ends in the text that ends at
// `end` (its first line end outside quoted fields), and so where the next
// one starts: `end` after the last. Field by field, without measuring
// anything: for a guess at records from a point in the middle of a text.
const char* nextRecord(const char* start, const char* end, char sep);

// One field of a cut record: where it lies in the record (quotes included),
// and its cell text, which holds doubled quotes when `escaped`.
struct xqFieldCut
{
    const char* begin;
    const char* end;
    const char* textBegin;
    const char* textEnd;
    bool escaped;
};

// Goes through a record's fields from the first, as cutLine cuts them,
// without keeping them: for reading a few fields of many records.
class xqFieldWalk
{
public:
    xqFieldWalk(const char* start, const char* end, char sep) : next(start), end(end), sep(sep), done(start == end) {}
    // The cell text of field number `index`, which is not before the one
    // asked for last. False when the record has no such field.
    bool field(size_t index, const char*& textBegin, const char*& textEnd, bool& escaped)
    {
        while (!done) {
            const char* const start = next;
            bool quoted = false;
            const char* stop = start;
            if (start < end && *start == '"') {
                stop = fieldEnd(start, end, sep, quoted);
            } else {
                // What fieldEnd finds for a field without a quote: the first separator.
                while (stop < end && *stop != sep)
                    ++stop;
            }
            done = stop >= end;
            next = stop + 1;
            if (at++ == index) {
                textBegin = start;
                textEnd = stop;
                cellText(textBegin, textEnd, quoted);
                escaped = quoted && escapedIn(textBegin, textEnd);
                return true;
            }
        }
        return false;
    }

private:
    const char* next;
    const char* end;
    char sep;
    size_t at = 0;
    bool done;
};

// Cuts the record [start, end) into its fields. An empty record has none;
// a separator at the very end counts one more, empty, field.
void cutLine(const char* start, const char* end, char sep, std::vector<xqFieldCut>& fields);

// Whether a cell text is written in quotes: when it holds the separator, a
// double quote, CR or LF. Written so, each quote in it doubled, every cell
// text reads back as it was, in this program and in others.
bool needsQuotes(const char* text, size_t size, char sep);

// Whether a cell text goes in quotes in the clipboard's text form, which is
// the format with TAB between fields and CR LF between rows: only when it
// holds a TAB, CR or LF, or begins with a double quote, as spreadsheets
// write it. Every other text travels exactly as it stands, a quote inside
// it too, so that a block of one-line cells gives the bytes it always gave.
bool clipNeedsQuotes(const char* text, size_t size);

// Appends the text [text, text + size) in double quotes, each quote in it
// doubled.
void appendQuoted(std::string& out, const char* text, size_t size);

// How rows are written beyond their separator: the line end, whether every
// cell goes in quotes, and whether cell texts go out in Windows-1252 rather
// than UTF-8.
struct xqLineForm
{
    std::string lineEnd = "\r\n";
    bool quoteAll = false;
    bool cp1252 = false;
};

// Writes rows in the format: the cells of a row up to its last non-empty
// one, joined by the separator, then the line end. Cells come in column
// order; empty ones may be left out.
class xqLineWriter
{
public:
    xqLineWriter(std::string& out, char sep, xqLineForm form = xqLineForm())
        : out(out), sep(sep), form(std::move(form)), lineBegin(out.size())
    {
    }

    // The next line is not the file's first: something stands before it.
    void notAtStart() { atStart = false; }

    char separator() const { return sep; }

    // The cell of column `col` holds the UTF-8 text [text, text + size),
    // written by the rule of needsQuotes, or in quotes when `quote` is set
    // (a field that stood in quotes keeps them) or every cell is. False
    // when the text has a character Windows-1252 cannot hold, where that is
    // what is written; nothing of the cell is written then.
    bool cell(size_t col, const char* text, size_t size, bool quote = false)
    {
        if (size == 0)
            return true;
        const size_t before = out.size();
        separatorsUpTo(col);
        if (form.cp1252) {
            encoded.clear();
            if (!appendCp1252(encoded, text, text + size)) {
                out.resize(before);
                return false;
            }
            text = encoded.data();
            size = encoded.size();
        }
        if (quote || form.quoteAll || needsQuotes(text, size, sep))
            appendQuoted(out, text, size);
        else
            out.append(text, size);
        written = col + 1;
        return true;
    }

    // The field of column `col` as it stood in the file, its quotes and
    // blanks included: [bytes, bytes + size) of UTF-8 go out as they are.
    void field(size_t col, const char* bytes, size_t size)
    {
        if (size == 0)
            return;
        separatorsUpTo(col);
        out.append(bytes, size);
        written = col + 1;
    }

    // The row gets at least this many fields, empty ones at its end
    // included: a record of the file keeps its trailing separators.
    void atLeast(size_t fields) { least = fields; }

    // The row is done.
    void endLine()
    {
        if (least > written)
            separatorsUpTo(least - 1);
        if (atStart)
            guardFirstLine();
        out += form.lineEnd;
        written = 0;
        least = 0;
        atStart = false;
        lineBegin = out.size();
    }

private:
    // The separators before the field of column `col`.
    void separatorsUpTo(size_t col) { out.append(col - written + (written > 0 ? 1 : 0), sep); }
    // A first line that reads as one naming the separator ("sep=X") would
    // vanish into that: its first field goes in quotes.
    void guardFirstLine();

    std::string& out;
    char sep;
    xqLineForm form;
    std::string encoded;
    size_t written = 0;   // fields of the row written so far
    size_t least = 0;     // fields the row must have
    bool atStart = true;  // the line is the file's first
    size_t lineBegin;     // where the line being written starts in `out`
};
