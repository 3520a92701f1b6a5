// The sum's look at 64 bytes at once: which are breaks (the separator, CR,
// LF), quotes, digits, and bytes that make a field no number, as one mask
// each. Two forms of the one classification: a byte at a time, and with the
// processor's 32-byte table look-ups (AVX2) where it has them, chosen once
// at start (haveWideBytes). Part of xqSums.cpp, which alone includes it.
#pragma once

#include "document/xqSumFields.h"

#include <cstdint>
#include <cstring>


#if defined(__GNUC__) && defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace
{
// Sixty-four bytes of text, bit i of each mask standing for byte i.
struct Bytes64
{
    uint64_t breaks = 0;  // the separator, CR or LF
    uint64_t quotes = 0;  // double quotes
    // Bytes that make a field no number: those above "9" but "e" and "E",
    // and a sign right after a digit (readSumNumber takes a sign first or
    // after the exponent's letter only).
    uint64_t texts = 0;
    uint64_t digits = 0;  // "0" to "9"
};

// What a byte is to the sum, one bit for each kind. A kind is a set of low
// four bits together with a set of high four bits, so that two look-ups of
// a byte's halves give its kinds; the text bytes take three such kinds.
// The bits are ordered so that each mask the look needs is one test: a
// byte with a bit of 0x40 or above is a break, and one with a bit of 0x08
// or above, when it is no break, is a text byte.
enum ByteKind : uint8_t
{
    quoteKind = 0x01,
    digitKind = 0x02,
    signKind = 0x04,
    colonToQuestionKind = 0x08,  // ":" to "?"
    letterKind = 0x10,           // "@" and above, but those ending in 5
    endsInFiveKind = 0x20,             // those ending in 5 but "E" and "e"
    lineEndKind = 0x40,
    sepKind = 0x80,
};
const uint8_t breakKinds = lineEndKind | sepKind;
const uint8_t textOrBreakKinds = colonToQuestionKind | letterKind | endsInFiveKind | breakKinds;

// The two tables, each there twice for the two halves of a 32-byte look.
struct ByteKinds
{
    explicit ByteKinds(char sep) : sep(sep)
    {
        const unsigned char s = static_cast<unsigned char>(sep);
        for (int n = 0; n < 16; ++n) {
            uint8_t l = 0;
            l |= n == 2 ? quoteKind : 0;
            l |= n <= 9 ? digitKind : 0;
            l |= n == 0xB || n == 0xD ? signKind : 0;  // "+" "-"
            l |= n >= 0xA ? colonToQuestionKind : 0;
            l |= n != 5 ? letterKind : 0;
            l |= n == 5 ? endsInFiveKind : 0;
            l |= n == 0xA || n == 0xD ? lineEndKind : 0;
            l |= n == (s & 15) ? sepKind : 0;
            uint8_t h = 0;
            h |= n == 2 ? quoteKind | signKind : 0;
            h |= n == 3 ? digitKind | colonToQuestionKind : 0;
            h |= n >= 4 ? letterKind : 0;
            h |= n >= 4 && n != 4 && n != 6 ? endsInFiveKind : 0;
            h |= n == 0 ? lineEndKind : 0;
            h |= n == (s >> 4) ? sepKind : 0;
            low[n] = low[n + 16] = l;
            high[n] = high[n + 16] = h;
        }
    }

    uint8_t of(unsigned char c) const { return low[c & 15] & high[c >> 4]; }

    alignas(32) uint8_t low[32];
    alignas(32) uint8_t high[32];
    char sep;
};

// The masks of 64 bytes from those of their kinds.
inline Bytes64 bytesFrom(uint64_t breaks, uint64_t textsOrBreaks, uint64_t quotes, uint64_t digits, uint64_t signs)
{
    Bytes64 bytes;
    bytes.breaks = breaks;
    bytes.quotes = quotes;
    bytes.texts = (textsOrBreaks | (signs & (digits << 1))) & ~breaks;
    bytes.digits = digits;
    return bytes;
}

// The 64 bytes at p, a byte at a time.
Bytes64 plainBytes(const char* p, const ByteKinds& kinds)
{
    uint64_t breaks = 0, texts = 0, quotes = 0, digits = 0, signs = 0;
    for (int i = 0; i < 64; ++i) {
        const uint8_t k = kinds.of(static_cast<unsigned char>(p[i]));
        const uint64_t bit = uint64_t(1) << i;
        breaks |= k & breakKinds ? bit : 0;
        texts |= k & textOrBreakKinds ? bit : 0;
        quotes |= k & quoteKind ? bit : 0;
        digits |= k & digitKind ? bit : 0;
        signs |= k & signKind ? bit : 0;
    }
    return bytesFrom(breaks, texts, quotes, digits, signs);
}

#if defined(__GNUC__) && defined(__x86_64__)
#define xqWideBytes 1
// The wide look, and the reading of runs that is built around it, for
// processors that also have the bit instructions that came with it.
#define xqWide __attribute__((target("avx2,bmi,bmi2,lzcnt")))

// The constants of the wide look and of the wide reading of short numbers.
// Read from memory, they need no register of their own in the loops around
// them, which are short of registers: built in place, the compiler built
// them anew in every block.
struct WideConstants
{
    WideConstants()
    {
        std::memset(lowFour, 0x0F, sizeof lowFour);
        std::memset(breakUp, 0x80 - 0x40, sizeof breakUp);
        std::memset(textUp, 0x80 - 0x08, sizeof textUp);
        for (int length = 1; length <= 8; ++length)
            for (int mark = 0; mark <= noMark; ++mark) {
                uint64_t order = 0;
                int to = 7;
                for (int from = length - 1; from >= 0; --from)
                    if (from != mark)
                        order |= uint64_t(from) << (8 * to--);
                for (; to >= 0; --to)
                    order |= uint64_t(0x80) << (8 * to);  // a zero
                orders[length][mark] = order;
            }
        for (int i = 0; i < 16; ++i)
            pairs[i] = i % 2 ? 1 : 10;
        for (int i = 0; i < 8; ++i) {
            fours[i] = i % 2 ? 1 : 100;
            eights[i] = i % 2 ? 1 : 10000;
        }
    }

    alignas(32) uint8_t lowFour[32];
    alignas(32) uint8_t breakUp[32];  // lifts a break's kind to the top bit
    alignas(32) uint8_t textUp[32];   // lifts a text byte's kind there
    // How the digits of a short field go into the low eight bytes of a
    // vector, by its length and its mark: the most significant first,
    // leading zeros before it, the mark left out. And the weights that then
    // put each two, four and eight digits together.
    uint64_t orders[9][noMark + 1] = {};
    alignas(16) int8_t pairs[16];
    alignas(16) int16_t fours[8];
    alignas(16) int16_t eights[8];
};
const WideConstants wideConstants;

// The top bits of the 32 bytes, in the half of 64 bits, 0 or 1.
xqWide xqAlwaysInline uint64_t topBits(__m256i bytes, int half)
{
    return static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(bytes))) << (32 * half);
}

// The same, 32 bytes at a time, on processors that can: two table
// look-ups give each byte's kinds.
xqWide inline Bytes64 wideBytes(const char* p, const ByteKinds& kinds)
{
    const __m256i low = _mm256_load_si256(reinterpret_cast<const __m256i*>(kinds.low));
    const __m256i high = _mm256_load_si256(reinterpret_cast<const __m256i*>(kinds.high));
    const __m256i lowFour = _mm256_load_si256(reinterpret_cast<const __m256i*>(wideConstants.lowFour));
    const __m256i breakUp = _mm256_load_si256(reinterpret_cast<const __m256i*>(wideConstants.breakUp));
    const __m256i textUp = _mm256_load_si256(reinterpret_cast<const __m256i*>(wideConstants.textUp));
    uint64_t breaks = 0, texts = 0, quotes = 0, digits = 0, signs = 0;
#pragma GCC unroll 2
    for (int half = 0; half < 2; ++half) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * half));
        const __m256i k =
            _mm256_and_si256(_mm256_shuffle_epi8(low, _mm256_and_si256(v, lowFour)),
                             _mm256_shuffle_epi8(high, _mm256_and_si256(_mm256_srli_epi16(v, 4), lowFour)));
        // A sum that reaches the byte's top bit where it has a kind from a
        // bit up; a kind's bit moved up to the top.
        breaks |= topBits(_mm256_adds_epu8(k, breakUp), half);
        texts |= topBits(_mm256_adds_epu8(k, textUp), half);
        quotes |= topBits(_mm256_slli_epi16(k, 7), half);
        digits |= topBits(_mm256_slli_epi16(k, 6), half);
        signs |= topBits(_mm256_slli_epi16(k, 5), half);
    }
    return bytesFrom(breaks, texts, quotes, digits, signs);
}

// Whether the processor counts leading zeros in one instruction: a bit of
// its own, which not every compiler's feature test knows.
bool haveLeadingZeros()
{
    unsigned a = 0, b = 0, c = 0, d = 0;
    return __get_cpuid(0x80000001u, &a, &b, &c, &d) && (c & (1u << 5));
}

// Asked before main, so the library's look at the processor is made first.
const bool haveWideBytes = (__builtin_cpu_init(), __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
                                                       __builtin_cpu_supports("bmi2") && haveLeadingZeros());
#endif
}  // namespace
