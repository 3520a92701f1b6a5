// Text encodings: bytes read leniently (UTF-8 where valid, each other byte
// as one Windows-1252 character), UTF-16 and UTF-32 with what does not fit
// them.
#include "document/format/xqTextCodec.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
std::string utf8(const wxString& text)
{
    return text.utf8_string();
}

TEST(TextCodec, ReadsUtf8WhereValidAndEachOtherByteAsWindows1252)
{
    const struct
    {
        std::string bytes;
        std::string text;  // UTF-8
    } cases[] = {
        {"", ""},
        {"M\xC3\xBCller", "M\xC3\xBCller"},
        {"M\xFCller", "M\xC3\xBCller"},
        {"\x80 \x84" "a\x93 \x96 \x85", "\xE2\x82\xAC \xE2\x80\x9E" "a\xE2\x80\x9C \xE2\x80\x93 \xE2\x80\xA6"},
        // Bytes that Windows-1252 leaves undefined keep their ISO-8859-1 codes.
        {"\x81\x8D\x8F\x90\x9D", "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D"},
        {"\x9F\xA0\xFF", "\xC5\xB8\xC2\xA0\xC3\xBF"},
        // Sequences that are not UTF-8: overlong, surrogate, beyond U+10FFFF,
        // cut short; each byte reads on its own, the valid one after them as
        // UTF-8.
        {"\xC0\xAF", "\xC3\x80\xC2\xAF"},
        {"\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},
        {"\xF4\x90\x80\x80", "\xC3\xB4\xC2\x90\xE2\x82\xAC\xE2\x82\xAC"},
        {"\xE2\x82", "\xC3\xA2\xE2\x80\x9A"},
        {"\xE2\xE2\x82\xAC", "\xC3\xA2\xE2\x82\xAC"},
        {"\xF0\x9F\x98\x80\xFC", "\xF0\x9F\x98\x80\xC3\xBC"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        const char* const b = c.bytes.data();
        const char* const e = b + c.bytes.size();
        EXPECT_EQ(lenientUtf8(b, e), c.text);
        const wxString text = lenientText(b, e);
        EXPECT_EQ(utf8(text), c.text);
        EXPECT_EQ(lenientLength(b, e), text.length());
        for (size_t n = 0; n <= text.length(); ++n)
            EXPECT_EQ(lenientText(b, lenientPrefixEnd(b, e, n)), text.Left(n)) << n;
    }
}

TEST(TextCodec, ByteOrderMarks)
{
    const struct
    {
        std::string bytes;
        xqByteOrderMark mark;
        size_t length;
    } cases[] = {
        {"", xqByteOrderMark::None, 0},
        {"\xEF\xBB", xqByteOrderMark::None, 0},
        {"\xEF\xBB\xBF", xqByteOrderMark::Utf8, 3},
        {"\xFF\xFE", xqByteOrderMark::Utf16LE, 2},
        {"\xFE\xFF" "a", xqByteOrderMark::Utf16BE, 2},
        {std::string("\xFF\xFE\0", 3), xqByteOrderMark::Utf16LE, 2},
        {std::string("\xFF\xFE\0\0", 4), xqByteOrderMark::Utf32LE, 4},
        {std::string("\0\0\xFE\xFF", 4), xqByteOrderMark::Utf32BE, 4},
        {std::string("\0\0\xFE", 3), xqByteOrderMark::None, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        size_t length = 99;
        EXPECT_EQ(byteOrderMark(c.bytes.data(), c.bytes.size(), length), c.mark);
        EXPECT_EQ(length, c.length);
    }
}

}  // namespace
