// Clipboard text as copy writes it, clear empties it and paste reads and
// places it: the program's own calls on its table model in memory.
//
// Input: four header bytes (rows, columns, anchor row, anchor column; the
// columns byte's high bit: blocks are laid over the table as one layer, not
// written cell by cell), then segments split at the byte 0xFF: the first is
// the pasted text, the others fill the table's cells row by row. Checked:
// - the read form against a reading done another way: lines at LF, one CR
//   dropped at a line's end, fields at TAB, a TAB at a line's end adding no
//   field, an LF at the end adding no line, and quoted fields as in a file;
// - a paste at the cursor (a cell of the table) writes exactly the non-empty
//   fields that fall inside the table and nothing else, and says whether a
//   cell changed;
// - restoring its record gives back the table as it was, always;
// - a block's text as copy writes it (quoting the cells that need it) reads
//   back to the same cells, always;
// - a clear empties the block and nothing else, says whether it held text,
//   and its record gives the block back.
#include "document/table/xqBlockText.h"
#include "document/table/xqTableModel.h"
#include "document/format/xqTextCodec.h"
#include "fuzzcheck.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace
{
// Texts in UTF-8, line by line or row by row.
using Lines = std::vector<std::vector<std::string>>;

Lines cellsOf(xqTableModel& table)
{
    Lines cells(static_cast<size_t>(table.rows()));
    for (int r = 0; r < table.rows(); ++r)
        for (int c = 0; c < table.cols(); ++c)
            cells[static_cast<size_t>(r)].push_back(table.value(r, c).utf8_string());
    return cells;
}

Lines linesOf(const xqPasteBlock& block)
{
    Lines lines;
    for (size_t line = 0; line < block.lines(); ++line) {
        lines.emplace_back();
        for (size_t f = 0; f < block.fields(line); ++f) {
            const char* start = nullptr;
            const char* end = nullptr;
            block.field(line, f, start, end);
            lines.back().emplace_back(start, end);
        }
    }
    return lines;
}

// Whether clipboard text has a line end at `i`: LF, CR LF, a CR at the
// very end, or the end.
bool lineEndAt(const std::string& all, size_t i)
{
    return i >= all.size() || all[i] == '\n' || (all[i] == '\r' && (i + 1 == all.size() || all[i + 1] == '\n'));
}

// The read form, done another way: character by character, a field that
// opens with a quote read as quoted until that proves wrong, then again as
// plain text.
Lines referenceRead(const std::string& all)
{
    Lines lines;
    size_t i = 0;
    while (i < all.size()) {
        std::vector<std::string> fields;
        while (!lineEndAt(all, i)) {
            std::string field;
            size_t next = std::string::npos;
            if (all[i] == '"') {
                for (size_t j = i + 1; j < all.size(); ++j) {
                    if (all[j] != '"') {
                        field += all[j];
                    } else if (j + 1 < all.size() && all[j + 1] == '"') {
                        field += '"';
                        ++j;
                    } else {
                        if (lineEndAt(all, j + 1) || all[j + 1] == '\t')
                            next = j + 1;
                        break;
                    }
                }
            }
            if (next == std::string::npos) {
                field.clear();
                next = i;
                while (next < all.size() && all[next] != '\t' && all[next] != '\n')
                    field += all[next++];
                if ((next == all.size() || all[next] == '\n') && !field.empty() && field.back() == '\r') {
                    field.pop_back();
                    --next;
                }
            }
            fields.push_back(field);
            i = next;
            if (i < all.size() && all[i] == '\t')
                ++i;
        }
        lines.push_back(fields);
        i += i < all.size() && all[i] == '\r' ? 2 : 1;
    }
    return lines;
}

// A cell as the clipboard's text form writes it: in quotes, each quote
// doubled, when it holds a TAB, CR or LF or begins with a quote.
std::string clipField(const std::string& cell)
{
    if (cell.find_first_of("\t\r\n") == std::string::npos && (cell.empty() || cell[0] != '"'))
        return cell;
    std::string quoted = "\"";
    for (const char ch : cell) {
        quoted += ch;
        if (ch == '"')
            quoted += '"';
    }
    return quoted + '"';
}

// What the read form makes of a block of plain cells written as text: a
// line's last field goes when it is empty, and a last line whose text is
// empty goes altogether.
Lines readBack(const Lines& cells)
{
    Lines lines = cells;
    if (!lines.empty() && lines.back().size() <= 1 && (lines.back().empty() || lines.back()[0].empty()))
        lines.pop_back();
    for (auto& line : lines)
        if (!line.empty() && line.back().empty())
            line.pop_back();
    return lines;
}

// The block as copy writes it.
std::string joined(const Lines& lines, const std::string& rowEnd)
{
    std::string text;
    for (size_t r = 0; r < lines.size(); ++r) {
        if (r > 0)
            text += rowEnd;
        for (size_t c = 0; c < lines[r].size(); ++c) {
            if (c > 0)
                text += '\t';
            text += clipField(lines[r][c]);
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

// The cells of the block from (row, col) to the table's corner.
Lines blockOf(const Lines& cells, size_t row, size_t col)
{
    Lines block;
    for (size_t r = row; r < cells.size(); ++r)
        block.emplace_back(cells[r].begin() + static_cast<long>(col), cells[r].end());
    return block;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    const int rows = 1 + data[0] % 6;
    const int cols = 1 + (data[1] & 0x7F) % 6;
    const size_t layerFrom = data[1] & 0x80 ? 1 : SIZE_MAX;
    // The cursor: a cell of the table.
    const int row = data[2] % rows;
    const int col = data[3] % cols;
    const std::vector<std::string> parts = segments(data + 4, size - 4);

    xqTableModel table(rows, cols);
    table.layerFrom = layerFrom;
    // Texts as the program takes them from outside: bytes that are no UTF-8
    // read one by one as the fallback's characters, so that no text holds
    // a lone surrogate (wx's own UTF-8 reading lets one through, which no
    // clipboard or keyboard gives a cell, and which a copy refuses whole).
    const auto text = [](const std::string& bytes) { return lenientText(bytes.data(), bytes.data() + bytes.size()); };
    for (size_t i = 1; i < parts.size() && i <= static_cast<size_t>(rows * cols); ++i)
        table.setValue(static_cast<int>((i - 1) / cols), static_cast<int>((i - 1) % cols), text(parts[i]));
    const Lines before = cellsOf(table);
    const wxString pastedText = text(parts[0]);
    const std::string utf8 = pastedText.utf8_string();

    // The read form, whole and as the table's edges cut it.
    const Lines all = linesOf(readPasteBlock(pastedText, SIZE_MAX, SIZE_MAX));
    FUZZ_CHECK(all == referenceRead(utf8));
    xqPasteBlock block = readPasteBlock(pastedText, static_cast<size_t>(rows - row), static_cast<size_t>(cols - col));
    const Lines lines = linesOf(block);
    FUZZ_CHECK(lines.size() == std::min(all.size(), static_cast<size_t>(rows - row)));
    for (size_t i = 0; i < lines.size(); ++i) {
        const size_t fields = std::min(all[i].size(), static_cast<size_t>(cols - col));
        FUZZ_CHECK(lines[i] == std::vector<std::string>(all[i].begin(), all[i].begin() + static_cast<long>(fields)));
    }

    // The paste writes the non-empty fields and nothing else.
    Lines expect = before;
    for (size_t i = 0; i < lines.size(); ++i)
        for (size_t j = 0; j < lines[i].size(); ++j)
            if (!lines[i][j].empty())
                expect[static_cast<size_t>(row) + i][static_cast<size_t>(col) + j] = lines[i][j];
    xqCellRecord record;
    const bool changed = table.pasteBlock(row, col, std::make_shared<const xqPasteBlock>(std::move(block)), record);
    const Lines pasted = cellsOf(table);
    FUZZ_CHECK(pasted == expect);
    FUZZ_CHECK(changed == (expect != before));

    // Its record restores the table exactly.
    FUZZ_CHECK(table.restore(record, row, col) == changed);
    FUZZ_CHECK(cellsOf(table) == before);
    xqPasteBlock again = readPasteBlock(pastedText, static_cast<size_t>(rows - row), static_cast<size_t>(cols - col));
    table.pasteBlock(row, col, std::make_shared<const xqPasteBlock>(std::move(again)), record);
    FUZZ_CHECK(cellsOf(table) == pasted);

    // Copy and clear of the block from the cursor to the table's corner.
    const xqBlock corner{row, col, rows - 1, cols - 1};
    const Lines cells = blockOf(pasted, static_cast<size_t>(row), static_cast<size_t>(col));
    std::string copied;
    FUZZ_CHECK(blockUtf8(table, corner, copied));
    FUZZ_CHECK(cellsOf(table) == pasted);
    FUZZ_CHECK(copied == joined(cells, "\r\n"));
    FUZZ_CHECK(linesOf(readPasteBlock(wxString::FromUTF8(copied), SIZE_MAX, SIZE_MAX)) == readBack(cells));

    bool heldText = false;
    for (const auto& line : cells)
        for (const std::string& cell : line)
            heldText = heldText || !cell.empty();
    const bool held = table.clearBlock(row, col, rows - 1, cols - 1, record);
    FUZZ_CHECK(held == heldText);
    const Lines cleared = cellsOf(table);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            FUZZ_CHECK(cleared[r][c] == (r >= row && c >= col ? std::string() : pasted[r][c]));
    FUZZ_CHECK(table.restore(record, row, col) == held);
    FUZZ_CHECK(cellsOf(table) == pasted);
    return 0;
}
