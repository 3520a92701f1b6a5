// The clipboard's text form of a block: the copy's UTF-8 written row by row
// from the table, and the paste's reading of clipboard text into fields.
#include "document/table/xqBlockText.h"

#include "document/format/xqByteClass.h"
#include "document/table/xqTableModel.h"
#include "document/format/xqTextCodec.h"

#include <algorithm>
#include <cstring>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace
{
// Turns each `sep` of [p, p + size) into a TAB; returns how many there were.
size_t sepsToTabs(char* p, size_t size, char sep)
{
    size_t count = 0;
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i seps = _mm_set1_epi8(sep);
    const __m128i tabs = _mm_set1_epi8('\t');
    for (; i + 16 <= size; i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const __m128i hit = _mm_cmpeq_epi8(bytes, seps);
        const int mask = _mm_movemask_epi8(hit);
        if (mask == 0)
            continue;
        count += static_cast<size_t>(xqBitCount(static_cast<uint64_t>(mask)));
        // bytes ^ ((bytes ^ TAB) & hit): TAB where a separator was.
        const __m128i turned = _mm_xor_si128(bytes, _mm_and_si128(_mm_xor_si128(bytes, tabs), hit));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i), turned);
    }
#endif
    for (; i < size; ++i) {
        if (p[i] == sep) {
            p[i] = '\t';
            ++count;
        }
    }
    return count;
}

const size_t textPiece = 1 << 20;

// Appends cells [left, left + width) of a line of the file, [p, end), in
// the clipboard's form, straight from its bytes: its separators turned into
// TABs, and TABs for the cells it has no field for. Only a line that holds
// no quote can go so (nor a TAB, when `tabs`: a field may hold one): its
// separators are then all its fields' ends, and no field of it needs the
// clipboard's quotes. A long line goes a piece at a time, each piece to
// `flush` once `out` holds a piece's worth. False for another line, with
// nothing appended, or when `flush` said to stop.
bool appendPlainLine(const char* p, const char* const end, char sep, bool tabs, int left, int width, std::string& out,
                     const xqTextFlush& flush, bool& stopped)
{
    const size_t size = static_cast<size_t>(end - p);
    if (std::memchr(p, '"', size) || (tabs && std::memchr(p, '\t', size)))
        return false;
    for (int skipped = 0; skipped < left && p < end; ++skipped) {
        const void* const next = std::memchr(p, sep, static_cast<size_t>(end - p));
        p = next ? static_cast<const char*>(next) + 1 : end;
    }
    size_t seps = 0;
    while (p < end) {
        const char* const stop = flush && static_cast<size_t>(end - p) > textPiece ? p + textPiece : end;
        const size_t from = out.size();
        out.append(p, stop);
        const size_t more = sepsToTabs(&out[from], out.size() - from, sep);
        if (seps + more >= static_cast<size_t>(width)) {
            // More fields than the block's columns: the line ends at the
            // TAB before the first field past them.
            size_t at = from;
            for (size_t tab = seps; tab < static_cast<size_t>(width); ++tab)
                at = out.find('\t', at) + 1;
            out.resize(at - 1);
            seps = static_cast<size_t>(width) - 1;
            break;
        }
        seps += more;
        p = stop;
        if (flush && out.size() >= textPiece && !flush(out)) {
            stopped = true;
            return true;
        }
    }
    out.append(static_cast<size_t>(width) - 1 - seps, '\t');
    return true;
}
}  // namespace

bool blockUtf8(xqTableModel& table, const xqBlock& block, std::string& out, const xqRowProgress& progress,
               const xqTextFlush& flush)
{
    const int width = block.right - block.left + 1;
    const bool tabs = table.tabsInFields();
    out.clear();
    for (int r = block.top; r <= block.bottom; ++r) {
        // A row takes some ten nanoseconds: progress is told now and then.
        if (progress && (r - block.top) % 4096 == 0)
            progress(r - block.top, block.bottom - block.top + 1);
        if (r != block.top) {
            out.push_back('\r');
            out.push_back('\n');
        }
        const char* start = nullptr;
        const char* end = nullptr;
        bool stopped = false;
        const bool plain = table.lineAsLoaded(r, start, end) &&
                           appendPlainLine(start, end, table.separator(), tabs, block.left, width, out, flush, stopped);
        if (stopped || (!plain && !table.appendClipRow(r, block.left, block.right, out)) ||
            (flush && out.size() >= textPiece && !flush(out))) {
            out.clear();
            return false;
        }
    }
    return true;
}

namespace
{
// The first `ch` in [p, end), or end.
const char* findByte(const char* p, const char* end, char ch)
{
    const void* const hit = std::memchr(p, ch, static_cast<size_t>(end - p));
    return hit ? static_cast<const char*>(hit) : end;
}

// Where the clipboard's line ends: at LF, or at CR LF, or at a CR that ends
// the text (a line's last CR is dropped); any other CR is text.
bool clipLineEndsAt(const char* p, const char* end)
{
    return p == end || *p == '\n' || (*p == '\r' && (p + 1 == end || p[1] == '\n'));
}

// Where the quoted field that opens at `start` ends in clipboard text:
// right after its closing quote, which a TAB or the line's end follows.
// Null when it is no quoted field, and its quote is text.
const char* clipQuotedEnd(const char* start, const char* end)
{
    const char* const stop = quotedEnd(start, end, '\t');
    return stop && (*stop == '\t' || clipLineEndsAt(stop, end)) ? stop : nullptr;
}

// The read form of clipboard text, once: the format's quotes with TAB
// between fields, and lines at LF. Calls `field(begin, end, quoted)` for
// each field's text (a quoted one without its enclosing quotes, its
// doubled quotes still doubled) of the first `maxLines` lines, at most
// `maxFields` of a line, and `endLine()` after each of those lines. The
// rest is read too, only to count it: the extent of the whole text.
template <class Field, class EndLine>
xqPasteExtent cutClipText(const char* p, const char* const end, size_t maxLines, size_t maxFields, Field&& field,
                          EndLine&& endLine)
{
    xqPasteExtent extent;
    while (p < end) {
        const bool taken = extent.lines < maxLines;
        size_t fields = 0;
        // The next LF; a quoted field may hold some, and the line then ends
        // at one after it.
        const char* lf = findByte(p, end, '\n');
        // A line's fields; a TAB that ends the line adds none.
        while (!clipLineEndsAt(p, end)) {
            const char* stop = *p == '"' ? clipQuotedEnd(p, end) : nullptr;
            const bool quoted = stop != nullptr;
            if (quoted) {
                if (stop > lf)
                    lf = findByte(stop, end, '\n');
            } else {
                stop = findByte(p, lf, '\t');
                if (stop == lf && stop[-1] == '\r')
                    --stop;  // the line's last CR: p stands before it, as the line goes on
            }
            if (taken && fields < maxFields) {
                if (quoted)
                    field(p + 1, stop - 1, true);
                else
                    field(p, stop, false);
            }
            ++fields;
            p = stop;
            if (p < end && *p == '\t')
                ++p;
        }
        if (taken)
            endLine();
        ++extent.lines;
        extent.widest = std::max(extent.widest, fields);
        p = afterLineEnd(p, end);
    }
    return extent;
}

// Room for the fields a text gives, judged from its start: growing by
// doubling would copy tens of megabytes again and again. Memory that is
// only reserved costs nothing until it is written.
void reserveFor(xqPasteBlock& block, const std::string& text, size_t maxLines, size_t maxFields)
{
    const size_t sample = std::min<size_t>(text.size(), 1 << 16);
    const size_t cuts = static_cast<size_t>(std::count(text.begin(), text.begin() + static_cast<long>(sample), '\t') +
                                            std::count(text.begin(), text.begin() + static_cast<long>(sample), '\n'));
    const double perByte = sample ? (cuts + 1.0) / static_cast<double>(sample) : 0.0;
    const double fields = std::min(perByte * static_cast<double>(text.size()) * 1.1 + 16.0,
                                   static_cast<double>(maxLines) * static_cast<double>(maxFields));
    block.fieldEnds.reserve(static_cast<size_t>(std::min(fields, 1e9)));
}

// UTF-8 of wide text, character by character; a lone surrogate keeps its
// three bytes, so that nothing of a pasted text is lost.
void wideToUtf8(const wxString& text, std::string& out)
{
    const wxStringCharType* p = text.wx_str();
    const wxStringCharType* const end = p + text.length();
    // Room for one byte a character, as most text is, grown a piece at a
    // time: four bytes a character ahead would be written (zeroed) in vain.
    const size_t piece = 1 << 16;
    out.resize(text.length() + piece);
    size_t used = 0;
    while (p < end) {
        const wxStringCharType* const stop = p + std::min(piece, static_cast<size_t>(end - p));
        const size_t most = 4 * static_cast<size_t>(stop - p) + 4;  // a pair may end past `stop`
        if (out.size() - used < most)
            out.resize(std::max(out.size() + out.size() / 2, used + most));
        char* o = &out[used];
        while (p < stop) {
            const uint32_t code = takeWideChar(p, end);
            o = putUtf8(o, code > 0x10FFFF ? 0xFFFD : code);
        }
        used = static_cast<size_t>(o - out.data());
    }
    out.resize(used);
}
}  // namespace

xqPasteBlock readPasteBlock(const wxString& text, size_t maxLines, size_t maxFields, xqPasteExtent* extent)
{
    xqPasteBlock block;
    // The text in UTF-8, then its fields moved down in place over the
    // quotes and separators they lose: no second copy of a block of
    // hundreds of megabytes.
    wideToUtf8(text, block.bytes);
    reserveFor(block, block.bytes, maxLines, maxFields);
    char* const base = &block.bytes[0];
    char* out = base;
    const xqPasteExtent whole = cutClipText(
        base, base + block.bytes.size(), maxLines, maxFields,
        [&](const char* begin, const char* end, bool quoted) {
            if (quoted) {
                while (begin < end) {
                    const char ch = *begin++;
                    *out++ = ch;
                    if (ch == '"')
                        ++begin;  // the second of a doubled quote
                }
            } else {
                std::memmove(out, begin, static_cast<size_t>(end - begin));
                out += end - begin;
            }
            block.fieldEnds.push_back(static_cast<uint64_t>(out - base));
        },
        [&] { block.endLine(); });
    block.bytes.resize(static_cast<size_t>(out - base));
    if (extent)
        *extent = whole;
    // A block kept for long gives back what it was given ahead, unless that
    // is little: the copy would cost more than it saves.
    if (block.bytes.capacity() - block.bytes.size() > block.bytes.size() / 8)
        block.bytes.shrink_to_fit();
    if (block.fieldEnds.capacity() - block.fieldEnds.size() > block.fieldEnds.size() / 8)
        block.fieldEnds.shrink_to_fit();
    return block;
}
