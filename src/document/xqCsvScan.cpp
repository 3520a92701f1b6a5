// The reader's pass over a file's bytes.
#include "document/xqCsvScan.h"

#include "document/xqCsvFormat.h"
#include "document/xqTextCodec.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

void xqLoadedText::line(size_t index, const char*& start, const char*& end) const
{
    const char* const base = bytes.data;
    const char* const next = base + startOf(index + 1);
    start = base + startOf(index);
    end = next;
    // The line end before the next line: LF, CR LF or CR. The last line may
    // have none.
    if (end > start && end[-1] == '\n') {
        --end;
        if (end > start && end[-1] == '\r')
            --end;
    } else if (end > start && end[-1] == '\r') {
        --end;
    }
}

size_t xqScanSplitFrom = 4u << 20;

namespace
{
// What one stretch of whole lines gives.
// Two threads fill one each, line by line: kept on cache lines of their own
// (two, for the processor that fetches lines in pairs), so that neither
// thread's writes stall the other.
struct alignas(128) Stretch
{
    std::vector<uint64_t> starts;
    std::vector<uint32_t> widest;  // characters
    size_t maxFields = 0;
    // Set while the text is checked to be UTF-8 and a field's characters
    // are counted as such. Where the check fails, the stretch goes on from
    // the start of that line counting bytes, and this is cleared: each byte
    // that is not UTF-8 is a character, and the few valid UTF-8 characters
    // after it count as wide as their bytes (a column a little wider than
    // needed, never narrower).
    bool utf8 = true;
};

// The end of a field; the widths count a field's quotes, so whether they go
// does not matter here.
const char* fieldEnd(const char* start, const char* end, char sep)
{
    bool quoted = false;
    return ::fieldEnd(start, end, sep, quoted);
}

// Lines between two progress reports.
const size_t linesPerReport = 1 << 16;

#if !defined(__SSE2__)
// Measures one field.
inline void measure(Stretch& out, size_t col, size_t chars)
{
    if (out.widest.size() <= col)
        out.widest.resize(col + 1, 0);
    const uint32_t c = static_cast<uint32_t>(std::min<size_t>(chars, UINT32_MAX));
    if (c > out.widest[col])
        out.widest[col] = c;
}

// The plain scan of one line, for processors without the vector
// instructions.
void scanLine(const char* start, const char* end, char sep, Stretch& out)
{
    if (end == start)
        return;
    size_t col = 0;
    for (const char* a = start;; ++col) {
        const char* const stop = a < end ? fieldEnd(a, end, sep) : end;
        if (stop > a)
            measure(out, col, out.utf8 ? utf8Length(a, stop) : static_cast<size_t>(stop - a));
        if (stop >= end)
            break;
        a = stop + 1;
    }
    out.maxFields = std::max(out.maxFields, col + 1);
}
#else
// The number of bits set in each byte value.
struct BitTable
{
    unsigned char count[256];
    BitTable()
    {
        count[0] = 0;
        for (unsigned i = 1; i < 256; ++i)
            count[i] = static_cast<unsigned char>((i & 1) + count[i / 2]);
    }
};
const BitTable bitTable;

// The bits set in a 16-bit mask.
inline size_t bitsIn(unsigned mask)
{
    return bitTable.count[mask & 0xFF] + bitTable.count[(mask >> 8) & 0xFF];
}

// The same, sixteen bytes at a time: separators, line ends and the
// continuation bytes of UTF-8 characters are found by comparing whole
// blocks. A field that starts with a double quote is scanned the plain way,
// since its end depends on the rest of the line, and the blocks go on after
// it. The state lives in local variables, which the compiler keeps in
// registers. While `out.utf8` is set, the scan stops at the first line whose
// bytes are not valid UTF-8 and returns that line's start; else null.
const char* vectorScan(const char* base, const char* from, const char* to, char sep, Stretch& out,
                const xqScanProgress* progress, uint64_t total)
{
    const __m128i sepv = _mm_set1_epi8(sep);
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i top = _mm_set1_epi8(static_cast<char>(0xC0));
    const __m128i contv = _mm_set1_epi8(static_cast<char>(0x80));

    out.widest.resize(std::max<size_t>(out.widest.size(), 64), 0);
    uint32_t* widths = out.widest.data();
    size_t widthCount = out.widest.size();
    const char* lineStart = from;
    const char* fieldStart = from;
    size_t col = 0;
    size_t contBase = 0;        // continuation bytes before the block, in the line
    size_t fieldContStart = 0;  // those before the field's start
    const char* checked = from;  // the UTF-8 before this is checked
    size_t lines = 0;
    const bool utf8 = out.utf8;  // characters are counted as UTF-8
    bool bad = false;            // the check failed in the current line

    // The column's widest field so far, kept where no check of the
    // vector's size is needed for every field.
    const auto widen = [&](size_t column, size_t chars) {
        if (column >= widthCount) {
            out.widest.resize(std::max(column + 1, 2 * widthCount), 0);
            widths = out.widest.data();
            widthCount = out.widest.size();
        }
        const uint32_t c = chars > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(chars);
        if (c > widths[column])
            widths[column] = c;
    };
    const auto endLine = [&](const char* at, size_t contsBefore) {
        if (at > lineStart) {
            if (at > fieldStart)
                widen(col, static_cast<size_t>(at - fieldStart) - (contsBefore - fieldContStart));
            out.maxFields = std::max(out.maxFields, col + 1);
        }
    };
    // The field at `a` starts with a double quote: measured the plain way.
    // Returns its end, where the blocks go on; the field counts as done.
    const auto quotedField = [&](const char* a) {
        const char* nextLine = nullptr;
        const char* const end = fieldEnd(a, lineEnd(a, to, nextLine), sep);
        widen(col, utf8 ? utf8Length(a, end) : static_cast<size_t>(end - a));
        // The blocks skip the field: its UTF-8 is checked here.
        if (utf8 && end > a) {
            checked = validUtf8Until(std::max(checked, a), end, to);
            if (!checked)
                bad = true;  // the scan stops at the next block
        }
        return end;
    };

    out.starts.push_back(static_cast<uint64_t>(from - base));
    const char* p = from;
    if (p < to && *p == '"')
        p = fieldStart = quotedField(p);
    while (p < to) {
        if (bad)
            return lineStart;
        __m128i v;
        unsigned valid = 0xFFFFu;
        if (to - p >= 16) {
            v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        } else {
            char tail[16] = {};
            std::memcpy(tail, p, static_cast<size_t>(to - p));
            v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(tail));
            valid = (1u << (to - p)) - 1;
        }
        const unsigned seps = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, sepv))) & valid;
        const unsigned ends =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr)))) &
            valid;
        // Continuation bytes of UTF-8 characters: a field's characters are
        // its bytes less those.
        const unsigned conts =
            utf8 ? static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(v, top), contv))) & valid
                 : 0;
        // Blocks of ASCII alone need no check of their UTF-8; others are
        // checked in whole characters up to the first past the block.
        if (utf8 && (static_cast<unsigned>(_mm_movemask_epi8(v)) & valid)) {
            checked = validUtf8Until(std::max(checked, p), std::min(p + 16, to), to);
            if (!checked)
                return lineStart;
        }

        unsigned events = seps | ends;
        const char* next = p + 16;
        bool restart = false;  // the next block starts at a line's start
        while (events) {
            const unsigned bit = static_cast<unsigned>(__builtin_ctz(events));
            const char* const at = p + bit;
            const size_t contsBefore = conts ? contBase + bitsIn(conts & ((1u << bit) - 1)) : contBase;
            if (!(ends & (1u << bit))) {
                if (at > fieldStart)
                    widen(col, static_cast<size_t>(at - fieldStart) - (contsBefore - fieldContStart));
                ++col;
                fieldStart = at + 1;
                fieldContStart = contsBefore;
                if (fieldStart < to && *fieldStart == '"') {
                    next = fieldStart = quotedField(fieldStart);
                    restart = true;
                    break;
                }
                events &= events - 1;
                continue;
            }
            // CR LF ends one line; a lone CR or LF ends one too.
            const char* after = at + 1;
            if (*at == '\r' && after < to && *after == '\n')
                ++after;
            endLine(at, contsBefore);
            if (after >= to) {
                lineStart = next = to;  // no line after the last line end
                break;
            }
            lineStart = fieldStart = after;
            col = 0;
            out.starts.push_back(static_cast<uint64_t>(after - base));
            if (progress && ++lines % linesPerReport == 0)
                (*progress)(static_cast<uint64_t>(after - base), total);
            if (*after == '"') {
                next = fieldStart = quotedField(after);
                restart = true;
                break;
            }
            if (after > at + 1 || after >= p + 16) {
                next = after;  // the LF of a CR LF, or a new block
                restart = true;
                break;
            }
            fieldContStart = contBase + bitsIn(conts & ((2u << bit) - 1));
            events &= events - 1;
        }
        if (!restart) {
            if (conts)
                contBase += bitsIn(conts);
        } else {
            // The next block starts at a line's or a field's start, or at
            // the end of a field already measured.
            contBase = 0;
            fieldContStart = 0;
        }
        p = next;
    }
    if (bad)
        return lineStart;
    if (lineStart < to)
        endLine(to, contBase);
    return nullptr;
}
#endif

void scanStretch(const char* base, const char* from, const char* to, char sep, Stretch& out,
                 const xqScanProgress* progress, uint64_t total)
{
    // About one line in 64 bytes, as in most tables: fewer growth steps.
    out.starts.reserve(static_cast<size_t>(to - from) / 64 + 16);
#if defined(__SSE2__)
    const char* const bad = from < to ? vectorScan(base, from, to, sep, out, progress, total) : nullptr;
    if (bad) {
        // The line was counted already; it starts again.
        out.starts.pop_back();
        out.utf8 = false;
        vectorScan(base, bad, to, sep, out, progress, total);
    }
#else
    if (out.utf8 && from < to && !validUtf8(from, to))
        out.utf8 = false;
    size_t lines = 0;
    for (const char* start = from; start < to;) {
        out.starts.push_back(static_cast<uint64_t>(start - base));
        const char* next = nullptr;
        const char* const end = lineEnd(start, to, next);
        scanLine(start, end, sep, out);
        start = next;
        if (progress && ++lines % linesPerReport == 0)
            (*progress)(static_cast<uint64_t>(start - base), total);
    }
#endif
}

// Where the second of two stretches starts: right after the first LF past
// the middle, so that both hold whole lines. None for a short text.
const char* middleLine(const char* begin, const char* end)
{
    const size_t size = static_cast<size_t>(end - begin);
    if (size < xqScanSplitFrom || size < 2)
        return end;
    const char* mid = begin + size / 2;
    const char* lf = static_cast<const char*>(std::memchr(mid, '\n', static_cast<size_t>(end - mid)));
    return lf ? lf + 1 : end;
}

// Lines do not depend on each other: a large text is scanned in two halves
// at once, the first on this thread, which also reports. The halves start
// as `first` and `second` say (UTF-8 or not).
void scanHalves(const char* begin, const char* end, char sep, Stretch& first, Stretch& second,
                const xqScanProgress& progress)
{
    const uint64_t total = static_cast<uint64_t>(end - begin);
    const char* const mid = middleLine(begin, end);
    std::thread helper;
    if (mid < end)
        helper = std::thread([&] { scanStretch(begin, mid, end, sep, second, nullptr, total); });
    const xqScanProgress halfway = [&](uint64_t done, uint64_t) {
        if (progress)
            progress(mid < end ? done * 2 : done, total);
    };
    scanStretch(begin, begin, mid, sep, first, &halfway, total);
    if (helper.joinable())
        helper.join();
}

void mergeWidest(std::vector<uint32_t>& into, const std::vector<uint32_t>& from)
{
    if (into.size() < from.size())
        into.resize(from.size(), 0);
    for (size_t c = 0; c < from.size(); ++c)
        into[c] = std::max(into[c], from[c]);
}

// The text of the raw bytes, without a byte-order mark. UTF-16 and UTF-32
// become UTF-8 in a block of their own.
xqFileBytes decode(const xqFileBytes& raw)
{
    xqFileBytes text = raw;
    size_t markLength = 0;
    const xqByteOrderMark mark = byteOrderMark(raw.data, raw.size, markLength);
    text.data += markLength;
    text.size -= markLength;
    if (mark == xqByteOrderMark::None || mark == xqByteOrderMark::Utf8)
        return text;
    auto utf8 = std::make_shared<std::string>();
    appendUnicodeAsUtf8(*utf8, text.data, text.size, mark);
    text.data = utf8->data();
    text.size = utf8->size();
    text.keep = utf8;
    return text;
}
}  // namespace

void scanText(const xqFileBytes& raw, char sep, xqLoadedText& text, const xqScanProgress& progress)
{
    xqLoadedText result;
    result.bytes = decode(raw);
    const char* const begin = result.bytes.data;
    const char* const end = begin + result.bytes.size;

    Stretch first;
    Stretch second;
    scanHalves(begin, end, sep, first, second, progress);
    result.mixed = !first.utf8 || !second.utf8;
    result.lineStarts = std::move(first.starts);
    result.moreStarts = std::move(second.starts);
    result.maxFields = std::max(first.maxFields, second.maxFields);
    result.widest = std::move(first.widest);
    mergeWidest(result.widest, second.widest);
    text = std::move(result);
}
