// The delimited format: field scan, cell text, line ends, line writing.
#include "document/xqCsvFormat.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

bool bDP = false;

const char* fieldEnd(const char* start, const char* end, char sep, bool& quoted)
{
    quoted = false;
    const char* i = start;
    const char* p = nullptr;
    for (;;) {
        // The separator found in an earlier pass still is the first one
        // after a closing quote that lies before it; no need to look again.
        if (!p || p < i) {
            p = static_cast<const char*>(std::memchr(i, sep, static_cast<size_t>(end - i)));
            if (!p)
                return end;
        }
        if (p == i || *i != '"')
            return p;
        const char* q = static_cast<const char*>(std::memchr(i + 1, '"', static_cast<size_t>(end - i - 1)));
        quoted = true;
        if (!q)
            return p;
        i = q + 1;
        if (i >= end)
            return end;
    }
}

const char* scanField(const char* start, const char* end, char sep)
{
    return fieldEnd(start, end, sep, bDP);
}

const char* lineEnd(const char* start, const char* end, const char*& next)
{
    const char* lf = static_cast<const char*>(std::memchr(start, '\n', static_cast<size_t>(end - start)));
    const char* stop = lf ? lf : end;
    const char* cr = static_cast<const char*>(std::memchr(start, '\r', static_cast<size_t>(stop - start)));
    if (cr && cr + 1 != lf) {
        next = cr + 1;  // a CR that no LF follows
        return cr;
    }
    next = lf ? lf + 1 : end;
    return cr ? cr : stop;
}

void cutLine(const char* start, const char* end, char sep, std::vector<xqFieldCut>& fields)
{
    fields.clear();
    if (start == end)
        return;
    for (;;) {
        // A separator that ends the line leaves one more, empty, field.
        const char* stop = start < end ? scanField(start, end, sep) : end;
        xqFieldCut field{start, stop, start, stop};
        if (stop > start)
            cellText(field.textBegin, field.textEnd);
        fields.push_back(field);
        if (stop >= end)
            return;
        start = stop + 1;
    }
}

size_t utf8Length(const char* start, const char* end)
{
    size_t count = 0;
    for (const char* p = start; p < end; ++p)
        count += (static_cast<unsigned char>(*p) & 0xC0) != 0x80;
    return count;
}

namespace
{
// Whether the eight bytes at p are all ASCII.
inline bool ascii8(const char* p)
{
    uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return (word & 0x8080808080808080ull) == 0;
}
}  // namespace

const char* validUtf8Until(const char* start, const char* limit, const char* end)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(start);
    const unsigned char* const last = reinterpret_cast<const unsigned char*>(limit);
    const unsigned char* const stop = reinterpret_cast<const unsigned char*>(end);
    while (p < last) {
#if defined(__SSE2__)
        if (stop - p >= 16 &&
            _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))) == 0) {
            p += 16;
            continue;
        }
#endif
        if (stop - p >= 8 && ascii8(reinterpret_cast<const char*>(p))) {
            p += 8;
            continue;
        }
        const unsigned c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        // The well-formed sequences: no overlong forms, no surrogates,
        // nothing beyond U+10FFFF.
        int more = 0;
        unsigned low = 0x80;
        unsigned high = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            more = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            more = 2;
            if (c == 0xE0)
                low = 0xA0;
            else if (c == 0xED)
                high = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            more = 3;
            if (c == 0xF0)
                low = 0x90;
            else if (c == 0xF4)
                high = 0x8F;
        } else {
            return nullptr;
        }
        if (stop - p <= more)
            return nullptr;
        if (p[1] < low || p[1] > high)
            return nullptr;
        for (int k = 2; k <= more; ++k)
            if ((p[k] & 0xC0) != 0x80)
                return nullptr;
        p += more + 1;
    }
    return reinterpret_cast<const char*>(p);
}

bool validUtf8(const char* start, const char* end)
{
    return start == end || validUtf8Until(start, end, end) != nullptr;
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

bool utf8Of(const wxString& text, std::string& out)
{
    out.clear();
    const wxStringCharType* p = text.wx_str();
    const size_t n = text.length();
    for (size_t i = 0; i < n; ++i) {
        uint32_t code = static_cast<uint32_t>(p[i]);
        // Where wide characters are 16 bits, characters beyond U+FFFF come
        // in surrogate pairs.
        if (code >= 0xD800 && code <= 0xDBFF && sizeof(wxStringCharType) == 2 && i + 1 < n) {
            const uint32_t low = static_cast<uint32_t>(p[i + 1]);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        }
        if ((code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
            return false;
        appendUtf8(out, code);
    }
    return true;
}

std::vector<xqField> splitLine(const std::string& line, char sep)
{
    std::vector<xqFieldCut> cuts;
    cutLine(line.data(), line.data() + line.size(), sep, cuts);
    std::vector<xqField> fields;
    for (const xqFieldCut& cut : cuts)
        fields.push_back({std::string(cut.textBegin, cut.textEnd), static_cast<size_t>(cut.end - cut.begin)});
    return fields;
}

std::string buildLine(const std::vector<std::string>& cells, char sep)
{
    std::string line;
    xqLineWriter writer(line, sep);
    for (size_t c = 0; c < cells.size(); ++c)
        writer.cell(c, cells[c].data(), cells[c].size());
    writer.endLine();
    return line;
}
