// The writer's line building, read back by the reader's scan.
//
// Input: the first byte picks one of the seven separators, the rest is a row
// of cell texts split at the byte 0xFF (UTF-8, or ISO-8859-1 when a cell is
// not valid UTF-8). The written line is cut into lines as the reader cuts a
// file, and its first line into fields. Checked: the line ends with CR LF;
// empty cells after the last non-empty one are not written; every cell up to
// the first that the format cannot carry comes back as it was, in its column;
// and when no cell is such a one, the row comes back with exactly as many
// fields as were written.
#include "document/xqFileDB.h"
#include "fuzzcheck.h"

#include <cstdint>
#include <string>
#include <vector>

namespace
{
// Lines as the reader cuts a file: at CR LF, LF, or a CR no LF follows; a
// line end at the very end starts no further line.
std::vector<wxString> readLines(const wxString& text)
{
    std::vector<wxString> lines;
    wxString line;
    for (size_t i = 0; i < text.length(); ++i) {
        const wxUniChar ch = text[i];
        if (ch == '\r' || ch == '\n') {
            if (ch == '\r' && i + 1 < text.length() && text[i + 1] == '\n')
                ++i;
            lines.push_back(line);
            line.clear();
        } else {
            line << ch;
        }
    }
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

bool holds(const wxString& text, wxUniChar ch)
{
    return text.find(ch) != wxString::npos;
}

// Whether the scan of a field that starts with a quote, has no separator
// and is followed by one, looks for a closing quote beyond the field's end.
bool quoteRunsPast(const wxString& cell)
{
    size_t i = 0;
    for (;;) {
        const size_t q = cell.find('"', i + 1);
        if (q == wxString::npos)
            return true;
        i = q + 1;
        if (i == cell.length() || cell[i] != '"')
            return false;
    }
}

// The cells the format cannot carry back. `c` is the cell's column, `count`
// the number of written cells, `rest` what is written after the cell.
bool cannotComeBack(const wxString& cell, int c, int count, const wxString& rest, wxUniChar sep)
{
    const bool hasSep = holds(cell, sep);
    const bool hasQuote = holds(cell, '"');
    const bool furtherField = c + 1 < count;
    // Holding both the separator and a double quote.
    if (hasSep && hasQuote)
        return true;
    // Holding a line break.
    if (holds(cell, '\r') || holds(cell, '\n'))
        return true;
    // More than two characters between double quotes, with a further field.
    if (!hasSep && cell.length() > 2 && cell[0] == '"' && cell.Last() == '"' && furtherField)
        return true;
    // Not in the writer's own list: a cell that starts with a double quote
    // which no quote in the cell closes (a lone ", or "a), when a further
    // field follows and a double quote comes later in the row. The scan takes
    // that later quote as the closing one and runs on into the fields after
    // the cell. No way of writing such a cell reads back, as the reader
    // knows no escapes.
    if (!hasSep && cell.StartsWith("\"") && furtherField && quoteRunsPast(cell) && holds(rest, '"'))
        return true;
    return false;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const wxUniChar sep = fuzzSeparator(data[0]);
    std::vector<wxString> cells;
    std::string bytes;
    for (size_t i = 1; i <= size && cells.size() < 16; ++i) {
        if (i == size || data[i] == 0xFF) {
            cells.push_back(fuzzText(bytes));
            bytes.clear();
        } else {
            bytes.push_back(static_cast<char>(data[i]));
        }
    }

    int count = static_cast<int>(cells.size());
    while (count > 0 && cells[count - 1].empty())
        --count;

    const wxString written = buildLine(cells, sep);
    FUZZ_CHECK(written.EndsWith("\r\n"));
    const std::vector<wxString> lines = readLines(written);
    FUZZ_CHECK(!lines.empty());
    const std::vector<xqField> fields = lines.empty() ? std::vector<xqField>() : splitLine(lines[0], sep);

    size_t at = 0;  // where the cell's field starts in the written line
    for (int c = 0; c < count; ++c) {
        const wxString& cell = cells[c];
        const bool quoted = holds(cell, sep);
        const size_t width = cell.length() + (quoted ? 2 : 0);
        const wxString rest = written.Mid(at + width);
        if (cannotComeBack(cell, c, count, rest, sep))
            return 0;
        FUZZ_CHECK(c < static_cast<int>(fields.size()));
        FUZZ_CHECK(fields[c].text == cell);
        at += width + 1;
    }
    FUZZ_CHECK(static_cast<int>(fields.size()) == count);
    FUZZ_CHECK(lines.size() == 1);
    return 0;
}
