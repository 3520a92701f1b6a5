// Text encodings, once: byte-order marks, UTF-16 and UTF-32 turned into
// UTF-8, the checks and building of UTF-8, and the single-byte fallback that
// reads the bytes which are not UTF-8. Files and clipboard text both go
// through here, so that the same bytes always read as the same text.
#pragma once

#include <wx/string.h>

#include <cstddef>
#include <cstdint>
#include <string>

enum class xqByteOrderMark { None, Utf8, Utf16LE, Utf16BE, Utf32LE, Utf32BE };

// The mark at the start of the bytes; `length` gets its bytes (0 for none).
xqByteOrderMark byteOrderMark(const char* data, size_t size, size_t& length);

// Text in UTF-16 or UTF-32 (without its mark), as UTF-8 appended to `out`.
// What is no character there (a lone surrogate, a code beyond U+10FFFF, the
// bytes of a last unit cut short) is read byte by byte in the fallback, so
// that no byte is lost.
void appendUnicodeAsUtf8(std::string& out, const char* data, size_t size, xqByteOrderMark mark);

// The character a byte stands for where it is not part of valid UTF-8.
uint32_t fallbackChar(unsigned char byte);

// The two halves of a UTF-16 surrogate pair.
inline bool isHighSurrogate(uint32_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

inline bool isLowSurrogate(uint32_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// The code of a UTF-16 surrogate pair.
inline uint32_t surrogatePair(uint32_t high, uint32_t low)
{
    return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
}

// Characters of valid UTF-8 text: the bytes that start a character.
size_t utf8Length(const char* start, const char* end);

// Writes the UTF-8 of a character code (at most U+10FFFF) at `out`, which
// has room for four bytes, and returns the end of what it wrote. The code of
// a lone surrogate gets its three bytes like any other.
inline char* putUtf8(char* out, uint32_t code)
{
    if (code < 0x80) {
        *out++ = static_cast<char>(code);
        return out;
    }
    if (code < 0x800) {
        *out++ = static_cast<char>(0xC0 | (code >> 6));
    } else {
        if (code < 0x10000) {
            *out++ = static_cast<char>(0xE0 | (code >> 12));
        } else {
            *out++ = static_cast<char>(0xF0 | (code >> 18));
            *out++ = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        }
        *out++ = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    }
    *out++ = static_cast<char>(0x80 | (code & 0x3F));
    return out;
}

// Appends the UTF-8 of a character code (at most U+10FFFF, no surrogate).
inline void appendUtf8(std::string& out, uint32_t code)
{
    char bytes[4];
    out.append(bytes, putUtf8(bytes, code));
}

// The code of the wide character at `p` (before `end`), moving `p` past it:
// where wide characters are 16 bits, a surrogate pair is one character, a
// lone surrogate its own code.
inline uint32_t takeWideChar(const wxStringCharType*& p, const wxStringCharType* end)
{
    uint32_t code = static_cast<uint32_t>(*p++);
    if (sizeof(wxStringCharType) == 2 && isHighSurrogate(code) && p < end && isLowSurrogate(static_cast<uint32_t>(*p)))
        code = surrogatePair(code, static_cast<uint32_t>(*p++));
    return code;
}

// The UTF-8 of a text into `out`; false when the text holds what is no
// character (a lone surrogate).
bool utf8Of(const wxString& text, std::string& out);

// Whether the bytes are valid UTF-8.
bool validUtf8(const char* start, const char* end);
// Checks the UTF-8 of the characters that start in [start, limit), reading
// up to `end` for the last of them. Returns where the check stopped (the
// start of the first character at or past `limit`), or null when the bytes
// are not valid UTF-8.
const char* validUtf8Until(const char* start, const char* limit, const char* end);

// Bytes read leniently: each valid UTF-8 sequence as its character, each
// other byte as one character of the fallback. A stray byte changes nothing
// but itself.

// Appends the text of the bytes, in UTF-8, to `out`.
void appendLenientUtf8(std::string& out, const char* start, const char* end);
// The same as a new string: for text from outside (the clipboard).
std::string lenientUtf8(const char* start, const char* end);
// The text of the bytes.
wxString lenientText(const char* start, const char* end);
// Characters of the text of the bytes.
size_t lenientLength(const char* start, const char* end);
// Where the first `count` characters of the bytes' text end.
const char* lenientPrefixEnd(const char* start, const char* end, size_t count);
// Whether bytes of a text read leniently (`mixed`: not all of it UTF-8) go
// out as they are: UTF-8 does, while bytes of the single-byte fallback go as
// the UTF-8 of the text they show.
inline bool bytesGoAsTheyAre(bool mixed, const char* begin, const char* end)
{
    return !mixed || validUtf8(begin, end);
}
