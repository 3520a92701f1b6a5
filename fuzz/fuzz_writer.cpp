// The program's writer on a row of edited cells, read back by the program's
// reader.
//
// Input: the first byte picks one of the seven separators, the rest is a row
// of cell texts split at the byte 0xFF (UTF-8, or ISO-8859-1 when a cell is
// not valid UTF-8). The cells are set in a table as edits are, the row is
// written as a save writes it, and the written bytes are read as a file.
// Checked: the line ends with CR LF; empty cells after the last non-empty
// one are not written; every cell comes back as it was, in its column, save
// for the format's known limits, after which the rest of the row is checked
// where the limit puts it:
// - a cell of more than two characters between double quotes, with no
//   separator and a further field, comes back without its quotes;
// - a cell with a line break comes back as rows: the text after its last
//   break is column 0 of the last of them, and the row goes on from there;
// - a cell with the separator and a double quote comes back split into as
//   many fields as its written form alone reads as, and the row goes on
//   after them.
// A row with none of these comes back with exactly as many fields as were
// written, on one line. Checking stops at a cell whose scan looks for its
// closing quote in the cells after it, and at a first cell that starts with
// what reads as a byte-order mark.
#include "document/xqCsvScan.h"
#include "document/xqTableModel.h"
#include "fuzzcheck.h"
#include "linetext.h"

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

// Reads the bytes as a file with the program's reader.
xqLoadedText scan(const std::string& bytes, char sep)
{
    return scanBytes(bytes, sep);
}

size_t fieldsAlone(const wxString& form, char sep)
{
    return scan(form.utf8_string(), sep).maxFields;
}

// Whether the scan of a cell written as `form`, with a separator after it,
// looks beyond it for a closing quote. From the rule: at a field's start,
// and right after each closing quote, a double quote opens a quoted stretch
// that runs to the next double quote; anything else makes the field run to
// the next separator, where the next field starts (a form with the
// separator in it makes more than one field, and its last may be the one
// that looks further).
bool looksFurther(const wxString& form, wxUniChar sep)
{
    size_t start = 0;
    for (;;) {
        size_t i = start;
        while (i < form.length() && form[i] == '"') {
            const size_t q = form.find('"', i + 1);
            if (q == wxString::npos)
                return true;
            i = q + 1;
        }
        const size_t p = form.find(sep, i);
        if (p == wxString::npos)
            return false;  // the separator after the form ends it
        start = p + 1;
    }
}

// The texts between line ends: CR LF, LF, or a CR that no LF follows.
std::vector<wxString> lines(const wxString& text)
{
    std::vector<wxString> result(1);
    for (size_t i = 0; i < text.length(); ++i) {
        const wxUniChar ch = text[i];
        if (ch == '\r' && i + 1 < text.length() && text[i + 1] == '\n')
            continue;  // the LF ends it
        if (ch == '\r' || ch == '\n')
            result.emplace_back();
        else
            result.back() += ch;
    }
    return result;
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

    xqLoadedText text = scan(bytes, sep);
    const size_t lineCount = text.lineCount();
    const size_t fieldCount = text.maxFields;
    xqTableModel back(1, 1);
    back.adopt(std::move(text), sep);

    int row = 0;              // where the cell's first field came back
    int col = 0;
    bool oneFieldEach = true;  // no cell came back split or as rows
    size_t at = 0;             // where the cell's field starts in the written line
    for (int c = 0; c < count; ++c) {
        const wxString& cell = cells[c];
        const bool quoted = holds(cell, sep);
        const wxString form = quoted ? "\"" + cell + "\"" : cell;
        const wxString rest = written.Mid(at + form.length());
        const bool furtherField = c + 1 < count;
        at += form.length() + 1;

        if (c == 0 && cell.StartsWith(wxString(wchar_t(0xFEFF))))
            return 0;
        // A closing quote found in a later cell makes the fields run together
        // in ways no later cell could be told from.
        if (furtherField && holds(rest, '"') && looksFurther(form, sep))
            return 0;

        const std::vector<wxString> parts = lines(cell);
        if (parts.size() > 1) {
            // Quotes do not reach over line ends: the pieces of such a cell
            // are fields of their own, not followed here.
            if (quoted || holds(cell, '"'))
                return 0;
            FUZZ_CHECK(back.GetValue(row, col) == parts.front());
            row += static_cast<int>(parts.size()) - 1;
            FUZZ_CHECK(back.GetValue(row, 0) == parts.back());
            col = 1;
            oneFieldEach = false;
        } else if (quoted && holds(cell, '"')) {
            col += static_cast<int>(fieldsAlone(form, sep));
            oneFieldEach = false;
        } else if (!quoted && furtherField && cell.length() > 2 && cell[0] == '"' && cell.Last() == '"') {
            FUZZ_CHECK(back.GetValue(row, col) == cell.Mid(1, cell.length() - 2));
            ++col;
        } else {
            FUZZ_CHECK(back.GetValue(row, col) == cell);
            ++col;
        }
    }
    FUZZ_CHECK(lineCount == static_cast<size_t>(row) + 1);
    if (oneFieldEach)
        FUZZ_CHECK(fieldCount == static_cast<size_t>(count));
    return 0;
}
