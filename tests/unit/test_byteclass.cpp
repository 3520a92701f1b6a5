// The byte classification in each of its forms against a byte-by-byte
// reference written from what each mask means.
#include "byteforms.h"

#include "document/format/xqByteClass.h"

#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>

// The form's name where a failure shows the parameter.
void PrintTo(xqByteForm form, std::ostream* out)
{
    *out << xqByteFormName(form);
}

namespace
{
// The reference: each byte on its own.
xqByteMasks referenceMasks(const unsigned char* p, size_t count, char sep)
{
    xqByteMasks m;
    for (size_t i = 0; i < count; ++i) {
        const unsigned char c = p[i];
        const uint64_t bit = uint64_t(1) << i;
        const bool lineEnd = c == '\r' || c == '\n';
        const bool brk = lineEnd || c == static_cast<unsigned char>(sep);
        m.breaks |= brk ? bit : 0;
        m.lineEnds |= lineEnd ? bit : 0;
        m.quotes |= c == '"' ? bit : 0;
        m.digits |= c >= '0' && c <= '9' ? bit : 0;
        m.signs |= c == '+' || c == '-' ? bit : 0;
        m.textsOrBreaks |= brk || (c >= ':' && c != 'E' && c != 'e') ? bit : 0;
        m.high |= c >= 0x80 ? bit : 0;
        m.conts |= c >= 0x80 && c < 0xC0 ? bit : 0;
    }
    return m;
}

void expectSame(const xqByteMasks& got, const xqByteMasks& want)
{
    EXPECT_EQ(got.breaks, want.breaks);
    EXPECT_EQ(got.lineEnds, want.lineEnds);
    EXPECT_EQ(got.quotes, want.quotes);
    EXPECT_EQ(got.digits, want.digits);
    EXPECT_EQ(got.signs, want.signs);
    EXPECT_EQ(got.textsOrBreaks, want.textsOrBreaks);
    EXPECT_EQ(got.high, want.high);
    EXPECT_EQ(got.conts, want.conts);
}

// The form's masks of the block at p.
xqByteMasks masksIn(xqByteForm form, const char* p, const xqByteKinds& kinds)
{
#if defined(xqHasWideForm)
    if (form == xqByteForm::wide)
        return xqWideMasks(p, kinds);
#endif
    return xqPlainMasks(p, kinds);
}

class ByteClass : public ::testing::TestWithParam<xqByteForm>
{
};

TEST_P(ByteClass, EveryByteAtEveryPlaceWithEachSeparator)
{
    if (GetParam() == xqByteForm::wide && !xqWideFormRuns())
        GTEST_SKIP() << "this processor has no AVX2, BMI and LZCNT";
    std::mt19937 random(7);
    // Every byte value at every place among random bytes, and blocks
    // drawn from the bytes that matter.
    const std::string usual = "\"\r\n;,\t |:=+-09.eEaz\x80\xBF\xC0\xC3\xFF";
    for (const char sep : {';', ',', '\t', ' ', '|', ':', '='}) {
        SCOPED_TRACE(std::string("separator ") + std::to_string(int(sep)));
        xqByteKinds kinds(sep);
        for (int round = 0; round < 2000; ++round) {
            unsigned char block[64];
            for (unsigned char& c : block)
                c = round % 2 ? static_cast<unsigned char>(usual[random() % usual.size()])
                              : static_cast<unsigned char>(random());
            block[(round / 7) % 64] = static_cast<unsigned char>(round);
            const char* p = reinterpret_cast<const char*>(block);
            const xqByteMasks want = referenceMasks(block, 64, sep);
            expectSame(masksIn(GetParam(), p, kinds), want);
            // A short last block: the bytes past the end count as none.
            const size_t count = static_cast<size_t>(round % 64);
            char tail[64];
            expectSame(masksIn(GetParam(), xqBlockAt(p, p + count, tail), kinds), referenceMasks(block, count, sep));
            if (HasFailure())
                return;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, ByteClass, ::testing::Values(xqByteForm::plain, xqByteForm::wide),
                         [](const auto& info) { return std::string(xqByteFormName(info.param)); });
}  // namespace
