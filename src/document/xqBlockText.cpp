// The clipboard's text form of a block: the copy's UTF-8 written row by row
// from the table, and the paste's reading of clipboard text into fields.
#include "document/xqBlockText.h"

#include "document/xqTableModel.h"
#include "document/xqTextCodec.h"

#include <algorithm>
#include <cwchar>
#include <string>
#include <type_traits>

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
        while (p < end) {
            const uint32_t code = takeWideChar(p, end);
            o = putUtf8(o, code > 0x10FFFF ? 0xFFFD : code);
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
