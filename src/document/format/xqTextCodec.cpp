// Text encodings: marks, UTF-16/32, UTF-8 and the single-byte fallback.
#include "document/format/xqTextCodec.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

xqByteOrderMark byteOrderMark(const char* data, size_t size, size_t& length)
{
    const auto starts = [&](const char* mark, size_t n) {
        return size >= n && std::memcmp(data, mark, n) == 0;
    };
    // FF FE 00 00 is the mark of UTF-32LE before that of UTF-16LE.
    struct Mark
    {
        const char* bytes;
        size_t length;
        xqByteOrderMark mark;
    };
    static const Mark marks[] = {
        {"\xFF\xFE\0\0", 4, xqByteOrderMark::Utf32LE}, {"\0\0\xFE\xFF", 4, xqByteOrderMark::Utf32BE},
        {"\xEF\xBB\xBF", 3, xqByteOrderMark::Utf8},    {"\xFF\xFE", 2, xqByteOrderMark::Utf16LE},
        {"\xFE\xFF", 2, xqByteOrderMark::Utf16BE},
    };
    for (const Mark& m : marks) {
        if (starts(m.bytes, m.length)) {
            length = m.length;
            return m.mark;
        }
    }
    length = 0;
    return xqByteOrderMark::None;
}

namespace
{
// A code unit of `width` bytes at p, in the given byte order.
uint32_t unitAt(const unsigned char* p, size_t width, bool bigEndian)
{
    uint32_t unit = 0;
    for (size_t i = 0; i < width; ++i)
        unit |= static_cast<uint32_t>(p[bigEndian ? width - 1 - i : i]) << (8 * i);
    return unit;
}

void appendFallback(std::string& out, const unsigned char* p, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        appendUtf8(out, fallbackChar(p[i]));
}

// Whether the eight bytes at p are all ASCII.
inline bool ascii8(const unsigned char* p)
{
    uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return (word & 0x8080808080808080ull) == 0;
}

// The bytes of the well-formed UTF-8 character that starts at p (no overlong
// forms, no surrogates, nothing beyond U+10FFFF), or 0 when none does.
size_t utf8CharAt(const unsigned char* p, const unsigned char* end)
{
    const unsigned c = *p;
    if (c < 0x80)
        return 1;
    size_t more = 0;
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
        return 0;
    }
    if (static_cast<size_t>(end - p) <= more)
        return 0;
    if (p[1] < low || p[1] > high)
        return 0;
    for (size_t k = 2; k <= more; ++k)
        if ((p[k] & 0xC0) != 0x80)
            return 0;
    return more + 1;
}

// Leads through bytes read leniently: `step` is called with each
// character's bytes and whether they are valid UTF-8; it returns false to
// stop. Returns where it stopped.
template <typename Step>
const unsigned char* walkLenient(const unsigned char* p, const unsigned char* end, Step step)
{
    while (p < end) {
        const size_t n = utf8CharAt(p, end);
        if (!step(p, n ? n : 1, n != 0))
            break;
        p += n ? n : 1;
    }
    return p;
}

const unsigned char* bytesOf(const char* p)
{
    return reinterpret_cast<const unsigned char*>(p);
}
}  // namespace

namespace
{
#if defined(__SSE2__)
// Turns the eight UTF-16 units at `p` into their bytes at `out` when all are
// ASCII; false, and nothing written, when one is not.
inline bool asciiUnits(const unsigned char* p, bool bigEndian, char* out)
{
    __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    if (bigEndian)
        units = _mm_or_si128(_mm_slli_epi16(units, 8), _mm_srli_epi16(units, 8));
    const __m128i beyond = _mm_and_si128(units, _mm_set1_epi16(static_cast<short>(0xFF80)));
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(beyond, _mm_setzero_si128())) != 0xFFFF)
        return false;
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(units, units));
    return true;
}
#endif
}  // namespace

void appendUnicodeAsUtf8(std::string& out, const char* data, size_t size, xqByteOrderMark mark)
{
    const bool wide = mark == xqByteOrderMark::Utf32LE || mark == xqByteOrderMark::Utf32BE;
    const bool bigEndian = mark == xqByteOrderMark::Utf16BE || mark == xqByteOrderMark::Utf32BE;
    const size_t width = wide ? 4 : 2;
    const unsigned char* p = bytesOf(data);
    const unsigned char* const end = p + size;
    // Written through a pointer into room made ahead, as much as the text's
    // start says the whole needs (growing would copy it all again), grown
    // where the rest needs more.
    const size_t units = size / width;
    const size_t sampled = std::min<size_t>(units, 1 << 16);
    size_t beyond = 0;
    for (size_t i = 0; i < sampled; ++i)
        beyond += unitAt(p + i * width, width, bigEndian) >= 0x80;
    const double perUnit = sampled ? 1.0 + 2.0 * static_cast<double>(beyond) / static_cast<double>(sampled) : 1.0;
    size_t used = out.size();
    out.resize(used + static_cast<size_t>(static_cast<double>(units) * perUnit * 1.02) + 4096);
    while (static_cast<size_t>(end - p) >= width) {
        if (out.size() - used < 64) {
            out.resize(out.size() + out.size() / 2 + 64);
        }
        char* o = &out[used];
        char* const room = out.data() + out.size() - 16;
        while (o < room && static_cast<size_t>(end - p) >= width) {
#if defined(__SSE2__)
            // Runs of ASCII, eight UTF-16 units at a time.
            if (!wide && end - p >= 16 && asciiUnits(p, bigEndian, o)) {
                o += 8;
                p += 16;
                continue;
            }
#endif
            const uint32_t code = unitAt(p, width, bigEndian);
            if (!wide && isHighSurrogate(code) && static_cast<size_t>(end - p) >= 2 * width &&
                isLowSurrogate(unitAt(p + width, width, bigEndian))) {
                o = putUtf8(o, surrogatePair(code, unitAt(p + width, width, bigEndian)));
                p += 2 * width;
            } else if (isHighSurrogate(code) || isLowSurrogate(code) || code > 0x10FFFF) {
                for (size_t i = 0; i < width; ++i)
                    o = putUtf8(o, fallbackChar(p[i]));
                p += width;
            } else {
                o = putUtf8(o, code);
                p += width;
            }
        }
        used = static_cast<size_t>(o - out.data());
    }
    out.resize(used);
    appendFallback(out, p, static_cast<size_t>(end - p));
}

uint32_t fallbackChar(unsigned char byte)
{
    // Windows-1252, which German office programs write where they do not
    // write UTF-8: ISO-8859-1 but for 0x80 to 0x9F, where it has the euro
    // sign, typographic quotes and dashes. The five bytes it leaves
    // undefined keep their ISO-8859-1 meaning, so that every byte still
    // reads as a character of its own.
    static const uint16_t high[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
        0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88-8F
        0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
        0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98-9F
    };
    return byte >= 0x80 && byte <= 0x9F ? high[byte - 0x80] : byte;
}

size_t utf8Length(const char* start, const char* end)
{
    size_t count = 0;
    for (const char* p = start; p < end; ++p)
        count += (static_cast<unsigned char>(*p) & 0xC0) != 0x80;
    return count;
}

const char* validUtf8Until(const char* start, const char* limit, const char* end)
{
    const unsigned char* p = bytesOf(start);
    const unsigned char* const last = bytesOf(limit);
    const unsigned char* const stop = bytesOf(end);
    while (p < last) {
#if defined(__SSE2__)
        if (stop - p >= 16 && _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))) == 0) {
            p += 16;
            continue;
        }
#endif
        if (stop - p >= 8 && ascii8(p)) {
            p += 8;
            continue;
        }
        const size_t n = utf8CharAt(p, stop);
        if (n == 0)
            return nullptr;
        p += n;
    }
    return reinterpret_cast<const char*>(p);
}

bool validUtf8(const char* start, const char* end)
{
    return start == end || validUtf8Until(start, end, end) != nullptr;
}

bool utf8Of(const wxString& text, std::string& out)
{
    out.clear();
    const wxStringCharType* p = text.wx_str();
    const wxStringCharType* const end = p + text.length();
    while (p < end) {
        const uint32_t code = takeWideChar(p, end);
        if (isHighSurrogate(code) || isLowSurrogate(code) || code > 0x10FFFF)
            return false;
        appendUtf8(out, code);
    }
    return true;
}

void appendLenientUtf8(std::string& out, const char* start, const char* end)
{
    walkLenient(bytesOf(start), bytesOf(end), [&out](const unsigned char* p, size_t n, bool valid) {
        if (valid)
            out.append(reinterpret_cast<const char*>(p), n);
        else
            appendUtf8(out, fallbackChar(*p));
        return true;
    });
}

std::string lenientUtf8(const char* start, const char* end)
{
    if (validUtf8(start, end))
        return std::string(start, end);
    std::string out;
    out.reserve(static_cast<size_t>(end - start) + 16);
    appendLenientUtf8(out, start, end);
    return out;
}

wxString lenientText(const char* start, const char* end)
{
    if (start == end)
        return wxString();
    if (validUtf8(start, end))
        return wxString::FromUTF8Unchecked(start, static_cast<size_t>(end - start));
    const std::string utf8 = lenientUtf8(start, end);
    return wxString::FromUTF8Unchecked(utf8.data(), utf8.size());
}

size_t lenientLength(const char* start, const char* end)
{
    size_t count = 0;
    walkLenient(bytesOf(start), bytesOf(end), [&count](const unsigned char*, size_t, bool) {
        ++count;
        return true;
    });
    return count;
}

const char* lenientPrefixEnd(const char* start, const char* end, size_t count)
{
    size_t chars = 0;
    const unsigned char* stop =
        walkLenient(bytesOf(start), bytesOf(end), [&](const unsigned char*, size_t, bool) { return chars++ < count; });
    return reinterpret_cast<const char*>(stop);
}
