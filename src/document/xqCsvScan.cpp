// The reader's pass over a file's bytes.
#include "document/xqCsvScan.h"

#include "document/xqCsvFormat.h"

#include <wx/convauto.h>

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
    const char* const next = base + lineStarts[index + 1];
    start = base + lineStarts[index];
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
struct Stretch
{
    std::vector<uint64_t> starts;
    std::vector<uint32_t> widest;  // characters, counted as UTF-8
    size_t maxFields = 0;
    bool utf8 = true;
};

// The field scan without the shared flag, so that two stretches can be
// scanned at once: the widths count a field's quotes, so whether they go
// does not matter here.
const char* fieldEnd(const char* start, const char* end, char sep)
{
    const char* i = start;
    const char* p = nullptr;
    for (;;) {
        if (!p || p < i) {
            p = static_cast<const char*>(std::memchr(i, sep, static_cast<size_t>(end - i)));
            if (!p)
                return end;
        }
        if (p == i || *i != '"')
            return p;
        const char* q = static_cast<const char*>(std::memchr(i + 1, '"', static_cast<size_t>(end - i - 1)));
        if (!q)
            return p;
        i = q + 1;
        if (i >= end)
            return end;
    }
}

// Lines between two progress reports.
const size_t linesPerReport = 1 << 16;

// Measures one field: its characters, counted as UTF-8.
inline void measure(Stretch& out, size_t col, size_t chars)
{
    if (out.widest.size() <= col)
        out.widest.resize(col + 1, 0);
    const uint32_t c = static_cast<uint32_t>(std::min<size_t>(chars, UINT32_MAX));
    if (c > out.widest[col])
        out.widest[col] = c;
}

// The plain scan of one line: used for lines with quoted fields, on
// processors without the vector instructions, and for the widths of text
// that is not UTF-8, whose characters are its bytes.
void scanLine(const char* start, const char* end, char sep, Stretch& out, bool utf8 = true)
{
    if (end == start)
        return;
    size_t col = 0;
    for (const char* a = start;; ++col) {
        const char* const stop = a < end ? fieldEnd(a, end, sep) : end;
        if (stop > a)
            measure(out, col, utf8 ? utf8Length(a, stop) : static_cast<size_t>(stop - a));
        if (stop >= end)
            break;
        a = stop + 1;
    }
    out.maxFields = std::max(out.maxFields, col + 1);
}

#if defined(__SSE2__)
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
    unsigned char operator[](unsigned i) const { return count[i]; }
};
const BitTable bitsIn;

// The same, sixteen bytes at a time: separators, line ends and the
// continuation bytes of UTF-8 characters are found by comparing whole
// blocks. A line that holds a double quote goes to the plain scan, since a
// quoted field's end depends on the rest of the line.
class VectorScan
{
public:
    VectorScan(const char* base, const char* from, const char* to, char sep, Stretch& out)
        : base(base), to(to), sep(sep), out(out), sepv(_mm_set1_epi8(sep)), lf(_mm_set1_epi8('\n')),
          cr(_mm_set1_epi8('\r')), quote(_mm_set1_epi8('"')),
          top(_mm_set1_epi8(static_cast<char>(0xC0))), contv(_mm_set1_epi8(static_cast<char>(0x80))),
          lineStart(from), fieldStart(from)
    {
    }

    void run(const xqScanProgress* progress, uint64_t total)
    {
        out.starts.push_back(static_cast<uint64_t>(lineStart - base));
        const char* p = lineStart;
        while (p < to) {
            __m128i v;
            if (to - p >= 16) {
                v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            } else {
                char tail[16] = {};
                std::memcpy(tail, p, static_cast<size_t>(to - p));
                v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(tail));
            }
            const unsigned valid = to - p >= 16 ? 0xFFFFu : (1u << (to - p)) - 1;
            const unsigned seps = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, sepv))) & valid;
            const unsigned ends = static_cast<unsigned>(
                                      _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr)))) &
                                  valid;
            const unsigned quotes = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, quote))) & valid;
            // Continuation bytes of UTF-8 characters: a field's characters
            // are its bytes less those.
            const unsigned conts = static_cast<unsigned>(
                                       _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(v, top), contv))) &
                                   valid;
            if (static_cast<unsigned>(_mm_movemask_epi8(v)) & valid)
                checkUtf8(p);
            // A quote counts for every line the block touches.
            blockQuoted = quotes != 0;
            lineQuoted = lineQuoted || blockQuoted;
            unsigned events = seps | ends;
            const char* next = p + 16;
            bool restart = false;  // the next block starts at a line's start
            while (events) {
                const unsigned bit = static_cast<unsigned>(__builtin_ctz(events));
                const char* at = p + bit;
                const size_t contsBefore = conts ? contBase + bitCount(conts & ((1u << bit) - 1)) : contBase;
                if (ends & (1u << bit)) {
                    // CR LF ends one line; a lone CR or LF ends one too.
                    const char* after = at + 1;
                    if (*at == '\r' && after < to && *after == '\n')
                        ++after;
                    endLine(at, contsBefore);
                    if (after >= to) {
                        lineStart = next = to;  // no line after the last line end
                        break;
                    }
                    startLine(after, progress, total);
                    if (after > p + bit + 1 || after >= p + 16) {
                        next = after;  // the LF of a CR LF, or a new block
                        restart = true;
                        break;
                    }
                    fieldContStart = contBase + bitCount(conts & ((2u << bit) - 1));
                } else {
                    endField(at, contsBefore);
                }
                events &= events - 1;
            }
            if (!restart) {
                if (conts)
                    contBase += bitCount(conts);
            } else {
                // A new block starts at the start of a line.
                contBase = 0;
                fieldContStart = 0;
            }
            p = next;
        }
        if (lineStart < to)
            endLine(to, contBase);
    }

private:

    void startLine(const char* at, const xqScanProgress* progress, uint64_t total)
    {
        lineStart = fieldStart = at;
        col = 0;
        // The block that holds the line's start may hold bytes of the line
        // before: a quote there counts for this line too, which costs only
        // time.
        lineQuoted = blockQuoted;
        out.starts.push_back(static_cast<uint64_t>(at - base));
        if (progress && ++lines % linesPerReport == 0)
            (*progress)(static_cast<uint64_t>(at - base), total);
    }

    static size_t bitCount(unsigned mask)
    {
        return bitsIn[mask & 0xFF] + bitsIn[(mask >> 8) & 0xFF];
    }

    // The column's widest field so far, kept where no check of the vector's
    // size is needed for every field.
    void widen(size_t column, size_t chars)
    {
        if (column >= widthCount) {
            out.widest.resize(std::max<size_t>(column + 1, 2 * out.widest.size()), 0);
            widths = out.widest.data();
            widthCount = out.widest.size();
        }
        const uint32_t c = static_cast<uint32_t>(std::min<size_t>(chars, UINT32_MAX));
        if (c > widths[column])
            widths[column] = c;
    }

    // Checks the UTF-8 of the bytes around a block that holds bytes beyond
    // ASCII, whole characters up to the first one that starts past the
    // block. Blocks of ASCII alone need no check.
    void checkUtf8(const char* block)
    {
        if (!out.utf8)
            return;
        const char* from = std::max(checked, block);
        const char* limit = std::min(block + 16, to);
        checked = validUtf8Until(from, limit, to);
        if (!checked)
            out.utf8 = false;
    }

    void endField(const char* at, size_t contsBefore)
    {
        if (!lineQuoted) {
            const size_t bytes = static_cast<size_t>(at - fieldStart);
            if (bytes > 0)
                widen(col, bytes - (contsBefore - fieldContStart));
        }
        ++col;
        fieldStart = at + 1;
        fieldContStart = contsBefore + 0;  // the separator is no continuation byte
    }

    void endLine(const char* at, size_t contsBefore)
    {
        if (lineQuoted) {
            // Quotes change where fields end: the line again, the plain way.
            scanLine(lineStart, at, sep, out);
            widths = out.widest.data();  // the plain way may have grown them
            widthCount = out.widest.size();
        } else if (at > lineStart) {
            endField(at, contsBefore);
            out.maxFields = std::max(out.maxFields, col);
        }
    }

    const char* const base;
    const char* const to;
    const char sep;
    Stretch& out;
    const __m128i sepv, lf, cr, quote, top, contv;
    const char* lineStart;
    const char* fieldStart;
    size_t col = 0;
    size_t contBase = 0;        // continuation bytes before the block, in the line
    size_t fieldContStart = 0;  // those before the field's start
    bool lineQuoted = false;    // the line may hold a double quote
    bool blockQuoted = false;
    uint32_t* widths = nullptr;
    size_t widthCount = 0;
    const char* checked = nullptr;  // the UTF-8 before this is checked
    size_t lines = 0;
};
#endif

void scanStretch(const char* base, const char* from, const char* to, char sep, Stretch& out,
                 const xqScanProgress* progress, uint64_t total)
{
    // About one line in 64 bytes, as in most tables: fewer growth steps.
    out.starts.reserve(static_cast<size_t>(to - from) / 64 + 16);
#if defined(__SSE2__)
    if (from < to)
        VectorScan(base, from, to, sep, out).run(progress, total);
#else
    if (from < to && !validUtf8(from, to))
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

void mergeWidest(std::vector<uint32_t>& into, const std::vector<uint32_t>& from)
{
    if (into.size() < from.size())
        into.resize(from.size(), 0);
    for (size_t c = 0; c < from.size(); ++c)
        into[c] = std::max(into[c], from[c]);
}

void appendUtf8(std::string& out, uint32_t code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// A code unit of `width` bytes at p, in the given byte order.
uint32_t unitAt(const unsigned char* p, int width, bool bigEndian)
{
    uint32_t unit = 0;
    for (int i = 0; i < width; ++i)
        unit |= static_cast<uint32_t>(p[bigEndian ? width - 1 - i : i]) << (8 * i);
    return unit;
}

// Text in UTF-16 (width 2) or UTF-32 (width 4), as UTF-8 in a block of its
// own. False when the bytes are no such text: a broken last unit, a lone
// surrogate, a code beyond U+10FFFF.
bool toUtf8(const char* data, size_t size, int width, bool bigEndian, xqFileBytes& out)
{
    if (size % static_cast<size_t>(width) != 0)
        return false;
    auto text = std::make_shared<std::string>();
    text->reserve(size);
    const unsigned char* p = reinterpret_cast<const unsigned char*>(data);
    const unsigned char* const end = p + size;
    while (p < end) {
        uint32_t code = unitAt(p, width, bigEndian);
        p += width;
        if (width == 2 && code >= 0xD800 && code <= 0xDBFF) {
            if (p == end)
                return false;
            const uint32_t low = unitAt(p, width, bigEndian);
            if (low < 0xDC00 || low > 0xDFFF)
                return false;
            p += width;
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        } else if ((code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) {
            return false;
        }
        appendUtf8(*text, code);
    }
    out.data = text->data();
    out.size = text->size();
    out.keep = text;
    return true;
}

// The text of the raw bytes, without a byte-order mark; `mustBeUtf8` when a
// mark said so.
bool decode(const xqFileBytes& raw, xqFileBytes& text, bool& mustBeUtf8)
{
    mustBeUtf8 = false;
    text = raw;
    if (raw.size == 0)
        return true;
    switch (wxConvAuto::DetectBOM(raw.data, raw.size)) {
    case wxBOM_UTF8:
        text.data += 3;
        text.size -= 3;
        mustBeUtf8 = true;
        return true;
    case wxBOM_UTF16LE: return toUtf8(raw.data + 2, raw.size - 2, 2, false, text);
    case wxBOM_UTF16BE: return toUtf8(raw.data + 2, raw.size - 2, 2, true, text);
    case wxBOM_UTF32LE: return toUtf8(raw.data + 4, raw.size - 4, 4, false, text);
    case wxBOM_UTF32BE: return toUtf8(raw.data + 4, raw.size - 4, 4, true, text);
    case wxBOM_Unknown:
        // Too short to tell: two bytes FF FE are the mark of UTF-16 alone.
        if (raw.size >= 2 && raw.data[0] == '\xFF' && raw.data[1] == '\xFE')
            return toUtf8(raw.data + 2, raw.size - 2, 2, false, text);
        break;
    case wxBOM_None: break;
    }
    return true;
}
}  // namespace

bool scanText(const xqFileBytes& raw, char sep, xqLoadedText& text, const xqScanProgress& progress)
{
    xqLoadedText result;
    bool mustBeUtf8 = false;
    if (!decode(raw, result.bytes, mustBeUtf8))
        return false;
    const char* const begin = result.bytes.data;
    const char* const end = begin + result.bytes.size;
    const uint64_t total = result.bytes.size;

    // Lines do not depend on each other: a large text is scanned in two
    // halves at once, the first on this thread, which also reports.
    const char* const mid = middleLine(begin, end);
    Stretch first;
    Stretch second;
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

    const bool utf8 = first.utf8 && second.utf8;
    if (mustBeUtf8 && !utf8)
        return false;
    result.latin1 = !utf8;
    result.lineStarts.reserve(first.starts.size() + second.starts.size() + 1);
    result.lineStarts.insert(result.lineStarts.end(), first.starts.begin(), first.starts.end());
    first.starts = std::vector<uint64_t>();
    result.lineStarts.insert(result.lineStarts.end(), second.starts.begin(), second.starts.end());
    second.starts = std::vector<uint64_t>();
    result.lineStarts.push_back(total);
    result.maxFields = std::max(first.maxFields, second.maxFields);
    if (utf8) {
        result.widest = std::move(first.widest);
        mergeWidest(result.widest, second.widest);
    } else {
        // Text that is not UTF-8 is ISO-8859-1, a character a byte: the
        // widths again, the plain way. Such files are rare and small.
        Stretch bytes;
        const char* const stop = begin + result.bytes.size;
        for (const char* start = begin; start < stop;) {
            const char* next = nullptr;
            scanLine(start, lineEnd(start, stop, next), sep, bytes, false);
            start = next;
        }
        result.widest = std::move(bytes.widest);
    }
    text = std::move(result);
    return true;
}
