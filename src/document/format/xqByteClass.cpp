// The byte classification's tables and the choice of its form.
#include "document/format/xqByteClass.h"

#if defined(xqHasWideForm)
#include <cpuid.h>
#endif

xqByteKinds::xqByteKinds(char sep) : sep(sep)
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

size_t xqLineFeedsUnquoted(const char* from, const char* to)
{
    size_t count = 0;
    const char* p = from;
#if defined(__SSE2__)
    // Sixteen counts of a byte each, one for each place in 16 bytes, summed
    // up before they can run over: 63 rounds of four at most.
    const __m128i lineFeed = _mm_set1_epi8('\n');
    const __m128i quote = _mm_set1_epi8('"');
    while (to - p >= 64) {
        __m128i counts = _mm_setzero_si128();
        __m128i quotes = _mm_setzero_si128();
        for (int round = 0; round < 63 && to - p >= 64; ++round, p += 64) {
            for (int quarter = 0; quarter < 4; ++quarter) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * quarter));
                counts = _mm_sub_epi8(counts, _mm_cmpeq_epi8(v, lineFeed));
                quotes = _mm_or_si128(quotes, _mm_cmpeq_epi8(v, quote));
            }
        }
        if (_mm_movemask_epi8(quotes))
            return SIZE_MAX;
        const __m128i sums = _mm_sad_epu8(counts, _mm_setzero_si128());
        count += static_cast<size_t>(_mm_cvtsi128_si64(sums)) +
                 static_cast<size_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
    }
#endif
    for (; p < to; ++p) {
        if (*p == '"')
            return SIZE_MAX;
        count += *p == '\n';
    }
    return count;
}

#if defined(xqHasWideForm)
namespace
{
// Whether the processor counts leading zeros in one instruction: a bit of
// its own, which not every compiler's feature test knows.
bool haveLeadingZeros()
{
    unsigned a = 0, b = 0, c = 0, d = 0;
    return __get_cpuid(0x80000001u, &a, &b, &c, &d) && (c & (1u << 5));
}

// Asked before main, so the library's look at the processor is made first.
const bool wideRuns = (__builtin_cpu_init(), __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
                                                 __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt") &&
                                                 haveLeadingZeros());
}  // namespace

bool xqWideFormRuns()
{
    return wideRuns;
}

xqByteForm xqBytesForm = wideRuns ? xqByteForm::wide : xqByteForm::plain;
#else
bool xqWideFormRuns()
{
    return false;
}

xqByteForm xqBytesForm = xqByteForm::plain;
#endif

const char* xqByteFormName(xqByteForm form)
{
    return form == xqByteForm::wide ? "wide" : "plain";
}
