// The delimited format, once: how a line is cut into fields and a field into
// its cell text, where lines end, and how a row of cell texts is written.
// Everything works on bytes; the separator and the line ends are ASCII,
// which no multi-byte UTF-8 character holds and no stray byte stands for, so
// the cuts are the same whatever the bytes decode to.
#pragma once

#include <wx/string.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// End of the field that starts at `start` (before the line's end `end`): the
// first separator that is not inside a quoted stretch, or the line's end.
// `quoted` tells whether the scan looked for a closing quote. The flag is the
// caller's own, never a global: the reader and the sum scan on two threads.
const char* fieldEnd(const char* start, const char* end, char sep, bool& quoted);

// The cell text of the field [start, stop) that the scan just delimited: the
// enclosing quotes go only when the scan looked for them and there is more
// than the two quotes. Narrows the range in place.
inline void cellText(const char*& start, const char*& stop, bool quoted)
{
    if (quoted && stop - start > 2 && stop[-1] == '"') {
        ++start;
        --stop;
    }
}

// Where the next line starts after the line end at `at`, a CR or an LF
// before `end`: a line ends at CR LF, at LF, or at a CR that no LF follows.
// `end` for a line end at the very end, which starts no further line.
inline const char* afterLineEnd(const char* at, const char* end)
{
    if (at >= end)
        return end;
    return *at == '\r' && at + 1 < end && at[1] == '\n' ? at + 2 : at + 1;
}

// The end of the line that starts at `start`: its first CR or LF, or `end`.
// `next` is set to where the next line starts (`end` after the last line).
const char* lineEnd(const char* start, const char* end, const char*& next);

// One field of a cut line: where it lies in the line (quotes included), and
// its cell text.
struct xqFieldCut
{
    const char* begin;
    const char* end;
    const char* textBegin;
    const char* textEnd;
};

// Goes through a line's fields from the first, as cutLine cuts them, without
// keeping them: for reading a few fields of many lines.
class xqFieldWalk
{
public:
    xqFieldWalk(const char* start, const char* end, char sep) : next(start), end(end), sep(sep), done(start == end) {}
    // The cell text of field number `index`, which is not before the one
    // asked for last. False when the line has no such field.
    bool field(size_t index, const char*& textBegin, const char*& textEnd)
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
                if (stop > start)
                    cellText(textBegin, textEnd, quoted);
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

// Cuts the line [start, end) into its fields. An empty line has none; a
// separator at the very end counts one more, empty, field.
void cutLine(const char* start, const char* end, char sep, std::vector<xqFieldCut>& fields);

// Writes rows in the format: the cells of a row up to its last non-empty one,
// joined by the separator, those that hold the separator between double
// quotes, then CR LF. Cells come in column order; empty ones may be left out.
class xqLineWriter
{
public:
    xqLineWriter(std::string& out, char sep) : out(out), sep(sep) {}

    // The cell of column `col` holds the UTF-8 text [text, text + size).
    void cell(size_t col, const char* text, size_t size)
    {
        if (size == 0)
            return;
        out.append(col - written + (written > 0 ? 1 : 0), sep);
        const bool quote = std::char_traits<char>::find(text, size, sep) != nullptr;
        if (quote)
            out += '"';
        out.append(text, size);
        if (quote)
            out += '"';
        written = col + 1;
    }

    // The row is done.
    void endLine()
    {
        out += "\r\n";
        written = 0;
    }

private:
    std::string& out;
    char sep;
    size_t written = 0;  // fields of the row written so far
};
