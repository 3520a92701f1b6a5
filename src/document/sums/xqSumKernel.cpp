// The sum's kernel: the numbers of a block's rows read where they lie, from
// the file's bytes where nothing covers them and cell by cell elsewhere.
// Three parts, from the inside out: one field's number read in place; the
// sum's view of 64 classified bytes; the runs of the file's lines, field
// by field from those masks. All of it is inlined into the loops that read
// runs, so it is one source file.
#include "document/sums/xqSumKernel.h"

#include "document/format/xqByteClass.h"
#include "document/format/xqCsvFormat.h"
#include "document/format/xqCsvScan.h"
#include "document/sums/xqSumNumber.h"
#include "document/sums/xqSums.h"
#include "document/table/xqTableModel.h"

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>

// ---- One field's number in place ----------------------------------------
// The sum's reading of one field's number in place: the usual form (an
// optional minus, digits, at most one "." and one ",") a byte at a time or,
// for up to eight bytes, from one machine word; what the reading adds into
// (Total). Anything else goes to readSumNumber. Its pieces are inlined
// into the loops that read runs.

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

// ---- The sum's view of 64 bytes -------------------------------------------
// The sum's view of 64 bytes: which are breaks (the separator, CR, LF),
// quotes, digits, and bytes that make a field no number, from the byte
// classification (xqByteClass.h) in the form the loop around it is built
// for.

namespace
{
// Bytes that make a field no number: those above "9" but "e" and "E", and
// a sign right after a digit (readSumNumber takes a sign first or after the
// exponent's letter only).
xqAlwaysInline uint64_t textsOf(const xqByteMasks& m)
{
    return (m.textsOrBreaks | (m.signs & (m.digits << 1))) & ~m.breaks;
}

#if defined(xqHasWideForm)

// The constants of the wide reading of short numbers, read from memory as
// the look's are (xqBytes::WideConstants).
struct ShortNumberConstants
{
    ShortNumberConstants()
    {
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

    // How the digits of a short field go into the low eight bytes of a
    // vector, by its length and its mark: the most significant first,
    // leading zeros before it, the mark left out. And the weights that then
    // put each two, four and eight digits together.
    uint64_t orders[9][noMark + 1] = {};
    alignas(16) int8_t pairs[16];
    alignas(16) int16_t fours[8];
    alignas(16) int16_t eights[8];
};
const ShortNumberConstants shortNumberConstants;
#endif
}  // namespace

// ---- Runs of the file's lines -------------------------------------------
// The sum's reading of a run of the file's lines: the fields of 64 bytes
// at a time found from their masks (above), a quick loop for runs of
// short numbers and text, and RunNumbers for everything else, quoted fields
// included.

namespace
{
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

#if defined(xqHasWideForm)
// The same number as plainDigits, put together in a vector.
xqWide inline uint32_t wideDigits(const char* p, ptrdiff_t length, int mark)
{
    const auto constant = [](const void* at) { return _mm_load_si128(static_cast<const __m128i*>(at)); };
    __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
    const uint64_t* order = &shortNumberConstants.orders[length][mark];
    v = _mm_shuffle_epi8(v, _mm_loadl_epi64(reinterpret_cast<const __m128i*>(order)));
    v = _mm_and_si128(v, constant(xqBytes::wideConstants.lowFour));
    v = _mm_maddubs_epi16(v, constant(shortNumberConstants.pairs));
    v = _mm_madd_epi16(v, constant(shortNumberConstants.fours));
    v = _mm_packus_epi32(v, v);
    v = _mm_madd_epi16(v, constant(shortNumberConstants.eights));
    return static_cast<uint32_t>(_mm_cvtsi128_si32(v));
}
#endif

// The same number, in the form built for the processor.
template <bool wide>
xqAlwaysInline uint32_t shortDigits(const char* p, ptrdiff_t length, int mark)
{
#if defined(xqHasWideForm)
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
xqAlwaysInline bool quotedFieldsIn(const char* p, const xqByteMasks& bytes, const char* fieldStart, char sep,
                                   uint64_t& inside)
{
    const uint64_t quotes = bytes.quotes;
    const uint64_t opens = quotes & ((bytes.breaks << 1) | (fieldStart == p));
    const uint64_t closes = quotes & (bytes.breaks >> 1);
    // From each opening quote up to its closing one.
    inside = xqWithinQuotes(quotes);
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
struct QuickState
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
// field that is otherwise, `state.done` telling which ends of that block it
// read. Its state lives in registers: this loop makes no call.
template <class Sink, bool wide>
xqAlwaysInline void quickBlocks(QuickState& state, const char* end, const xqByteKinds& kinds, Sink& sink)
{
    const char* p = state.p;
    const char* fieldStart = state.fieldStart;
    uint64_t lastDigits = state.lastDigits;
    uint64_t done = 0;
    bool textOpen = state.textOpen;
    Sink out = sink;
    for (; roomFor(p, end); p += 64) {
        const xqByteMasks bytes = xqMasks<wide>(p, kinds);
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
        const uint64_t all = breaks & afterField & ~textEndsOf(breaks, textsOf(bytes), open);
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
    state = QuickState{p, fieldStart, lastDigits, done, textOpen};
    sink = out;
}

// The same, built apart, so that its loop has the registers to itself.
template <class Sink>
xqNoInline void quickPlainBlocks(QuickState& state, const char* end, const xqByteKinds& kinds, Sink& sink)
{
    quickBlocks<Sink, false>(state, end, kinds, sink);
}

#if defined(xqHasWideForm)
template <class Sink>
xqWide xqNoInline void quickWideBlocks(QuickState& state, const char* end, const xqByteKinds& kinds, Sink& sink)
{
    quickBlocks<Sink, true>(state, end, kinds, sink);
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
    RunNumbers(const char* end, const xqByteKinds& kinds, int left, int right, Add& add)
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
            const xqByteMasks bytes = look(p);
            uint64_t inside = 0;
            if (everyField && !bytes.quotes) {
                numbersOnly<false>(p, bytes, bytes.breaks, textEndsOf(bytes.breaks, textsOf(bytes), textOpen), done);
                p = blockEnd(p);
            } else if (everyField && quotedFieldsIn(p, bytes, fieldStart, sep, inside)) {
                const uint64_t breaks = bytes.breaks & ~inside;
                numbersOnly<true>(p, bytes, breaks, textEndsOf(breaks, textsOf(bytes), textOpen), done);
                p = blockEnd(p);
            } else {
                p = fieldByField(p, bytes.breaks, bytes.quotes, textEndsOf(bytes.breaks, textsOf(bytes), textOpen));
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
        QuickState state{p, fieldStart, lastDigits, 0, textOpen};
        typename Add::Sink sink = add.sink();
#if defined(xqHasWideForm)
        if constexpr (wide) {
            quickWideBlocks(state, end, kinds, sink);
        } else
#endif
        {
            quickPlainBlocks(state, end, kinds, sink);
        }
        add.take(sink);
        fieldStart = state.fieldStart;
        lastDigits = state.lastDigits;
        textOpen = state.textOpen;
        done = state.done;
        return state.p;
    }

    // The 64 bytes at p, those past the end as zeros.
    xqAlwaysInline xqByteMasks look(const char* p)
    {
        p = xqBlockAt(p, end, tail);
        return xqMasks<wide>(p, kinds);
    }

    bool taken() const { return static_cast<unsigned>(f - left) <= static_cast<unsigned>(right - left); }
    const char* blockEnd(const char* p) const { return end - p > 64 ? p + 64 : end; }

    // The fields that end in the block at p and hold no text byte, which
    // `breaks` end. A short number of the usual kind is read from the
    // digit masks at once.
    // `withQuotes`: the block has quoted fields, each within it
    // (quotedFieldsIn). The ends in `done` are read already.
    template <bool withQuotes>
    xqAlwaysInline void numbersOnly(const char* p, const xqByteMasks& bytes, uint64_t breaks, uint64_t textEnds,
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
    const xqByteKinds& kinds;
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

#if defined(xqHasWideForm)
// The numbers of a run of lines, with the wide look and the bit
// instructions: the whole reading is built for them, not just the look.
template <class Add>
xqWide void readWideRun(const char* start, const char* end, const xqByteKinds& kinds, int left, int right, Add& add)
{
    RunNumbers<Add, true>(end, kinds, left, right, add).read(start);
}
#endif
}  // namespace

// ---- The block's rows ------------------------------------------------------

namespace
{
// Adds the numbers of the block's rows [top, bottom].
template <class Add>
void eachNumber(const xqTableModel& table, const xqBlock& block, int top, int bottom, Add& add)
{
    // A block as wide as the table takes every field of every line.
    const bool everyField = block.left == 0 && block.right == table.cols() - 1;
    const int left = block.left;
    const int right = everyField ? INT_MAX : block.right;
    xqByteKinds kinds(';');
    table.visitBlockRuns(
        top, block.left, bottom, block.right,
        [&add, &kinds, left, right](const char* start, const char* end, char sep) {
            if (sep != kinds.sep)
                kinds = xqByteKinds(sep);
#if defined(xqHasWideForm)
            if (xqBytesForm == xqByteForm::wide)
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

}  // namespace

void xqAddBlockNumbers(const xqTableModel& table, const xqBlock& block, int top, int bottom, xqExactSum& sum)
{
    Total total;
    eachNumber(table, block, top, bottom, total);
    sum.add(total.sum);
}

bool readSumNumberQuick(const char* start, const char* end, xqSumNumber& value)
{
    switch (readPlainNumber(start, end, value)) {
    case Plain::number: return true;
    case Plain::none: return false;
    case Plain::other: break;
    }
    return readSumNumber(start, end, value);
}
