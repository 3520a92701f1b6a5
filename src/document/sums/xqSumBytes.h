// The sum's view of 64 bytes: which are breaks (the separator, CR, LF),
// quotes, digits, and bytes that make a field no number, from the byte
// classification (xqByteClass.h) in the form the loop around it is built
// for. Part of xqSums.cpp, which alone includes it.
#pragma once

#include "document/format/xqByteClass.h"
#include "document/sums/xqSumFields.h"

#include <cstdint>
#include <cstring>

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
