// What the fuzz targets share: a failed check, or a failed assertion of the
// toolkit (an index past a string's end, say), stops the run with a message,
// so that libFuzzer keeps the input as a crash; and the ways the bytes of an
// input become text.
#pragma once

#include <wx/debug.h>
#include <wx/string.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#define FUZZ_CHECK(cond)                                                            \
    do {                                                                            \
        if (!(cond)) {                                                              \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
            std::abort();                                                           \
        }                                                                           \
    } while (0)

inline void fuzzAssertHandler(const wxString& file, int line, const wxString& func, const wxString& cond,
                              const wxString& msg)
{
    std::fprintf(stderr, "%s:%d: %s: assertion %s failed: %s\n", static_cast<const char*>(file.utf8_str()), line,
                 static_cast<const char*>(func.utf8_str()), static_cast<const char*>(cond.utf8_str()),
                 static_cast<const char*>(msg.utf8_str()));
    std::abort();
}

inline const bool fuzzAssertsAbort = (wxSetAssertHandler(fuzzAssertHandler), true);

// Bytes as a user's text: UTF-8 when they are valid UTF-8, otherwise each
// byte is one ISO-8859-1 character, as the file reader falls back to.
inline wxString fuzzText(const char* data, size_t size)
{
    if (size == 0)
        return wxString();
    wxString text = wxString::FromUTF8(data, size);
    if (text.empty())
        text = wxString(data, wxConvISO8859_1, size);
    return text;
}

inline wxString fuzzText(const std::string& bytes)
{
    return fuzzText(bytes.data(), bytes.size());
}

// One of the seven separators the program offers.
inline char fuzzSeparator(unsigned char byte)
{
    static const char seps[] = {';', ',', '\t', ':', '|', ' ', '='};
    return seps[byte % 7];
}

// The format as it is stated, the plainest way, for the targets to hold the
// program's reader and writer against.

// A field that starts at `a` with a double quote, read character by
// character: its text between the quotes, a quote after a quote read as
// one, up to the first quote that no quote follows. It is a quoted field
// when that quote is followed by the separator, CR, LF or the end; then
// `stop` is where it ends, after that quote.
inline bool plainQuoted(const std::string& text, size_t a, char sep, size_t& stop, std::string& inner)
{
    const size_t n = text.size();
    if (a >= n || text[a] != '"')
        return false;
    inner.clear();
    size_t k = a + 1;
    for (; k < n; ++k) {
        if (text[k] != '"') {
            inner += text[k];
            continue;
        }
        if (k + 1 < n && text[k + 1] == '"') {
            inner += '"';
            ++k;
            continue;
        }
        break;
    }
    if (k >= n)
        return false;  // never closed
    const char after = k + 1 < n ? text[k + 1] : sep;
    if (after != sep && after != '\r' && after != '\n')
        return false;
    stop = k + 1;
    return true;
}

// Where the field that starts at `a` ends in a record: after its closing
// quote when it is a quoted field (`quoted`), else at the next separator
// or the end.
inline size_t plainScan(const std::string& record, size_t a, char sep, bool& quoted)
{
    size_t stop = 0;
    std::string inner;
    quoted = plainQuoted(record, a, sep, stop, inner);
    if (quoted)
        return stop;
    const size_t p = record.find(sep, a);
    return p == std::string::npos ? record.size() : p;
}

// The cell text of a field that plainScan delimited.
inline std::string plainCell(const std::string& field, bool quoted)
{
    if (!quoted)
        return field;
    std::string text;
    for (size_t k = 1; k + 1 < field.size(); ++k) {
        text += field[k];
        if (field[k] == '"')
            ++k;
    }
    return text;
}

// A field of a record: its bytes (quotes included) and its cell text.
struct PlainField
{
    std::string raw;
    std::string text;
};

// The text's records, read character by character: a field runs to the
// next separator or line end unless it is a quoted field, which may hold
// both; a record ends at the first line end outside quoted fields (CR LF,
// LF, or a CR that no LF follows), and a line end at the very end starts
// no further record. An empty record has no fields.
inline std::vector<std::vector<PlainField>> plainRecords(const std::string& text, char sep)
{
    std::vector<std::vector<PlainField>> records;
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        std::vector<PlainField> record;
        for (;;) {
            PlainField field;
            size_t stop = 0;
            if (plainQuoted(text, i, sep, stop, field.text)) {
                field.raw = text.substr(i, stop - i);
                i = stop;
            } else {
                while (i < n && text[i] != sep && text[i] != '\r' && text[i] != '\n')
                    field.raw += text[i++];
                field.text = field.raw;
            }
            record.push_back(field);
            if (i < n && text[i] == sep) {
                ++i;
                continue;
            }
            if (i < n)
                i += text[i] == '\r' && i + 1 < n && text[i + 1] == '\n' ? 2 : 1;
            break;
        }
        if (record.size() == 1 && record[0].raw.empty())
            record.clear();
        records.push_back(record);
    }
    return records;
}

// A record's bytes as it stands, without its line end.
inline std::string plainBytes(const std::vector<PlainField>& record, char sep)
{
    std::string bytes;
    for (size_t c = 0; c < record.size(); ++c)
        bytes += (c ? std::string(1, sep) : std::string()) + record[c].raw;
    return bytes;
}

// A cell text as the writer's rule writes it: in quotes, each quote
// doubled, when it holds the separator, a quote, CR or LF.
inline std::string plainForm(const std::string& text, char sep)
{
    if (text.find_first_of(std::string(1, sep) + "\"\r\n") == std::string::npos)
        return text;
    std::string form = "\"";
    for (const char ch : text)
        form += ch == '"' ? std::string("\"\"") : std::string(1, ch);
    return form + "\"";
}

// One written row of UTF-8 cell texts, cell by cell.
inline std::string plainRow(const std::vector<std::string>& cells, char sep)
{
    size_t count = cells.size();
    while (count > 0 && cells[count - 1].empty())
        --count;
    std::string line;
    for (size_t c = 0; c < count; ++c) {
        if (c > 0)
            line += sep;
        line += plainForm(cells[c], sep);
    }
    return line + "\r\n";
}
