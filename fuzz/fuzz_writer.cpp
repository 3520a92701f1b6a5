// The program's writer on a table of edited cells, read back by the
// program's reader and by a plain reader of the format.
//
// Input: the first byte picks one of the seven separators, the rest is a
// table of cell texts: the byte 0xFF ends a cell, 0xFE a row (UTF-8, or
// ISO-8859-1 when a cell is not valid UTF-8). The cells are set in a table
// as edits are, each row is written as a save writes it, and the written
// bytes are read as a file. Checked: every line ends with CR LF and a row's
// empty cells after its last non-empty one are not written; the file has
// one record per row; every cell comes back as it was, in its row and
// column, whatever separators, quotes and line breaks it holds, both
// through the program's reader and the plain one (fuzzcheck.h); but for a
// text at the very start that begins with what reads as a byte-order mark,
// which the reader takes for one. tests/e2e/csvquote.sh holds the writer
// against Python's csv module on a random table of its own.
#include "document/format/xqCsvScan.h"
#include "document/table/xqTableModel.h"
#include "fuzzcheck.h"
#include "linetext.h"

#include <cstdint>
#include <string>
#include <vector>

namespace
{
// Whether the text holds what is no character (a surrogate, a code beyond
// U+10FFFF, which the toolkit's UTF-8 decoder lets through): it has no
// UTF-8.
bool noCharacter(const wxString& text)
{
    for (const wxUniChar ch : text)
        if ((ch.GetValue() >= 0xD800 && ch.GetValue() <= 0xDFFF) || ch.GetValue() > 0x10FFFF)
            return true;
    return false;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const char sep = fuzzSeparator(data[0]);
    std::vector<std::vector<wxString>> rows(1);
    std::string piece;
    for (size_t i = 1; i <= size && rows.size() <= 8; ++i) {
        if (i == size || data[i] == 0xFF || data[i] == 0xFE) {
            if (rows.back().size() < 16)
                rows.back().push_back(fuzzText(piece));
            piece.clear();
            if (i < size && data[i] == 0xFE)
                rows.emplace_back();
        } else {
            piece.push_back(static_cast<char>(data[i]));
        }
    }
    if (rows.size() > 8)
        rows.pop_back();

    xqTableModel table(static_cast<int>(rows.size()), 17);
    bool unwritable = false;
    for (size_t r = 0; r < rows.size(); ++r) {
        for (size_t c = 0; c < rows[r].size(); ++c) {
            table.setValue(static_cast<int>(r), static_cast<int>(c), rows[r][c]);
            unwritable = unwritable || noCharacter(rows[r][c]);
        }
    }
    std::string bytes;
    xqLineWriter writer(bytes, sep);
    size_t widest = 0;
    for (size_t r = 0; r < rows.size(); ++r) {
        const size_t before = bytes.size();
        if (!table.writeRow(static_cast<int>(r), writer)) {
            FUZZ_CHECK(unwritable);
            return 0;
        }
        FUZZ_CHECK(bytes.size() >= before + 2 && bytes.compare(bytes.size() - 2, 2, "\r\n") == 0);
        size_t count = rows[r].size();
        while (count > 0 && rows[r][count - 1].empty())
            --count;
        rows[r].resize(count);
        widest = std::max(widest, count);
    }
    FUZZ_CHECK(!unwritable);

    // A first cell that begins with what reads as a byte-order mark loses
    // it, and may leave its record empty.
    const bool mark = !rows[0].empty() && rows[0][0].StartsWith(wxString(wchar_t(0xFEFF)));
    xqLoadedText text = scanBytes(bytes, sep);
    FUZZ_CHECK(text.lineCount() == rows.size());
    FUZZ_CHECK(text.maxFields == widest || mark);
    xqTableModel back(1, 1);
    back.adopt(std::move(text), sep);
    const std::vector<std::vector<PlainField>> plain = plainRecords(bytes, sep);
    FUZZ_CHECK(plain.size() == rows.size());
    for (size_t r = 0; r < rows.size(); ++r) {
        FUZZ_CHECK(plain[r].size() == rows[r].size());
        for (size_t c = 0; c < rows[r].size(); ++c) {
            const wxString& cell = rows[r][c];
            const wxString read = back.value(static_cast<int>(r), static_cast<int>(c));
            FUZZ_CHECK(read == cell || (mark && r == 0 && c == 0 && read == cell.Mid(1)));
            FUZZ_CHECK(plain[r][c].text == cell.utf8_string());
        }
    }
    return 0;
}
