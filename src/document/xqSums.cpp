// The sum of a block, read from the file's bytes.
#include "document/xqSums.h"

#include "document/xqTableModel.h"

#include "document/xqCsvFormat.h"
#include "document/xqCsvScan.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <system_error>
#include <thread>

#if defined(__GNUC__) && defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#endif

#if defined(__GNUC__)
#define xqAlwaysInline inline __attribute__((always_inline))
#define xqNoInline __attribute__((noinline))
#else
#define xqAlwaysInline inline
#define xqNoInline
#endif

namespace
{
const int mostDigits = 19;  // always fit 64 bits
const int noMark = 8;  // where a short field's decimal comma is when it has none

// What readPlainNumber tells.
enum class Plain
{
    number,  // read into the value
    none,    // no number at all
    other,   // another form: readSumNumber decides
};

// Whether the byte may stand in a text that readSumNumber takes: it keeps
// every byte but "." and ",", and takes only blanks, signs, digits, the
// decimal point and the exponent's letter.
bool mayBeInNumber(char ch)
{
    switch (ch) {
    case '+': case '-': case '.': case ',': case 'e': case 'E':
    case ' ': case '\t': case '\n': case '\v': case '\f': case '\r':
        return true;
    default:
        return ch >= '0' && ch <= '9';
    }
}

// The usual number form, a byte at a time: an optional minus, digits, at
// most one "." (the thousands mark, which goes) and one "," (the decimal
// mark).
struct PlainDigits
{
    // Takes the byte; false when it is none of the form's.
    bool take(char ch)
    {
        const unsigned digit = static_cast<unsigned char>(ch) - unsigned('0');
        if (digit < 10) {
            mantissa = mantissa * 10 + digit;
            ++digits;
            decimals += comma;
        } else if (ch == '.' && !dot) {
            dot = true;
        } else if (ch == ',' && !comma) {
            comma = true;
        } else {
            return false;
        }
        return true;
    }

    // The number taken, when 64 bits hold its digits; false when
    // readSumNumber must decide.
    bool value(bool negative, xqSumNumber& out) const
    {
        if (digits == 0 || digits > mostDigits)
            return false;
        out = xqSumNumber{};
        out.units = mantissa;
        out.scale = decimals;
        out.negative = negative;
        return true;
    }

    uint64_t mantissa = 0;
    int digits = 0;
    int decimals = 0;
    bool dot = false;
    bool comma = false;
};

// The usual number read in place. At the first byte that is not of its
// form, a sign after a digit means no number (readSumNumber takes a sign
// only first, where a "." before it goes, or after the exponent's letter:
// a date, say), and so does a byte that no number holds; blanks, the
// exponent and a second mark go to the full rules.
Plain readPlainNumber(const char* p, const char* end, xqSumNumber& value)
{
    const bool negative = p < end && *p == '-';
    if (negative)
        ++p;
    PlainDigits plain;
    for (; p < end; ++p) {
        if (plain.take(*p))
            continue;
        if ((*p == '-' || *p == '+') && plain.digits > 0)
            return Plain::none;
        for (; p < end; ++p)
            if (!mayBeInNumber(*p))
                return Plain::none;
        return Plain::other;
    }
    return plain.value(negative, value) ? Plain::number : Plain::other;
}

// The end of the field at p, which starts with a double quote, in the line
// that ends at `end`, the number of its text added when `take`.
template <class Add>
const char* quotedField(const char* p, const char* end, char sep, bool take, Add&& add)
{
    bool quoted = false;
    const char* const stop = fieldEnd(p, end, sep, quoted);
    const char* begin = p;
    const char* last = stop;
    cellText(begin, last, quoted);
    xqSumNumber number;
    if (take && begin != last && readSumNumberQuick(begin, last, number))
        add(number);
    return stop;
}

// Eight bytes at once, each one's top bit standing for it.
const uint64_t byteOnes = 0x0101010101010101u;
const uint64_t byteTops = byteOnes * 0x80;
const uint64_t byteLows = byteOnes * 0x7F;

// The bytes of w that are `ch`.
inline uint64_t bytesOf(uint64_t w, unsigned char ch)
{
    const uint64_t x = w ^ (byteOnes * ch);
    return ~(((x & byteLows) + byteLows) | x) & byteTops;
}

// The bytes of w that are digits.
inline uint64_t digitsOf(uint64_t w)
{
    const uint64_t low = w & byteLows;
    const uint64_t atLeastZero = low + byteOnes * (0x80 - '0');
    const uint64_t aboveNine = low + byteOnes * (0x7F - '9');
    return atLeastZero & ~aboveNine & ~w & byteTops;
}

// How many bytes of w have their top bit set, and nothing else.
inline int topsIn(uint64_t tops)
{
    return static_cast<int>(((tops >> 7) * byteOnes) >> 56);
}

// The word of v without its byte whose top bit `mark` is: the bytes below
// it move up one, a leading zero comes in.
inline uint64_t withoutByte(uint64_t v, uint64_t mark)
{
    return (v & ~((mark << 1) - 1)) | ((v & ((mark >> 7) - 1)) << 8);
}

// The number of eight digits, one in each byte (0 to 9), the most
// significant in the lowest byte.
inline uint32_t eightDigits(uint64_t v)
{
    v = v * 10 + (v >> 8);
    v = (((v & 0x000000FF000000FFu) * (100 + (1000000ull << 32))) +
         (((v >> 16) & 0x000000FF000000FFu) * (1 + (10000ull << 32)))) >>
        32;
    return static_cast<uint32_t>(v);
}

// The eight bytes at p as a word whose most significant digit is the first
// byte, moved up by `pad` bits: the bytes below the field are then leading
// zeros, those past it gone.
xqAlwaysInline uint64_t fieldWord(const char* p, int pad)
{
    uint64_t w = 0;
    std::memcpy(&w, p, sizeof w);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    w = __builtin_bswap64(w);
#endif
    return w << pad;
}

// The usual number form read from one word, for a field of one to eight
// bytes past its minus with eight bytes to read at p: the number PlainDigits
// gives, its digits in `units` and `decimals` of them after the mark. False
// when the field holds anything else.
xqAlwaysInline bool wordNumber(const char* p, const char* e, uint32_t& units, int& decimals)
{
    const int pad = 8 * (8 - static_cast<int>(e - p));
    uint64_t w = fieldWord(p, pad);
    const uint64_t field = byteTops << pad;
    const uint64_t digits = digitsOf(w);
    uint64_t v = w & (byteOnes * 0x0F);
    decimals = 0;
    if (digits != field) {
        const uint64_t commas = bytesOf(w, ',');
        const uint64_t dots = bytesOf(w, '.');
        if ((digits | commas | dots) != field || !digits || (commas & (commas - 1)) || (dots & (dots - 1)))
            return false;
        decimals = topsIn(digits & ~((commas << 1) - 1));
        v &= (digits >> 7) * 0x0F;
        // The marks go, the lower one first, so that the other stays put.
        const uint64_t marks = commas | dots;
        const uint64_t low = marks & (~marks + 1);
        v = withoutByte(v, low);
        if (marks != low)
            v = withoutByte(v, marks & ~low);
    }
    units = eightDigits(v);
    return true;
}

// Adds the number of the unquoted field [p, e), if it holds one; `limit`
// is how far bytes may be read.
template <class Add>
xqAlwaysInline void fieldNumber(const char* p, const char* e, const char* limit, Add& add)
{
    if (p == e)
        return;
    const char* const q = p + (*p == '-');
    const bool word = static_cast<size_t>(e - q - 1) < 8 && limit - q >= 8;
    uint32_t units = 0;
    int decimals = 0;
    if (word && wordNumber(q, e, units, decimals)) {
        add(units, decimals, q != p);
        return;
    }
    xqSumNumber number;
    if (readSumNumberQuick(p, e, number))
        add(number);
}

// Where the numbers go: into a total, exactly, whatever their order.
struct Total
{
    xqExactSum sum;

    void operator()(uint64_t units, int decimals, bool negative) { sum.add(units, decimals, negative); }
    void operator()(const xqSumNumber& number)
    {
        if (number.exact && !(number.units >> 64))
            sum.add(static_cast<uint64_t>(number.units), number.scale, number.negative);
        else
            sum.add(number);
    }

    // The same for the quick reading's short numbers, at most eight digits
    // with at most seven decimals, added in parts of their own, which it
    // keeps at hand.
    struct Sink
    {
        uint64_t parts[8];
        void put(uint32_t units, int decimals) { parts[decimals] += units; }
    };
    Sink sink() const { return Sink{}; }
    void take(const Sink& done)
    {
        for (int decimals = 0; decimals < 8; ++decimals)
            if (done.parts[decimals])
                sum.add(done.parts[decimals], decimals, false);
    }
};

// The first line end in [p, end), or end.
const char* lineEndFrom(const char* p, const char* end)
{
    const void* const lf = std::memchr(p, '\n', static_cast<size_t>(end - p));
    const char* const stop = lf ? static_cast<const char*>(lf) : end;
    const void* const cr = std::memchr(p, '\r', static_cast<size_t>(stop - p));
    return cr ? static_cast<const char*>(cr) : stop;
}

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
    fiveKind = 0x20,             // those ending in 5 but "E" and "e"
    lineEndKind = 0x40,
    sepKind = 0x80,
};
const uint8_t breakKinds = lineEndKind | sepKind;
const uint8_t textOrBreakKinds = colonToQuestionKind | letterKind | fiveKind | breakKinds;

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
            l |= n == 5 ? fiveKind : 0;
            l |= n == 0xA || n == 0xD ? lineEndKind : 0;
            l |= n == (s & 15) ? sepKind : 0;
            uint8_t h = 0;
            h |= n == 2 ? quoteKind | signKind : 0;
            h |= n == 3 ? digitKind | colonToQuestionKind : 0;
            h |= n >= 4 ? letterKind : 0;
            h |= n >= 4 && n != 4 && n != 6 ? fiveKind : 0;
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
xqWide xqAlwaysInline uint64_t tops(__m256i bytes, int half)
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
        breaks |= tops(_mm256_adds_epu8(k, breakUp), half);
        texts |= tops(_mm256_adds_epu8(k, textUp), half);
        quotes |= tops(_mm256_slli_epi16(k, 7), half);
        digits |= tops(_mm256_slli_epi16(k, 6), half);
        signs |= tops(_mm256_slli_epi16(k, 5), half);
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

// The breaks that end a field holding a text byte, as the text bytes
// carry up to them; `textOpen`, the carry, goes on into the next block.
xqAlwaysInline uint64_t textEndsOf(uint64_t breaks, uint64_t texts, bool& textOpen)
{
    uint64_t carried = 0;
    bool carry = __builtin_add_overflow(~breaks, texts, &carried);
    carry |= __builtin_add_overflow(carried, static_cast<uint64_t>(textOpen), &carried);
    textOpen = carry;
    return carried & breaks;
}

// Whether the block at p has room for a word read at any of its bytes:
// eight bytes past its 64 before `end`.
xqAlwaysInline bool roomFor(const char* p, const char* end)
{
    return end - p >= 64 + 8;
}

// Where the field that ends at bit `at` of the block at p starts, from the
// block's start: after the break before it, or, where the field began in an
// earlier block, at `fieldStart`, before the block.
xqAlwaysInline ptrdiff_t startIn(const char* p, uint64_t breaks, int at, const char* fieldStart)
{
    const uint64_t before = breaks & ((uint64_t(1) << at) - 1);
    return before ? 64 - __builtin_clzll(before) : fieldStart - p;
}

// The bytes of a block from `start` on that are no digit, one bit each,
// from its digits and those of the block before: `start` may lie up to
// eight bytes before it.
xqAlwaysInline uint64_t othersFrom(ptrdiff_t start, uint64_t digits, uint64_t lastDigits)
{
    if (start >= 0)
        return ~digits >> start;
    return ((~digits << 8) | (~lastDigits >> 56)) >> (start + 8);
}

// The number of the digits of a short field (shortValue), all but the one
// at `mark` (`noMark`: none), put together in one word. Eight bytes can be
// read at p.
xqAlwaysInline uint32_t plainDigits(const char* p, ptrdiff_t length, int mark)
{
    const int pad = 8 * (8 - static_cast<int>(length));
    uint64_t v = fieldWord(p, pad) & (byteOnes * 0x0F);
    if (mark != noMark)
        v = withoutByte(v, uint64_t(0x80) << (pad + 8 * mark));
    return eightDigits(v);
}

#if defined(xqWideBytes)
// The same number as plainDigits, put together in a vector.
xqWide inline uint32_t wideDigits(const char* p, ptrdiff_t length, int mark)
{
    const auto constant = [](const void* at) { return _mm_load_si128(static_cast<const __m128i*>(at)); };
    __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
    v = _mm_shuffle_epi8(v, _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&wideConstants.orders[length][mark])));
    v = _mm_and_si128(v, constant(wideConstants.lowFour));
    v = _mm_maddubs_epi16(v, constant(wideConstants.pairs));
    v = _mm_madd_epi16(v, constant(wideConstants.fours));
    v = _mm_packus_epi32(v, v);
    v = _mm_madd_epi16(v, constant(wideConstants.eights));
    return static_cast<uint32_t>(_mm_cvtsi128_si32(v));
}
#endif

// The same number, in the form built for the processor.
template <bool wide>
xqAlwaysInline uint32_t shortDigits(const char* p, ptrdiff_t length, int mark)
{
#if defined(xqWideBytes)
    if constexpr (wide)
        return wideDigits(p, length, mark);
#endif
    return plainDigits(p, length, mark);
}

// The number of the field of `length` bytes at p, when it is one to eight
// digits with at most a decimal comma among them: the number PlainDigits
// gives, its digits in `units` and `decimals` of them after the comma.
// `others` has a bit for each of its bytes that is no digit. Eight bytes can
// be read at p. False for any other field: fieldNumber then decides.
// `wide`: built for the processors with the wide look.
template <bool wide>
xqAlwaysInline bool shortValue(const char* p, ptrdiff_t length, uint64_t others, uint32_t& units, int& decimals)
{
    if (length > 8)
        return false;
    others &= (uint64_t(1) << length) - 1;
    if (!others) {
        units = shortDigits<wide>(p, length, noMark);
        decimals = 0;
        return true;
    }
    const int mark = __builtin_ctzll(others);
    if ((others & (others - 1)) || length == 1 || p[mark] != ',')
        return false;
    units = shortDigits<wide>(p, length, mark);
    decimals = static_cast<int>(length) - 1 - mark;
    return true;
}

// The bytes inside the quoted fields of the block at p, when each of its
// quotes either opens a field (right after a break, or at the start of the
// field open at p, `fieldStart`) or closes one (right before a break), in
// turns, and no line end stands inside: the fields then end at the breaks
// outside, as cutLine has them. False for any other block: a doubled quote,
// a byte after a closing quote, a quoted field that goes on past the block
// or into the next line, a quote within a field.
xqAlwaysInline bool quotedFieldsIn(const char* p, const Bytes64& bytes, const char* fieldStart, char sep,
                                   uint64_t& inside)
{
    const uint64_t quotes = bytes.quotes;
    const uint64_t opens = quotes & ((bytes.breaks << 1) | (fieldStart == p));
    const uint64_t closes = quotes & (bytes.breaks >> 1);
    // From each opening quote up to its closing one.
    inside = quotes;
    for (int shift = 1; shift < 64; shift *= 2)
        inside ^= inside << shift;
    if (opens != (quotes & inside) || closes != (quotes & ~inside) || (inside >> 63))
        return false;
    for (uint64_t within = bytes.breaks & inside; within; within &= within - 1)
        if (p[__builtin_ctzll(within)] != sep)
            return false;
    return true;
}

// Whether the field at p starts with the exponent's letter, which the look
// cannot tell from a number's ("E82", a code): no number starts so.
xqAlwaysInline bool exponentFirst(const char* p)
{
    return (*p | 0x20) == 'e';
}

// What the quick reading of whole blocks carries from one to the next, as
// the run's reading has it.
struct Flow
{
    const char* p;           // the block to read
    const char* fieldStart;  // of the field open where it starts
    uint64_t lastDigits;     // of the block before
    uint64_t done;           // the ends of the block at p that were read
    bool textOpen;           // the open field holds a byte no number holds
};

// The quick reading, for a run whose every field is taken: block after
// block with room for eight bytes past it, as long as the block has no
// quote but in quoted fields that close within it (quotedFieldsIn) and each
// field that ends in it holds a text byte, is a short number (shortValue)
// or starts with the exponent's letter. It stops at the first block or
// field that is otherwise, `flow.done` telling which ends of that block it
// read. Its state lives in registers: this loop makes no call.
template <class Sink, bool wide>
xqAlwaysInline void quickBlocks(Flow& flow, const char* end, const ByteKinds& kinds, Sink& sink)
{
    const char* p = flow.p;
    const char* fieldStart = flow.fieldStart;
    uint64_t lastDigits = flow.lastDigits;
    uint64_t done = 0;
    bool textOpen = flow.textOpen;
    Sink out = sink;
    for (; roomFor(p, end); p += 64) {
#if defined(xqWideBytes)
        const Bytes64 bytes = wide ? wideBytes(p, kinds) : plainBytes(p, kinds);
#else
        const Bytes64 bytes = plainBytes(p, kinds);
#endif
        // Quoted fields only where each closes within the block: the
        // fields then end at the breaks outside. A quoted field that holds
        // no text byte is no short number: the general code reads it.
        uint64_t breaks = bytes.breaks;
        if (bytes.quotes) {
            uint64_t inside = 0;
            if (!quotedFieldsIn(p, bytes, fieldStart, kinds.sep, inside))
                break;
            breaks &= ~inside;
        }
        bool open = textOpen;
        const uint64_t afterField = (~breaks << 1) | (fieldStart < p);
        const uint64_t all = breaks & afterField & ~textEndsOf(breaks, bytes.texts, open);
        uint64_t ends = all;
        for (; ends; ends &= ends - 1) {
            const int at = __builtin_ctzll(ends);
            const ptrdiff_t start = startIn(p, breaks, at, fieldStart);
            uint32_t units = 0;
            int decimals = 0;
            if (__builtin_expect(start < -8 || !shortValue<wide>(p + start, at - start,
                                                                  othersFrom(start, bytes.digits, lastDigits), units,
                                                                  decimals),
                                 0)) {
                if (exponentFirst(p + start))
                    continue;
                break;
            }
            out.put(units, decimals);
        }
        if (ends) {
            done = all & ~ends;
            break;
        }
        textOpen = open;
        if (breaks)
            fieldStart = p + 64 - __builtin_clzll(breaks);
        lastDigits = bytes.digits;
    }
    flow = Flow{p, fieldStart, lastDigits, done, textOpen};
    sink = out;
}

// The same, built apart, so that its loop has the registers to itself.
template <class Sink>
xqNoInline void quickPlainBlocks(Flow& flow, const char* end, const ByteKinds& kinds, Sink& sink)
{
    quickBlocks<Sink, false>(flow, end, kinds, sink);
}

#if defined(xqWideBytes)
template <class Sink>
xqWide xqNoInline void quickWideBlocks(Flow& flow, const char* end, const ByteKinds& kinds, Sink& sink)
{
    quickBlocks<Sink, true>(flow, end, kinds, sink);
}
#endif

// Adds the numbers of the fields [left, right] of a run of lines, each with
// its line end but the last one's, which may be missing.
//
// The separators and line ends are found 64 bytes at a time. A field that
// holds a byte no number holds is passed over without a look: the bytes
// that are no field's (the breaks) are added to those that are (the rest),
// and such a byte then carries up to the break that ends its field. When
// the run takes every field, quickBlocks reads on as far as it can; a block
// it stops at, if it has no quote or only quoted fields that close within
// it (quotedFieldsIn), has only the fields it left visited. Else each field
// is, and one that starts with a double quote, whose end depends on the
// rest of its line, is cut as cutLine cuts it: at once when its closing
// quote and the break after it are in the same block, else by the format's
// own fieldEnd, the blocks going on after it. A short number of the usual
// kind is found by the block's digit mask and read at once (shortValue).
//
// `wide`: the look is the wide one, short numbers are put together in a
// vector, and read() is built into readWideRun, for the processors that
// have it.
template <class Add, bool wide>
class RunNumbers
{
public:
    RunNumbers(const char* end, const ByteKinds& kinds, int left, int right, Add& add)
        : end(end), sep(kinds.sep), kinds(kinds), left(left), right(right),
          everyField(left == 0 && right == INT_MAX), add(add)
    {
    }

    xqAlwaysInline void read(const char* p)
    {
        fieldStart = p;
        while (p < end) {
            uint64_t done = 0;
            if (everyField && roomFor(p, end))
                p = quick(p, done);
            const Bytes64 bytes = look(p);
            uint64_t inside = 0;
            if (everyField && !bytes.quotes) {
                numbersOnly<false>(p, bytes, bytes.breaks, textEndsOf(bytes.breaks, bytes.texts, textOpen), done);
                p = blockEnd(p);
            } else if (everyField && quotedFieldsIn(p, bytes, fieldStart, sep, inside)) {
                const uint64_t breaks = bytes.breaks & ~inside;
                numbersOnly<true>(p, bytes, breaks, textEndsOf(breaks, bytes.texts, textOpen), done);
                p = blockEnd(p);
            } else {
                p = fieldByField(p, bytes.breaks, bytes.quotes, textEndsOf(bytes.breaks, bytes.texts, textOpen));
            }
            lastDigits = bytes.digits;
        }
        if (fieldStart >= end)
            return;
        if (*fieldStart == '"')
            quotedField(fieldStart, end, sep, taken(), add);
        else if (!textOpen && taken())
            fieldNumber(fieldStart, end, end, add);
    }

private:
    // Reads blocks from p on quickly, as far as quickBlocks goes; returns
    // where it stopped, with the ends of that block it read in `done`.
    xqAlwaysInline const char* quick(const char* p, uint64_t& done)
    {
        Flow flow{p, fieldStart, lastDigits, 0, textOpen};
        typename Add::Sink sink = add.sink();
#if defined(xqWideBytes)
        if constexpr (wide) {
            quickWideBlocks(flow, end, kinds, sink);
        } else
#endif
        {
            quickPlainBlocks(flow, end, kinds, sink);
        }
        add.take(sink);
        fieldStart = flow.fieldStart;
        lastDigits = flow.lastDigits;
        textOpen = flow.textOpen;
        done = flow.done;
        return flow.p;
    }

    // The 64 bytes at p, those past the end as zeros.
    xqAlwaysInline Bytes64 look(const char* p)
    {
        if (end - p < 64) {
            std::memset(tail, 0, sizeof tail);
            std::memcpy(tail, p, static_cast<size_t>(end - p));
            p = tail;
        }
#if defined(xqWideBytes)
        if constexpr (wide)
            return wideBytes(p, kinds);
#endif
        return plainBytes(p, kinds);
    }

    bool taken() const { return static_cast<unsigned>(f - left) <= static_cast<unsigned>(right - left); }
    const char* blockEnd(const char* p) const { return end - p > 64 ? p + 64 : end; }

    // The fields that end in the block at p and hold no text byte, which
    // `breaks` end. A short number of the usual kind is read from the
    // digit masks at once.
    // `withQuotes`: the block has quoted fields, each within it
    // (quotedFieldsIn). The ends in `done` are read already.
    template <bool withQuotes>
    xqAlwaysInline void numbersOnly(const char* p, const Bytes64& bytes, uint64_t breaks, uint64_t textEnds,
                                    uint64_t done)
    {
        const uint64_t afterField = (~breaks << 1) | (fieldStart < p);
        const bool roomy = roomFor(p, end);
        for (uint64_t ends = breaks & afterField & ~textEnds & ~done; ends; ends &= ends - 1) {
            const int at = __builtin_ctzll(ends);
            const ptrdiff_t start = startIn(p, breaks, at, fieldStart);
            if (withQuotes && start >= 0 && (bytes.quotes >> start) & 1) {
                quotedNumber(p, static_cast<int>(start), at, roomy, ~bytes.digits);
            } else if (!roomy || start < -8 ||
                       !shortNumber(p + start, at - static_cast<int>(start),
                                    othersFrom(start, bytes.digits, lastDigits))) {
                fieldNumber(p + start, p + at, end, add);
            }
        }
        if (breaks)
            fieldStart = p + 64 - __builtin_clzll(breaks);
    }

    // Adds the number of the field of `length` bytes at p, as shortValue
    // reads it; false when it reads none.
    xqAlwaysInline bool shortNumber(const char* p, int length, uint64_t others)
    {
        uint32_t units = 0;
        int decimals = 0;
        if (!shortValue<wide>(p, length, others, units, decimals))
            return false;
        add(units, decimals, false);
        return true;
    }

    // Adds the number of the quoted field [start, at) of the block at p,
    // which quotedFieldsIn found, its closing quote right before a break:
    // its quotes go, as the cells have it.
    xqAlwaysInline void quotedNumber(const char* p, int start, int at, bool roomy, uint64_t others)
    {
        if (at - start < 3)
            return;
        if (!roomy || !shortNumber(p + start + 1, at - start - 2, others >> (start + 1)))
            fieldNumber(p + start + 1, p + at - 1, end, add);
    }

    // Where the quoted field at fieldStart, which starts in the block at p,
    // ends, when its first quote after the opening one is in the block, in
    // the same line, and a break follows it there: as fieldEnd has it, the
    // field ends at that break. That quote's bit, else -1. `breaks` are
    // those after fieldStart.
    xqAlwaysInline int closingQuote(const char* p, uint64_t breaks, uint64_t quotes) const
    {
        if (fieldStart < p)
            return -1;
        const uint64_t after = quotes & ~((uint64_t(2) << (fieldStart - p)) - 1);
        const int close = after ? __builtin_ctzll(after) : 63;
        if (close == 63 || !((breaks >> (close + 1)) & 1))
            return -1;
        for (uint64_t inside = breaks & ((uint64_t(1) << close) - 1); inside; inside &= inside - 1)
            if (p[__builtin_ctzll(inside)] != sep)
                return -1;  // a line end: the quote is another line's
        return close;
    }

    // Each field that ends in the block at p, counted; returns where the
    // next block starts: past the block, or where a quoted field ends.
    xqAlwaysInline const char* fieldByField(const char* p, uint64_t breaks, uint64_t quotes, uint64_t textEnds)
    {
        for (; breaks; breaks &= breaks - 1) {
            const char* at = p + __builtin_ctzll(breaks);
            if (fieldStart < at && *fieldStart == '"') {
                const int close = closingQuote(p, breaks, quotes);
                if (close < 0)
                    break;
                // Its closing quote stands right before a break: a quoted
                // field, whose quotes go, and whose separators before that
                // quote are text.
                breaks &= ~((uint64_t(2) << close) - 1);
                at = p + close + 1;
                const char* begin = fieldStart;
                const char* last = at;
                cellText(begin, last, true);
                if (taken())
                    fieldNumber(begin, last, end, add);
            } else if (taken() && !(textEnds & breaks & (~breaks + 1)))
                fieldNumber(fieldStart, at, end, add);
            f = (f + 1) & -static_cast<int>(*at == sep);
            fieldStart = at + 1;
        }
        if (fieldStart >= blockEnd(p) || *fieldStart != '"')
            return blockEnd(p);
        // A quoted field whose end closingQuote cannot tell (a doubled
        // quote in it, say): its separators may be text, so it goes to
        // where its line ends, and the blocks go on from its end, which
        // then ends an empty field.
        const char* const stop = quotedField(fieldStart, lineEndFrom(fieldStart, end), sep, taken(), add);
        fieldStart = stop;
        textOpen = false;
        return stop;
    }

    const char* const end;
    const char sep;
    const ByteKinds& kinds;
    const int left;
    const int right;
    const bool everyField;
    Add& add;
    const char* fieldStart = nullptr;  // of the field open where the next block starts
    int f = 0;                         // its index in its line
    bool textOpen = false;             // it holds a byte no number holds
    uint64_t lastDigits = 0;           // of the block before
    char tail[64];
};

#if defined(xqWideBytes)
// The numbers of a run of lines, with the wide look and the bit
// instructions: the whole reading is built for them, not just the look.
template <class Add>
xqWide void readWideRun(const char* start, const char* end, const ByteKinds& kinds, int left, int right, Add& add)
{
    RunNumbers<Add, true>(end, kinds, left, right, add).read(start);
}
#endif

// Adds the numbers of the block's rows [top, bottom].
template <class Add>
void eachNumber(const xqTableModel& table, const xqBlock& block, int top, int bottom, Add& add)
{
    // A block as wide as the table takes every field of every line.
    const bool everyField = block.left == 0 && block.right == table.cols() - 1;
    const int left = block.left;
    const int right = everyField ? INT_MAX : block.right;
    ByteKinds kinds(';');
    table.visitBlockRuns(
        top, block.left, bottom, block.right,
        [&add, &kinds, left, right](const char* start, const char* end, char sep) {
            if (sep != kinds.sep)
                kinds = ByteKinds(sep);
#if defined(xqWideBytes)
            if (haveWideBytes && !xqScanPlainBlocks)
                return readWideRun(start, end, kinds, left, right, add);
#endif
            RunNumbers<Add, false>(end, kinds, left, right, add).read(start);
        },
        [&add](const xqCellText& cell) {
            xqSumNumber number;
            if (cell.empty())
                return;
            if (cell.wide ? readSumNumber(*cell.wide, number) : readSumNumberQuick(cell.begin, cell.end, number))
                add(number);
        });
}

// The rows of one turn: [top, middle] for this thread, [middle + 1, bottom]
// for the other.
struct Turn
{
    int top;
    int middle;
    int bottom;
};

Turn turnFrom(const xqBlock& block, int stretch, int top)
{
    const int middle = static_cast<int>(std::min<long long>(block.bottom, static_cast<long long>(top) + stretch - 1));
    const int bottom = static_cast<int>(std::min<long long>(block.bottom, static_cast<long long>(middle) + stretch));
    return {top, middle, bottom};
}

// The other thread: it reads the second stretch of each turn into a total
// of its own, which this thread adds to its total at the end; exact totals
// need no order. One thread for the whole sum: starting one for every turn
// cost a wake-up of the other core each time. Everything it changes is its
// own until finish() has joined it.
class Ahead
{
public:
    Ahead(const xqTableModel& table, const xqBlock& block, int stretch) : table(table), block(block), stretch(stretch)
    {
    }

    ~Ahead()
    {
        quit = true;
        if (thread.joinable())
            thread.join();
    }

    // False when there is no second thread to be had.
    bool start()
    {
        try {
            thread = std::thread(&Ahead::run, this);
            return true;
        } catch (const std::system_error&) {
            return false;
        }
    }

    // Waits for the thread, adds what it read to `total` and returns the
    // first turn whose second stretch it did not read (it ran out of
    // memory, say): this thread reads those itself.
    int finish(Total& total)
    {
        thread.join();
        total.sum.add(read.sum);
        return turnsRead;
    }

private:
    void run()
    {
        int i = 0;
        for (int top = block.top; top <= block.bottom && !quit; ++i) {
            const Turn turn = turnFrom(block, stretch, top);
            top = turn.bottom + 1;
            if (turn.middle == turn.bottom)
                break;  // the last turn, all this thread's
            // A turn is added only once it is read whole, so that this
            // thread can take it over from its start.
            Total one;
            try {
                eachNumber(table, block, turn.middle + 1, turn.bottom, one);
            } catch (const std::bad_alloc&) {
                return;
            }
            read.sum.add(one.sum);
            turnsRead = i + 1;
        }
    }

    const xqTableModel& table;
    const xqBlock& block;
    const int stretch;
    std::thread thread;
    std::atomic<bool> quit{false};
    Total read;         // the numbers of the turns read
    int turnsRead = 0;  // how many turns' second stretches are in it
};
}  // namespace

bool readSumNumberQuick(const char* start, const char* end, xqSumNumber& value)
{
    switch (readPlainNumber(start, end, value)) {
    case Plain::number: return true;
    case Plain::none: return false;
    case Plain::other: break;
    }
    return readSumNumber(start, end, value);
}

xqSumTotal sumTableBlock(const xqTableModel& table, const xqBlock& block, int stretch,
                         const xqRowProgress& progress)
{
    const int width = block.right - block.left + 1;
    if (stretch <= 0)
        stretch = std::max(1, (1 << 18) / std::max(width, 1));
    Total total;
    Ahead ahead(table, block, stretch);
    const Turn first = turnFrom(block, stretch, block.top);
    const bool helped = first.middle < first.bottom && ahead.start();
    for (int top = block.top; top <= block.bottom;) {
        if (progress)
            progress(top - block.top, block.bottom - block.top + 1);
        const Turn turn = turnFrom(block, stretch, top);
        top = turn.bottom + 1;
        eachNumber(table, block, turn.top, turn.middle, total);
        if (!helped && turn.middle < turn.bottom)
            eachNumber(table, block, turn.middle + 1, turn.bottom, total);
    }
    if (helped) {
        const int read = ahead.finish(total);
        int i = 0;
        for (int top = block.top; top <= block.bottom; ++i) {
            const Turn turn = turnFrom(block, stretch, top);
            top = turn.bottom + 1;
            if (i >= read && turn.middle < turn.bottom)
                eachNumber(table, block, turn.middle + 1, turn.bottom, total);
        }
    }
    return total.sum.total();
}
