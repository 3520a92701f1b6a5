// The one look at a text's bytes that the reader's pass and the sum share:
// 64 bytes at a time, which of them are separators, line ends, quotes,
// digits, signs, bytes no number holds, bytes above 0x7F and continuation
// bytes of UTF-8 characters, one mask each, bit i standing for byte i.
//
// The classification comes in two forms, chosen once at start by what the
// processor has (xqBytesForm):
//   plain: 16 bytes at a time with SSE2 compares, which every x86-64
//          processor has (a byte at a time where the build has no SSE2);
//   wide:  32 bytes at a time with AVX2: two table look-ups of each byte's
//          halves give its kinds (xqByteKinds below).
// Both give the same masks; the tests hold each against a byte-by-byte
// reference of their own. The loops that read blocks are built once for
// each form (xqWide marks those for the wide one, xqMasks picks the look),
// so that the form's look is inlined into them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__GNUC__)
#define xqAlwaysInline inline __attribute__((always_inline))
#define xqNoInline __attribute__((noinline))
#else
#define xqAlwaysInline inline
#define xqNoInline
#endif

// Sixteen bytes at a time at the least: every x86-64 processor has SSE2,
// and no other is built for.
#if !defined(__SSE2__)
#error "the byte classification is built on SSE2"
#endif
#include <emmintrin.h>
#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#define xqHasWideForm 1
// A function built for the wide form: its loops may use AVX2 and the bit
// instructions that came with it, the count of set bits among them.
#define xqWide __attribute__((target("avx2,bmi,bmi2,lzcnt,popcnt")))
#endif

enum class xqByteForm
{
    plain,
    wide,
};

// The form the program reads with: wide where the processor has it, set
// before main. The tests and fuzzers set plain, to run both.
extern xqByteForm xqBytesForm;
// Whether this processor can run the wide form.
bool xqWideFormRuns();
const char* xqByteFormName(xqByteForm form);

// Sixty-four bytes of text, bit i of each mask standing for byte i.
struct xqByteMasks
{
    uint64_t breaks = 0;    // the separator, CR or LF
    uint64_t lineEnds = 0;  // CR or LF
    uint64_t quotes = 0;    // double quotes
    uint64_t digits = 0;    // "0" to "9"
    uint64_t signs = 0;     // "+" and "-"
    // Bytes from ":" up, but "E" and "e" (which a number's exponent
    // starts), and the breaks: no number holds them.
    uint64_t textsOrBreaks = 0;
    uint64_t high = 0;   // above 0x7F
    uint64_t conts = 0;  // continuation bytes of UTF-8 characters (10xxxxxx)
};

// What a byte is, one bit for each kind. A kind is a set of low four bits
// together with a set of high four bits, so that two look-ups of a byte's
// halves give its kinds; the texts take three such kinds. The bits are
// ordered so that each mask is one test: a byte with a bit of 0x40 or
// above is a break, and one with a bit of 0x08 or above a text or a break.
enum xqByteKind : uint8_t
{
    quoteKind = 0x01,
    digitKind = 0x02,
    signKind = 0x04,
    colonToQuestionKind = 0x08,  // ":" to "?"
    letterKind = 0x10,           // "@" and above, but those ending in 5
    endsInFiveKind = 0x20,       // those ending in 5 but "E" and "e"
    lineEndKind = 0x40,
    sepKind = 0x80,
};

// The two tables of a separator, each there twice for the two halves of a
// 32-byte look.
struct xqByteKinds
{
    explicit xqByteKinds(char sep);

    alignas(32) uint8_t low[32];
    alignas(32) uint8_t high[32];
    char sep;
};

// The 64 bytes to look at for the block at p: p itself, or, where fewer
// than 64 are left before `end`, those copied into `tail` with zeros after
// them, which are of no kind.
inline const char* xqBlockAt(const char* p, const char* end, char (&tail)[64])
{
    if (end - p >= 64)
        return p;
    std::memset(tail, 0, sizeof tail);
    std::memcpy(tail, p, static_cast<size_t>(end - p));
    return tail;
}

// The line feeds among the bytes [from, to); SIZE_MAX where a double quote
// stands among them.
size_t xqLineFeedsUnquoted(const char* from, const char* to);

// The bits set in a mask, without the library call that a plain x86-64
// build makes of __builtin_popcountll.
inline int xqBitCount(uint64_t mask)
{
    mask -= (mask >> 1) & 0x5555555555555555u;
    mask = (mask & 0x3333333333333333u) + ((mask >> 2) & 0x3333333333333333u);
    mask = (mask + (mask >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
    return static_cast<int>((mask * 0x0101010101010101u) >> 56);
}

// The bits set in a mask, in the form the loop around is built for: the
// wide one counts them in one instruction. (The builtin is made into that
// instruction where it lands, inlined into an xqWide function; a function
// of that target of its own would not be inlined here.)
template <bool wide>
xqAlwaysInline int xqBitsSet(uint64_t mask)
{
#if defined(xqHasWideForm)
    if constexpr (wide)
        return __builtin_popcountll(mask);
#endif
    return xqBitCount(mask);
}

// The bytes from each quote that opens up to the one that closes it, the
// opening quote counted in, of a block that starts outside quotes: a quote
// opens where an even number of quotes stands before it in the block.
inline uint64_t xqWithinQuotes(uint64_t quotes)
{
    uint64_t inside = quotes;
    for (int shift = 1; shift < 64; shift *= 2)
        inside ^= inside << shift;
    return inside;
}

namespace xqBytes
{
inline uint64_t mask16(__m128i bytes, int quarter)
{
    return static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(bytes))) << (16 * quarter);
}
}  // namespace xqBytes

// The plain form: four times sixteen bytes, compared against each kind.
xqAlwaysInline xqByteMasks xqPlainMasks(const char* p, const xqByteKinds& kinds)
{
    using xqBytes::mask16;
    const auto all = [](int c) { return _mm_set1_epi8(static_cast<char>(c)); };
    xqByteMasks m;
    for (int quarter = 0; quarter < 4; ++quarter) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * quarter));
        const __m128i lineEnds = _mm_or_si128(_mm_cmpeq_epi8(v, all('\n')), _mm_cmpeq_epi8(v, all('\r')));
        const __m128i breaks = _mm_or_si128(lineEnds, _mm_cmpeq_epi8(v, all(kinds.sep)));
        const __m128i fromZero = _mm_sub_epi8(v, all('0'));
        const __m128i digits = _mm_cmpeq_epi8(_mm_min_epu8(fromZero, all(9)), fromZero);
        const __m128i signs = _mm_or_si128(_mm_cmpeq_epi8(v, all('+')), _mm_cmpeq_epi8(v, all('-')));
        const __m128i fromColon = _mm_cmpeq_epi8(_mm_max_epu8(v, all(':')), v);
        const __m128i exponent = _mm_cmpeq_epi8(_mm_or_si128(v, all(0x20)), all('e'));
        const __m128i texts = _mm_or_si128(_mm_andnot_si128(exponent, fromColon), breaks);
        const __m128i conts = _mm_cmpeq_epi8(_mm_and_si128(v, all(0xC0)), all(0x80));
        m.breaks |= mask16(breaks, quarter);
        m.lineEnds |= mask16(lineEnds, quarter);
        m.quotes |= mask16(_mm_cmpeq_epi8(v, all('"')), quarter);
        m.digits |= mask16(digits, quarter);
        m.signs |= mask16(signs, quarter);
        m.textsOrBreaks |= mask16(texts, quarter);
        m.high |= mask16(v, quarter);
        m.conts |= mask16(conts, quarter);
    }
    return m;
}

#if defined(xqHasWideForm)
namespace xqBytes
{
// The constants of the wide look. Read from memory, they need no register
// of their own in the loops around them, which are short of registers:
// built in place, the compiler built them anew in every block.
struct WideConstants
{
    WideConstants()
    {
        std::memset(lowFour, 0x0F, sizeof lowFour);
        std::memset(breakUp, 0x80 - lineEndKind, sizeof breakUp);
        std::memset(textUp, 0x80 - colonToQuestionKind, sizeof textUp);
    }

    alignas(32) uint8_t lowFour[32];
    alignas(32) uint8_t breakUp[32];  // lifts a break's kind to the top bit
    alignas(32) uint8_t textUp[32];   // lifts a text's or a break's kind there
};
inline const WideConstants wideConstants;

// The top bits of the 32 bytes, in the half of 64 bits, 0 or 1.
xqWide inline uint64_t topBits(__m256i bytes, int half)
{
    return static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(bytes))) << (32 * half);
}

xqWide inline __m256i constant(const uint8_t* at)
{
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(at));
}
}  // namespace xqBytes

// The wide form: twice 32 bytes, each byte's kinds from the two tables.
// The masks nobody reads are left out where it is inlined.
xqWide inline xqByteMasks xqWideMasks(const char* p, const xqByteKinds& kinds)
{
    using namespace xqBytes;
    const __m256i low = constant(kinds.low);
    const __m256i high = constant(kinds.high);
    const __m256i lowFour = constant(wideConstants.lowFour);
    xqByteMasks m;
#pragma GCC unroll 2
    for (int half = 0; half < 2; ++half) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * half));
        const __m256i k =
            _mm256_and_si256(_mm256_shuffle_epi8(low, _mm256_and_si256(v, lowFour)),
                             _mm256_shuffle_epi8(high, _mm256_and_si256(_mm256_srli_epi16(v, 4), lowFour)));
        // A sum that reaches the byte's top bit where it has a kind from a
        // bit up; a kind's bit moved up to the top.
        m.breaks |= topBits(_mm256_adds_epu8(k, constant(wideConstants.breakUp)), half);
        m.lineEnds |= topBits(_mm256_slli_epi16(k, 1), half);
        m.textsOrBreaks |= topBits(_mm256_adds_epu8(k, constant(wideConstants.textUp)), half);
        m.quotes |= topBits(_mm256_slli_epi16(k, 7), half);
        m.digits |= topBits(_mm256_slli_epi16(k, 6), half);
        m.signs |= topBits(_mm256_slli_epi16(k, 5), half);
        // A continuation byte has its top bit and not the one below.
        const uint64_t top = topBits(v, half);
        m.high |= top;
        m.conts |= top & ~topBits(_mm256_slli_epi16(v, 1), half);
    }
    return m;
}
#endif

#if defined(xqHasWideForm)
namespace xqBytes
{
// What a byte says of the next, for the UTF-8 check below, one bit for each
// way a pair of bytes is no UTF-8: looked up by the first byte's high and
// low four bits and by the second's high four, a pair is wrong where all
// three share a bit.
enum Utf8Fault : uint8_t
{
    tooShort = 0x01,      // a lead byte, and no continuation byte after it
    tooLong = 0x02,       // a continuation byte after an ASCII byte
    overlong3 = 0x04,     // E0 80..9F
    tooLarge = 0x08,      // F4 90..BF, F5 and above
    surrogate = 0x10,     // ED A0..BF
    overlong2 = 0x20,     // C0, C1
    tooLarge1000 = 0x40,  // F5 and above, 80..8F
    overlong4 = 0x40,     // F0 80..8F
    twoConts = 0x80,      // a continuation byte after one: right only as a
                          // character's third or fourth byte
    carry = tooShort | tooLong | twoConts,
};

struct Utf8Tables
{
    Utf8Tables()
    {
        const uint8_t firstHigh[16] = {tooLong,
                                       tooLong,
                                       tooLong,
                                       tooLong,
                                       tooLong,
                                       tooLong,
                                       tooLong,
                                       tooLong,
                                       twoConts,
                                       twoConts,
                                       twoConts,
                                       twoConts,
                                       tooShort | overlong2,
                                       tooShort,
                                       tooShort | overlong3 | surrogate,
                                       tooShort | tooLarge | tooLarge1000 | overlong4};
        const uint8_t firstLow[16] = {carry | overlong3 | overlong2 | overlong4,
                                      carry | overlong2,
                                      carry,
                                      carry,
                                      carry | tooLarge,
                                      carry | tooLarge | tooLarge1000,
                                      carry | tooLarge | tooLarge1000,
                                      carry | tooLarge | tooLarge1000,
                                      carry | tooLarge | tooLarge1000,
                                      carry | tooLarge | tooLarge1000,
                                      carry | tooLarge | tooLarge1000,
                                      carry | tooLarge | tooLarge1000,
                                      carry | tooLarge | tooLarge1000,
                                      carry | tooLarge | tooLarge1000 | surrogate,
                                      carry | tooLarge | tooLarge1000,
                                      carry | tooLarge | tooLarge1000};
        const uint8_t conts = tooLong | overlong2 | twoConts;
        const uint8_t secondHigh[16] = {tooShort,
                                        tooShort,
                                        tooShort,
                                        tooShort,
                                        tooShort,
                                        tooShort,
                                        tooShort,
                                        tooShort,
                                        conts | overlong3 | tooLarge1000 | overlong4,
                                        conts | overlong3 | tooLarge,
                                        conts | surrogate | tooLarge,
                                        conts | surrogate | tooLarge,
                                        tooShort,
                                        tooShort,
                                        tooShort,
                                        tooShort};
        for (int i = 0; i < 32; ++i) {
            this->firstHigh[i] = firstHigh[i % 16];
            this->firstLow[i] = firstLow[i % 16];
            this->secondHigh[i] = secondHigh[i % 16];
        }
        std::memset(third, 0xE0 - 0x80, sizeof third);
        std::memset(fourth, 0xF0 - 0x80, sizeof fourth);
        std::memset(top, 0x80, sizeof top);
    }

    alignas(32) uint8_t firstHigh[32];
    alignas(32) uint8_t firstLow[32];
    alignas(32) uint8_t secondHigh[32];
    alignas(32) uint8_t third[32];   // lifts E0 and above to the top bit
    alignas(32) uint8_t fourth[32];  // lifts F0 and above there
    alignas(32) uint8_t top[32];
};
inline const Utf8Tables utf8Tables;
}  // namespace xqBytes

// Whether each byte of the 64 at p stands where UTF-8 allows it after the
// three before it, which are the last of the 32 at `before`: the 64 bytes
// hold no character that is not UTF-8, but for one that their last bytes
// start, which goes on after them. (Bytes checked by pairs and by what the
// two and three before them start; the well-known way of checking UTF-8 a
// vector at a time.)
xqWide inline bool xqWideUtf8Fits(const char* p, const char* before)
{
    using namespace xqBytes;
    const __m256i lowFour = constant(wideConstants.lowFour);
    __m256i previous = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(before));
    __m256i faults = _mm256_setzero_si256();
#pragma GCC unroll 2
    for (int half = 0; half < 2; ++half) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * half));
        // The bytes one, two and three places before each.
        const __m256i across = _mm256_permute2x128_si256(previous, v, 0x21);
        const __m256i one = _mm256_alignr_epi8(v, across, 15);
        const __m256i two = _mm256_alignr_epi8(v, across, 14);
        const __m256i three = _mm256_alignr_epi8(v, across, 13);
        const __m256i pair = _mm256_and_si256(
            _mm256_and_si256(_mm256_shuffle_epi8(constant(utf8Tables.firstHigh),
                                                 _mm256_and_si256(_mm256_srli_epi16(one, 4), lowFour)),
                             _mm256_shuffle_epi8(constant(utf8Tables.firstLow), _mm256_and_si256(one, lowFour))),
            _mm256_shuffle_epi8(constant(utf8Tables.secondHigh), _mm256_and_si256(_mm256_srli_epi16(v, 4), lowFour)));
        // A third or fourth byte of a character must be a continuation byte
        // after one: exactly where twoConts stands.
        const __m256i later = _mm256_and_si256(_mm256_or_si256(_mm256_subs_epu8(two, constant(utf8Tables.third)),
                                                               _mm256_subs_epu8(three, constant(utf8Tables.fourth))),
                                               constant(utf8Tables.top));
        faults = _mm256_or_si256(faults, _mm256_xor_si256(later, pair));
        previous = v;
    }
    return _mm256_testz_si256(faults, faults);
}
#endif

// The masks of the block at p in the form the loop around is built for:
// `wide` only inside an xqWide function, into which it inlines.
template <bool wide>
xqAlwaysInline xqByteMasks xqMasks(const char* p, const xqByteKinds& kinds)
{
#if defined(xqHasWideForm)
    if constexpr (wide)
        return xqWideMasks(p, kinds);
#endif
    return xqPlainMasks(p, kinds);
}
