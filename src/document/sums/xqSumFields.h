// The sum's reading of one field's number in place: the usual form (an
// optional minus, digits, at most one "." and one ",") a byte at a time or,
// for up to eight bytes, from one machine word; what the reading adds into
// (Total). Anything else goes to readSumNumber. Part of xqSums.cpp, which
// alone includes it: its pieces are inlined into the loops that read runs.
#pragma once

#include "document/format/xqByteClass.h"
#include "document/format/xqCsvFormat.h"
#include "document/sums/xqSumNumber.h"
#include "document/sums/xqSums.h"

#include <cstdint>
#include <cstring>

namespace
{
const int digitsIn64Bits = 19;  // any number of this many digits fits 64 bits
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
        if (digits == 0 || digits > digitsIn64Bits)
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
inline uint64_t bytesEqualTo(uint64_t w, unsigned char ch)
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
inline int countTopBits(uint64_t tops)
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

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
#error "the sum reads a field's bytes as a little-endian word"
#endif

// The eight bytes at p as a word whose most significant digit is the first
// byte, moved up by `pad` bits: the bytes below the field are then leading
// zeros, those past it gone.
xqAlwaysInline uint64_t fieldWord(const char* p, int pad)
{
    uint64_t w = 0;
    std::memcpy(&w, p, sizeof w);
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
        const uint64_t commas = bytesEqualTo(w, ',');
        const uint64_t dots = bytesEqualTo(w, '.');
        if ((digits | commas | dots) != field || !digits || (commas & (commas - 1)) || (dots & (dots - 1)))
            return false;
        decimals = countTopBits(digits & ~((commas << 1) - 1));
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
}  // namespace
