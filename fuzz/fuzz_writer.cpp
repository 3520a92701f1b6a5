// The program's writer on a row of edited cells, read back by the program's
// reader.
//
// Input: the first byte picks one of the seven separators, the rest is a row
// of cell texts split at the byte 0xFF (UTF-8, or ISO-8859-1 when a cell is
// not valid UTF-8). The cells are set in a table as edits are, the row is
// written as a save writes it, and the written bytes are read as a file.
// Checked: the line ends with CR LF;
// empty cells after the last non-empty one are not written; every cell up to
// the first that the format cannot carry comes back as it was, in its column;
// and when no cell is such a one, the row comes back with exactly as many
// fields as were written.
#include "document/xqCsvScan.h"
#include "document/xqTableModel.h"
#include "fuzzcheck.h"

#include <memory>

#include <cstdint>
#include <string>
#include <vector>

namespace
{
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
    // Starting the file with what reads as a byte-order mark.
    if (c == 0 && cell.StartsWith(wxString(wchar_t(0xFEFF))))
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
    const char sep = fuzzSeparator(data[0]);
    std::vector<wxString> cells;
    std::string piece;
    for (size_t i = 1; i <= size && cells.size() < 16; ++i) {
        if (i == size || data[i] == 0xFF) {
            cells.push_back(fuzzText(piece));
            piece.clear();
        } else {
            piece.push_back(static_cast<char>(data[i]));
        }
    }

    int count = static_cast<int>(cells.size());
    while (count > 0 && cells[count - 1].empty())
        --count;

    xqTableModel table(1, static_cast<int>(cells.size()) + 1);
    for (size_t c = 0; c < cells.size(); ++c)
        table.SetValue(0, static_cast<int>(c), cells[c]);
    std::string bytes;
    xqLineWriter writer(bytes, sep);
    if (!table.writeRow(0, writer)) {
        // Only a text that holds what is no character (a surrogate, a code
        // beyond U+10FFFF, which the toolkit's UTF-8 decoder lets through)
        // has no UTF-8.
        bool noCharacter = false;
        for (const wxString& cell : cells)
            for (const wxUniChar ch : cell)
                noCharacter = noCharacter || (ch.GetValue() >= 0xD800 && ch.GetValue() <= 0xDFFF) ||
                              ch.GetValue() > 0x10FFFF;
        FUZZ_CHECK(noCharacter);
        return 0;
    }
    const wxString written = wxString::FromUTF8(bytes.data(), bytes.size());
    FUZZ_CHECK(written.EndsWith("\r\n"));

    // Read back as a file.
    auto block = std::make_shared<std::string>(bytes);
    xqFileBytes raw;
    raw.data = block->data();
    raw.size = block->size();
    raw.keep = block;
    xqLoadedText text;
    scanText(raw, sep, text, nullptr);
    const size_t lines = text.lineCount();
    const size_t fieldCount = text.maxFields;
    xqTableModel back(1, 1);
    back.adopt(std::move(text), sep);

    size_t at = 0;  // where the cell's field starts in the written line
    for (int c = 0; c < count; ++c) {
        const wxString& cell = cells[c];
        const bool quoted = holds(cell, sep);
        const size_t width = cell.length() + (quoted ? 2 : 0);
        const wxString rest = written.Mid(at + width);
        if (cannotComeBack(cell, c, count, rest, sep))
            return 0;
        FUZZ_CHECK(back.GetValue(0, c) == cell);
        at += width + 1;
    }
    FUZZ_CHECK(fieldCount == static_cast<size_t>(count));
    FUZZ_CHECK(lines == 1);
    return 0;
}
