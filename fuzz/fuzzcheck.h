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

// Where the field that starts at `a` (before the line's end) ends, read
// character by character as the format states it: a field runs to the next
// separator, except one that opens with a double quote and has a separator
// somewhere after it. That one is read in quoted stretches: each runs from
// an opening quote to the next quote; right after a closing quote, a
// separator ends the field, a quote opens the next stretch (which again
// counts only with a separator after it), and anything else makes the field
// run to the next separator. A stretch that is never closed ends the field
// at the first separator after its opening quote. `quoted` tells whether
// stretches were read.
inline size_t plainScan(const std::string& line, size_t a, char sep, bool& quoted)
{
    const size_t n = line.size();
    const auto nextSeparator = [&](size_t from) {
        for (size_t k = from; k < n; ++k)
            if (line[k] == sep)
                return k;
        return n;
    };
    quoted = false;
    if (line[a] != '"' || nextSeparator(a) == n)
        return nextSeparator(a);
    quoted = true;
    size_t opened = a;  // the quote that opened the current stretch
    bool inside = true;
    for (size_t k = a + 1; k < n; ++k) {
        const char ch = line[k];
        if (inside) {
            inside = ch != '"';
            continue;
        }
        if (ch == sep)
            return k;
        if (ch != '"')
            return nextSeparator(k);
        if (nextSeparator(k) == n)
            return n;
        opened = k;
        inside = true;
    }
    return inside ? nextSeparator(opened) : n;
}

inline std::string plainCell(const std::string& field, bool quoted)
{
    const size_t k = field.size();
    if (quoted && k > 2 && field[k - 1] == '"')
        return field.substr(1, k - 2);
    return field;
}

// A line's cell texts and the bytes each field takes, quotes included.
inline void plainFields(const std::string& line, char sep, std::vector<std::string>& cells,
                        std::vector<size_t>& lengths)
{
    cells.clear();
    lengths.clear();
    const size_t n = line.size();
    if (n == 0)
        return;
    for (size_t a = 0;;) {
        bool quoted = false;
        const size_t end = a < n ? plainScan(line, a, sep, quoted) : n;
        cells.push_back(end > a ? plainCell(line.substr(a, end - a), quoted) : std::string());
        lengths.push_back(end - a);
        if (end >= n)
            return;
        a = end + 1;
    }
}

// Lines end at CR LF, LF, or a CR no LF follows; a line end at the very end
// starts no further line.
inline std::vector<std::string> plainLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::string line;
    for (size_t i = 0; i < text.size(); ++i) {
        const char ch = text[i];
        if (ch == '\r' || ch == '\n') {
            if (ch == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            lines.push_back(line);
            line.clear();
        } else {
            line += ch;
        }
    }
    if (!line.empty())
        lines.push_back(line);
    return lines;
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
        if (cells[c].find(sep) != std::string::npos)
            line += '"' + cells[c] + '"';
        else
            line += cells[c];
    }
    return line + "\r\n";
}
