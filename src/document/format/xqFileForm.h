// A file's form around its fields: the encoding it was read in (and its
// byte-order mark), the line end its records have, whether its records
// quote every field, and a first line that names its separator. A save
// writes the file back in the form it was read in; a new table has the
// form of a file this program makes from nothing.
#pragma once

#include <wx/string.h>

#include <cstddef>
#include <cstdint>
#include <string>

enum class xqEncoding
{
    utf8,
    utf16le,
    utf16be,
    utf32le,
    utf32be,
    cp1252  // no byte sequence of the file was valid multi-byte UTF-8
};

struct xqFileForm
{
    xqEncoding encoding = xqEncoding::utf8;  // what a save writes
    xqEncoding read = xqEncoding::utf8;      // what the file was read in
    bool mark = false;                       // a byte-order mark (UTF-16 and UTF-32 always have one)
    std::string lineEnd = "\r\n";
    bool quoteAll = false;
    // The first line "sep=X" as it stood, its line end included (in UTF-8);
    // empty when the file has none.
    std::string sepLine;
    char sepLineSeparator = 0;
};

// Whether the encoding's bytes are those of the text as the table keeps it
// (UTF-8, or the file's single bytes), so that a record's bytes go out as
// they stand; UTF-16 and UTF-32 are written from UTF-8.
inline bool bytesAsKept(xqEncoding encoding)
{
    return encoding == xqEncoding::utf8 || encoding == xqEncoding::cp1252;
}

// The name of an encoding as the user reads it.
wxString encodingName(xqEncoding encoding);

// The byte-order mark the form writes first; empty for none.
std::string markOf(const xqFileForm& form);

// The separator a first line "sep=X" names, at the start of the text [start,
// end): X one of the seven separators, then a line end or the text's end.
// 0 when the text starts with no such line; `length` gets the line's bytes
// with its line end.
char separatorLine(const char* start, const char* end, size_t& length);

// The separator a file's name gives: TAB for ".tsv" and ".tab", else 0.
char separatorOfName(const wxString& path);

// Whether the bytes hold a valid UTF-8 sequence of more than one byte.
bool holdsUtf8Sequence(const char* start, const char* end);

// The Windows-1252 byte of a character, as the reader's fallback reads it
// back; false when Windows-1252 has none for it.
bool cp1252Byte(uint32_t code, char& byte);

// Appends UTF-8 text in Windows-1252; false at the first character that it
// cannot hold (nothing of that character is appended).
bool appendCp1252(std::string& out, const char* start, const char* end);

// The first character of UTF-8 text that Windows-1252 cannot hold; 0 when it
// holds all of them.
uint32_t beyondCp1252(const char* start, const char* end);

// UTF-8 text turned into UTF-16 or UTF-32, piece by piece: a character cut
// at a piece's end waits for the rest in the next.
class xqUnicodeWriter
{
public:
    explicit xqUnicodeWriter(xqEncoding encoding) : encoding(encoding) {}
    // Appends the encoding of the piece's whole characters to `out`.
    void add(const char* start, const char* end, std::string& out);
    // Appends what is left of a character cut at the last piece's end.
    void finish(std::string& out);

private:
    // Writes the character's units at `out`, which has room for four bytes.
    char* put(uint32_t code, char* out) const;

    xqEncoding encoding;
    std::string carry;  // the start of a character cut at a piece's end
};
