// The pure pieces of the editing commands (declared in xqEditText.h): the
// clipboard text form, and how a block follows rows and columns that go in
// or out. Nothing here needs a window or
// the GUI toolkit, so the fuzz targets build this file on its own against the
// base library.
#include "document/xqEditText.h"

#include "document/xqTableModel.h"

#include <algorithm>
#include <string>
#include <cwchar>
#include <type_traits>

bool isLargeBlock(long long cells)
{
    return cells >= 250000;
}

bool isLargeBlock(const xqBlock& block)
{
    return isLargeBlock(static_cast<long long>(block.bottom - block.top + 1) * (block.right - block.left + 1));
}

bool blockUtf8(xqTableModel& table, const xqBlock& block, std::string& out, const xqRowProgress& progress,
               const xqTextFlush& flush)
{
    const size_t piece = 1 << 20;
    out.clear();
    for (int r = block.top; r <= block.bottom; ++r) {
        if (progress)
            progress(r - block.top, block.bottom - block.top + 1);
        if (r != block.top)
            out += "\r\n";
        if (!table.appendUtf8(r, block.left, block.right, '\t', out)) {
            out.clear();
            return false;
        }
        if (flush && out.size() >= piece)
            flush(out);
    }
    return true;
}

namespace
{
// The first `ch` in [p, end), or end; wide characters are searched for
// the way the C library does it, many at a time.
const wxStringCharType* findChar(const wxStringCharType* p, const wxStringCharType* end, wxStringCharType ch)
{
    if constexpr (std::is_same_v<wxStringCharType, wchar_t>) {
        const wchar_t* hit = std::wmemchr(p, ch, static_cast<size_t>(end - p));
        return hit ? hit : end;
    }
    return std::find(p, end, ch);
}

// The read form of clipboard text, once: calls `field(line, start, end)` for
// each field of the first `maxLines` lines, at most `maxFields` of a line,
// and `endLine()` after each line.
template <class Field, class EndLine>
void cutClipText(const wxString& text, size_t maxLines, size_t maxFields, Field&& field, EndLine&& endLine)
{
    const wxStringCharType* const all = text.wx_str();
    const wxStringCharType* p = all;
    const wxStringCharType* const end = all + text.length();
    for (size_t lines = 0; p < end && lines < maxLines; ++lines) {
        const wxStringCharType* stop = findChar(p, end, wxStringCharType('\n'));
        const wxStringCharType* next = stop == end ? end : stop + 1;
        if (stop > p && stop[-1] == '\r')
            --stop;
        for (size_t fields = 0; p < stop && fields < maxFields; ++fields) {
            const wxStringCharType* tab = findChar(p, stop, wxStringCharType('\t'));
            field(static_cast<size_t>(p - all), static_cast<size_t>(tab - all));
            p = tab + 1;
        }
        endLine();
        p = next;
    }
}

// Room for the block a text gives, judged from its start: growing by
// doubling would copy tens of megabytes again and again. Memory that is
// only reserved costs nothing until it is written.
void reserveFor(xqPasteBlock& block, const wxString& text, size_t maxLines, size_t maxFields)
{
    const wxStringCharType* const all = text.wx_str();
    const size_t length = text.length();
    const size_t sample = std::min<size_t>(length, 1 << 16);
    const size_t cuts = static_cast<size_t>(std::count(all, all + sample, wxStringCharType('\t')) +
                                            std::count(all, all + sample, wxStringCharType('\n')));
    const double perChar = sample ? (cuts + 1.0) / static_cast<double>(sample) : 0.0;
    const double fields = std::min(perChar * static_cast<double>(length) * 1.1 + 16.0,
                                   static_cast<double>(maxLines) * static_cast<double>(maxFields));
    block.fieldEnds.reserve(static_cast<size_t>(std::min(fields, 1e9)));
    block.bytes.reserve(length);  // one byte a character, as most text is
}

// UTF-8 of wide text, character by character, into a string grown ahead
// in large steps (pasted blocks are tens of millions of characters in
// millions of fields); a lone surrogate keeps its three bytes, so that
// nothing of a pasted text is lost.
class WideToUtf8
{
public:
    explicit WideToUtf8(std::string& out) : out(out), used(out.size()) {}
    ~WideToUtf8() { out.resize(used); }
    WideToUtf8(const WideToUtf8&) = delete;
    WideToUtf8& operator=(const WideToUtf8&) = delete;

    size_t size() const { return used; }

    void append(const wxStringCharType* p, const wxStringCharType* end)
    {
        const size_t most = 4 * static_cast<size_t>(end - p);
        if (out.size() - used < most)
            out.resize(std::max(out.size() * 2, used + most));
        char* o = &out[0] + used;
        for (; p < end; ++p) {
            uint32_t code = static_cast<uint32_t>(*p);
            if (code < 0x80) {
                *o++ = static_cast<char>(code);
                continue;
            }
            if (sizeof(wxStringCharType) == 2 && code >= 0xD800 && code <= 0xDBFF && p + 1 < end &&
                static_cast<uint32_t>(p[1]) >= 0xDC00 && static_cast<uint32_t>(p[1]) <= 0xDFFF)
                code = 0x10000 + ((code - 0xD800) << 10) + (static_cast<uint32_t>(*++p) - 0xDC00);
            if (code > 0x10FFFF)
                code = 0xFFFD;
            if (code >= 0x10000) {
                *o++ = static_cast<char>(0xF0 | (code >> 18));
                *o++ = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            } else if (code >= 0x800) {
                *o++ = static_cast<char>(0xE0 | (code >> 12));
            }
            if (code >= 0x800)
                *o++ = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            else
                *o++ = static_cast<char>(0xC0 | (code >> 6));
            *o++ = static_cast<char>(0x80 | (code & 0x3F));
        }
        used = static_cast<size_t>(o - out.data());
    }

private:
    std::string& out;
    size_t used;
};
}  // namespace

xqPasteBlock readPasteBlock(const wxString& text, size_t maxLines, size_t maxFields)
{
    xqPasteBlock block;
    const wxStringCharType* const all = text.wx_str();
    reserveFor(block, text, maxLines, maxFields);
    {
        WideToUtf8 utf8(block.bytes);
        cutClipText(
            text, maxLines, maxFields,
            [&](size_t start, size_t stop) {
                utf8.append(all + start, all + stop);
                block.fieldEnds.push_back(utf8.size());
            },
            [&] { block.endLine(); });
    }
    // A block kept for long gives back what it was given ahead, unless that
    // is little: the copy would cost more than it saves.
    if (block.bytes.capacity() - block.bytes.size() > block.bytes.size() / 8)
        block.bytes.shrink_to_fit();
    if (block.fieldEnds.capacity() - block.fieldEnds.size() > block.fieldEnds.size() / 8)
        block.fieldEnds.shrink_to_fit();
    return block;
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

wxString groupedCount(long long value)
{
    wxString digits = wxString::Format("%lld", value);
    const int first = digits.StartsWith("-") ? 1 : 0;
    for (int at = static_cast<int>(digits.length()) - 3; at > first; at -= 3)
        digits.insert(at, ".");
    return digits;
}
