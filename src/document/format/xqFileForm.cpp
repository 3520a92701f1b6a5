// A file's form: naming its encoding, its separator line and name, and the
// writing of text in Windows-1252, UTF-16 and UTF-32.
#include "document/format/xqFileForm.h"

#include "document/format/xqTextCodec.h"

#include <wx/filename.h>

#include <array>
#include <cstring>

wxString encodingName(xqEncoding encoding)
{
    switch (encoding) {
    case xqEncoding::utf16le: return "UTF-16 LE";
    case xqEncoding::utf16be: return "UTF-16 BE";
    case xqEncoding::utf32le: return "UTF-32 LE";
    case xqEncoding::utf32be: return "UTF-32 BE";
    case xqEncoding::cp1252: return "Windows-1252";
    default: return "UTF-8";
    }
}

std::string markOf(const xqFileForm& form)
{
    switch (form.encoding) {
    case xqEncoding::utf16le: return std::string("\xFF\xFE", 2);
    case xqEncoding::utf16be: return std::string("\xFE\xFF", 2);
    case xqEncoding::utf32le: return std::string("\xFF\xFE\0\0", 4);
    case xqEncoding::utf32be: return std::string("\0\0\xFE\xFF", 4);
    case xqEncoding::utf8: return form.mark ? std::string("\xEF\xBB\xBF") : std::string();
    default: return std::string();
    }
}

char separatorLine(const char* start, const char* end, size_t& length)
{
    length = 0;
    static const char prefix[] = "sep=";
    const size_t n = sizeof prefix - 1;
    if (static_cast<size_t>(end - start) < n + 1 || std::memcmp(start, prefix, n) != 0)
        return 0;
    const char sep = start[n];
    if (!std::strchr(";,\t:| =", sep))
        return 0;
    const char* p = start + n + 1;
    if (p < end && *p != '\r' && *p != '\n')
        return 0;
    if (p < end)
        p += *p == '\r' && p + 1 < end && p[1] == '\n' ? 2 : 1;
    length = static_cast<size_t>(p - start);
    return sep;
}

char separatorOfName(const wxString& path)
{
    const wxString ext = wxFileName(path).GetExt().Lower();
    return ext == "tsv" || ext == "tab" ? '\t' : 0;
}

bool holdsUtf8Sequence(const char* start, const char* end)
{
    for (const char* p = start; p < end;) {
        // ASCII, eight bytes at a time.
        uint64_t word = 0;
        if (end - p >= 8 && (std::memcpy(&word, p, 8), (word & 0x8080808080808080ull) == 0)) {
            p += 8;
            continue;
        }
        // A sequence starts with a lead byte and a continuation byte; most
        // bytes of Windows-1252 fail at once.
        const unsigned char b = static_cast<unsigned char>(*p);
        if (b >= 0xC2 && b <= 0xF4 && p + 1 < end && (static_cast<unsigned char>(p[1]) & 0xC0) == 0x80 &&
            validUtf8Until(p, p + 1, end))
            return true;
        ++p;
    }
    return false;
}

namespace
{
// The character of the UTF-8 sequence at `p`, moving `p` past it. A byte
// that starts no valid sequence is the fallback's character, as the reader
// reads it.
uint32_t takeUtf8(const char*& p, const char* end)
{
    const unsigned char lead = static_cast<unsigned char>(*p);
    if (lead < 0x80) {
        ++p;
        return lead;
    }
    const char* const next = validUtf8Until(p, p + 1, end);
    if (!next) {
        ++p;
        return fallbackChar(lead);
    }
    const size_t length = static_cast<size_t>(next - p);
    uint32_t code = lead & (length == 2 ? 0x1F : length == 3 ? 0x0F : 0x07);
    for (size_t i = 1; i < length; ++i)
        code = (code << 6) | (static_cast<unsigned char>(p[i]) & 0x3F);
    p = next;
    return code;
}

// The bytes 0x80 to 0xFF and the characters the fallback reads them as.
const std::array<uint32_t, 128>& highChars()
{
    static const std::array<uint32_t, 128> chars = [] {
        std::array<uint32_t, 128> made{};
        for (size_t b = 0; b < made.size(); ++b)
            made[b] = fallbackChar(static_cast<unsigned char>(0x80 + b));
        return made;
    }();
    return chars;
}
}  // namespace

bool cp1252Byte(uint32_t code, char& byte)
{
    if (code < 0x80) {
        byte = static_cast<char>(code);
        return true;
    }
    const std::array<uint32_t, 128>& chars = highChars();
    for (size_t b = 0; b < chars.size(); ++b) {
        if (chars[b] == code) {
            byte = static_cast<char>(0x80 + b);
            return true;
        }
    }
    return false;
}

bool appendCp1252(std::string& out, const char* start, const char* end)
{
    for (const char* p = start; p < end;) {
        char byte = 0;
        if (!cp1252Byte(takeUtf8(p, end), byte))
            return false;
        out += byte;
    }
    return true;
}

uint32_t beyondCp1252(const char* start, const char* end)
{
    for (const char* p = start; p < end;) {
        const uint32_t code = takeUtf8(p, end);
        char byte = 0;
        if (!cp1252Byte(code, byte))
            return code;
    }
    return 0;
}

namespace
{
bool continuation(char byte)
{
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// The bytes of the UTF-8 sequence that a lead byte starts.
size_t sequenceLength(char lead)
{
    const unsigned char b = static_cast<unsigned char>(lead);
    return b >= 0xF0 && b <= 0xF4 ? 4 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xC2 && b <= 0xDF ? 2 : 1;
}
}  // namespace

void xqUnicodeWriter::add(const char* start, const char* end, std::string& out)
{
    if (!carry.empty()) {
        const size_t wanted = sequenceLength(carry[0]);
        while (carry.size() < wanted && start < end && continuation(*start))
            carry += *start++;
        if (carry.size() < wanted && start == end)
            return;  // still cut
        finish(out);
    }
    // A character that the piece's end cuts waits for its rest.
    const char* stop = end;
    size_t back = 0;
    while (stop > start && back < 3 && continuation(stop[-1])) {
        --stop;
        ++back;
    }
    if (stop > start && sequenceLength(stop[-1]) > back + 1)
        --stop;
    else
        stop = end;
    carry.assign(stop, end);
    // At most two bytes of UTF-16 for each byte of UTF-8 (four for a
    // character of four), four of UTF-32: written through a pointer, runs of
    // ASCII eight bytes at a time.
    const bool wide = encoding == xqEncoding::utf32le || encoding == xqEncoding::utf32be;
    const bool big = encoding == xqEncoding::utf16be || encoding == xqEncoding::utf32be;
    const size_t used = out.size();
    out.resize(used + (wide ? 4 : 2) * static_cast<size_t>(stop - start) + 8);
    char* o = &out[used];
    for (const char* p = start; p < stop;) {
        uint64_t word = 0;
        if (!wide && stop - p >= 8 && (std::memcpy(&word, p, 8), (word & 0x8080808080808080ull) == 0)) {
            for (int i = 0; i < 8; ++i) {
                o[big ? 1 : 0] = p[i];
                o[big ? 0 : 1] = 0;
                o += 2;
            }
            p += 8;
            continue;
        }
        o = put(takeUtf8(p, stop), o);
    }
    out.resize(static_cast<size_t>(o - out.data()));
}

void xqUnicodeWriter::finish(std::string& out)
{
    const std::string rest = std::move(carry);
    carry.clear();
    const size_t used = out.size();
    out.resize(used + 4 * rest.size());
    char* o = &out[used];
    const char* const end = rest.data() + rest.size();
    for (const char* p = rest.data(); p < end;)
        o = put(takeUtf8(p, end), o);
    out.resize(static_cast<size_t>(o - out.data()));
}

char* xqUnicodeWriter::put(uint32_t code, char* out) const
{
    const bool big = encoding == xqEncoding::utf16be || encoding == xqEncoding::utf32be;
    const auto unit16 = [&](uint32_t unit) {
        out[big ? 0 : 1] = static_cast<char>(unit >> 8);
        out[big ? 1 : 0] = static_cast<char>(unit & 0xFF);
        out += 2;
    };
    if (encoding == xqEncoding::utf16le || encoding == xqEncoding::utf16be) {
        if (code >= 0x10000) {
            code -= 0x10000;
            unit16(0xD800 + (code >> 10));
            unit16(0xDC00 + (code & 0x3FF));
        } else {
            unit16(code);
        }
        return out;
    }
    for (int i = 0; i < 4; ++i)
        out[big ? 3 - i : i] = static_cast<char>((code >> (8 * i)) & 0xFF);
    return out + 4;
}
