// Clipboard text and paste placement on a small table in memory.
//
// Input: four header bytes (rows, columns, anchor row, anchor column), then
// segments split at the byte 0xFF: the first is the pasted text, the others
// fill the table's cells row by row. Checked:
// - the read form: lines at LF, one CR dropped at a line's end, fields at TAB,
//   a TAB at a line's end adding no field, an LF at the end adding no line;
// - a paste writes exactly the non-empty fields that fall inside the table
//   and nothing else, and records what the written area held;
// - restoring that record gives back the table as it was, always;
// - the record's text, and a block's text as copy writes it, read back to
//   the same cells wherever no cell holds a TAB or LF or ends with a CR.
#include "document/xqEditText.h"
#include "fuzzcheck.h"

#include <cstdint>
#include <string>
#include <vector>

namespace
{
using Cells = std::vector<std::vector<wxString>>;

class MemoryTable : public xqCellTable
{
public:
    MemoryTable(int rows, int cols) : cells(rows, std::vector<wxString>(cols)) {}
    int rowCount() const override { return static_cast<int>(cells.size()); }
    int colCount() const override { return cells.empty() ? 0 : static_cast<int>(cells[0].size()); }
    wxString cell(int row, int col) const override
    {
        FUZZ_CHECK(inside(row, col));
        return cells[row][col];
    }
    void setCell(int row, int col, const wxString& text) override
    {
        FUZZ_CHECK(inside(row, col));
        cells[row][col] = text;
    }
    bool inside(int row, int col) const { return row >= 0 && row < rowCount() && col >= 0 && col < colCount(); }

    Cells cells;
};

// The read form, done another way: split at every LF and every TAB, then
// drop what the form says does not count.
xqClipLines referenceRead(const wxString& text)
{
    const std::wstring all = text.ToStdWstring();
    xqClipLines lines;
    size_t p = 0;
    while (p < all.size()) {
        size_t end = all.find(L'\n', p);
        if (end == std::wstring::npos)
            end = all.size();
        std::wstring line = all.substr(p, end - p);
        if (!line.empty() && line.back() == L'\r')
            line.pop_back();
        xqClipLine fields;
        if (!line.empty()) {
            size_t start = 0;
            for (;;) {
                const size_t tab = line.find(L'\t', start);
                fields.push_back(wxString(line.substr(start, tab == std::wstring::npos ? tab : tab - start)));
                if (tab == std::wstring::npos)
                    break;
                start = tab + 1;
            }
            if (line.back() == L'\t')
                fields.pop_back();
        }
        lines.push_back(fields);
        p = end + 1;
    }
    return lines;
}

// Cells whose text survives the clipboard text form unchanged.
bool plain(const wxString& text)
{
    return text.find('\t') == wxString::npos && text.find('\n') == wxString::npos &&
           (text.empty() || text.Last() != '\r');
}

bool allPlain(const xqClipLines& lines)
{
    for (const xqClipLine& line : lines)
        for (const wxString& field : line)
            if (!plain(field))
                return false;
    return true;
}

// What the read form makes of a block of plain cells written as text: a
// line's last field goes when it is empty, and a last line whose text is
// empty goes altogether.
xqClipLines readBack(const xqClipLines& cells)
{
    xqClipLines lines = cells;
    if (!lines.empty() && lines.back().size() <= 1 && (lines.back().empty() || lines.back()[0].empty()))
        lines.pop_back();
    for (xqClipLine& line : lines)
        if (!line.empty() && line.back().empty())
            line.pop_back();
    return lines;
}

wxString joined(const xqClipLines& lines, const wxString& rowEnd)
{
    wxString text;
    for (size_t r = 0; r < lines.size(); ++r) {
        if (r > 0)
            text << rowEnd;
        for (size_t c = 0; c < lines[r].size(); ++c) {
            if (c > 0)
                text << '\t';
            text << lines[r][c];
        }
    }
    return text;
}

std::vector<std::string> segments(const uint8_t* data, size_t size)
{
    std::vector<std::string> parts(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0xFF)
            parts.emplace_back();
        else
            parts.back().push_back(static_cast<char>(data[i]));
    }
    return parts;
}

void checkRead(const wxString& text, const xqClipLines& lines)
{
    FUZZ_CHECK(lines == referenceRead(text));
    for (const xqClipLine& line : lines)
        for (const wxString& field : line)
            FUZZ_CHECK(field.find('\t') == wxString::npos && field.find('\n') == wxString::npos);
}

void checkPaste(const Cells& before, const MemoryTable& after, const xqClipLines& lines,
                const xqPasteResult& result, int row, int col)
{
    const int rows = static_cast<int>(before.size());
    const int cols = static_cast<int>(before[0].size());
    int expectLines = 0;
    if (row >= 0 && col >= 0 && row < rows)
        expectLines = std::min(static_cast<int>(lines.size()), rows - row);
    FUZZ_CHECK(result.lines == expectLines);
    FUZZ_CHECK(static_cast<int>(result.former.size()) == expectLines);

    Cells expect = before;
    for (int i = 0; i < expectLines; ++i) {
        const xqClipLine& line = lines[i];
        const int fields = std::max(0, std::min(static_cast<int>(line.size()), cols - col));
        FUZZ_CHECK(static_cast<int>(result.former[i].size()) == fields);
        for (int j = 0; j < fields; ++j) {
            FUZZ_CHECK(result.former[i][j] == before[row + i][col + j]);
            if (!line[j].empty())
                expect[row + i][col + j] = line[j];
        }
    }
    FUZZ_CHECK(after.cells == expect);
    FUZZ_CHECK(result.changed == (expect != before));
    FUZZ_CHECK(result.undo == joined(result.former, "\n"));
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    const int rows = 1 + data[0] % 6;
    const int cols = 1 + data[1] % 6;
    // Anchors from -8 to 8: before, inside and past the table.
    const int row = static_cast<int8_t>(data[2]) % 9;
    const int col = static_cast<int8_t>(data[3]) % 9;
    const std::vector<std::string> parts = segments(data + 4, size - 4);

    MemoryTable table(rows, cols);
    for (size_t i = 1; i < parts.size() && i <= static_cast<size_t>(rows * cols); ++i)
        table.cells[(i - 1) / cols][(i - 1) % cols] = fuzzText(parts[i]);
    const Cells before = table.cells;
    const wxString text = fuzzText(parts[0]);

    const xqClipLines lines = readClipText(text);
    checkRead(text, lines);

    const xqPasteResult result = pasteText(table, text, row, col);
    checkPaste(before, table, lines, result, row, col);
    const Cells pasted = table.cells;

    // The record restores the table exactly.
    MemoryTable restored = table;
    placeLines(restored, result.former, row, col, true);
    FUZZ_CHECK(restored.cells == before);

    // The record as text, pasted back the paste's way, returns every cell
    // that held text to that text.
    if (allPlain(result.former)) {
        FUZZ_CHECK(readClipText(result.undo) == readBack(result.former));
        MemoryTable back = table;
        placeLines(back, readClipText(result.undo), row, col, false);
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c)
                FUZZ_CHECK(back.cells[r][c] == (before[r][c].empty() ? pasted[r][c] : before[r][c]));
    }

    // Copy and clear of the block from the anchor to the table's corner.
    if (row >= 0 && col >= 0 && row < rows && col < cols) {
        const xqBlock block{row, col, rows - 1, cols - 1};
        const xqClipLines cells = blockCells(table, block);
        const wxString copied = blockText(table, block, false);
        FUZZ_CHECK(table.cells == pasted);
        FUZZ_CHECK(copied == joined(cells, "\r\n"));
        if (allPlain(cells))
            FUZZ_CHECK(readClipText(copied) == readBack(cells));

        MemoryTable cleared = table;
        FUZZ_CHECK(blockText(cleared, block, true) == copied);
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c)
                FUZZ_CHECK(cleared.cells[r][c] == (r >= row && c >= col ? wxString() : pasted[r][c]));
        placeLines(cleared, cells, row, col, true);
        FUZZ_CHECK(cleared.cells == pasted);
    }
    return 0;
}
