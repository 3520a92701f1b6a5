// The sum's reading of a run of the file's lines: the fields of 64 bytes
// at a time found from their masks (xqSumBytes.h), a quick loop for runs of
// short numbers and text, and RunNumbers for everything else, quoted fields
// included. Part of xqSums.cpp, which alone includes it.
#pragma once

#include "document/format/xqCsvScan.h"
#include "document/sums/xqSumBytes.h"

#include <climits>
#include <cstddef>
#include <cstdint>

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
