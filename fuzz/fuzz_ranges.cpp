// Fuzzes the table's block commands: a random sequence of typing, clear,
// paste, restore and inserting and deleting rows and columns, run on the
// table model (with layers from a random block size on) and on a plain
// reference table of strings that does each step cell by cell. After every
// step both show the same cells; restore, the change flags, copy, sums and
// the written rows agree as well. FUZZ_TRACE=1 in the environment prints
// each step and the reference table before it.
#include "document/format/xqCsvFormat.h"
#include "document/format/xqCsvScan.h"
#include "document/table/xqBlockText.h"
#include "document/table/xqTableModel.h"
#include "document/sums/xqSums.h"
#include "fuzzcheck.h"
#include "linetext.h"
#include "sumcheck.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace
{
using Grid = std::vector<std::vector<std::string>>;

// The input, read a byte at a time; zeros once it is used up.
struct Bytes
{
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    bool done() const { return at >= size; }
    int next() { return at < size ? data[at++] : 0; }
    int below(int n) { return n > 0 ? next() % n : 0; }
};

std::string word(Bytes& in)
{
    static const char* const words[] = {"", "a", "b", "1,5", "2", "\xC3\xA4", "x y", "", "-3", "1.000"};
    return words[in.below(10)];
}

// The reference: a rectangle of strings and a record of the former texts.
// A save keeps the fields of the file's records: while the file's columns
// stand where they were read, a record is written with at least the fields
// it had in the file.
struct Reference
{
    Grid cells;
    std::vector<size_t> recordFields;  // per row: fields of its record, 0 for a new row
    std::vector<int> fileCol;          // per column: its column in the file, -1 for a new one
    size_t fileFields = 0;             // the most fields of a record in the file
    struct Former
    {
        int row, col;
        std::string text;
    };
    bool held = false;
    int top = 0, left = 0, height = 0, width = 0;
    std::vector<Former> former;

    int rows() const { return static_cast<int>(cells.size()); }
    int cols() const { return cells.empty() ? 0 : static_cast<int>(cells[0].size()); }

    bool clear(int t, int l, int b, int r)
    {
        held = true;
        top = t;
        left = l;
        height = b - t + 1;
        width = r - l + 1;
        former.clear();
        bool any = false;
        for (int y = t; y <= b; ++y)
            for (int x = l; x <= r; ++x) {
                former.push_back({y - t, x - l, cells[y][x]});
                any = any || !cells[y][x].empty();
                cells[y][x].clear();
            }
        return any;
    }

    // Lines end at LF, a CR before it goes, fields end at TAB; a TAB at a
    // line's end adds no field, an LF at the text's end no line.
    static Grid read(const std::string& text)
    {
        Grid lines;
        size_t p = 0;
        while (p < text.size()) {
            size_t e = text.find('\n', p);
            if (e == std::string::npos)
                e = text.size();
            std::string line = text.substr(p, e - p);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            std::vector<std::string> fields;
            size_t q = 0;
            while (q < line.size()) {
                size_t t = line.find('\t', q);
                if (t == std::string::npos)
                    t = line.size();
                fields.push_back(line.substr(q, t - q));
                q = t + 1;
            }
            lines.push_back(fields);
            p = e + 1;
        }
        return lines;
    }

    bool paste(int row, int col, const std::string& text)
    {
        held = true;
        top = row;
        left = col;
        height = 0;
        width = 0;
        former.clear();
        bool changed = false;
        const Grid lines = read(text);
        for (size_t i = 0; i < lines.size() && row + static_cast<int>(i) < rows(); ++i) {
            ++height;
            const int y = row + static_cast<int>(i);
            int w = 0;
            for (size_t j = 0; j < lines[i].size() && col + static_cast<int>(j) < cols(); ++j) {
                const int x = col + static_cast<int>(j);
                former.push_back({static_cast<int>(i), static_cast<int>(j), cells[y][x]});
                if (!lines[i][j].empty()) {
                    changed = changed || cells[y][x] != lines[i][j];
                    cells[y][x] = lines[i][j];
                }
                ++w;
            }
            width = std::max(width, w);
        }
        return changed;
    }

    bool restore()
    {
        bool changed = false;
        for (const Former& f : former) {
            std::string& cell = cells[top + f.row][left + f.col];
            changed = changed || cell != f.text;
            cell = f.text;
        }
        held = false;
        former.clear();
        return changed;
    }

    // Rows (or columns) go in or out: the record moves with its block, or
    // is gone when the change cuts into it.
    void follow(bool alongRows, bool insert, int at, int count)
    {
        if (!held)
            return;
        int& first = alongRows ? top : left;
        const int last = first + (alongRows ? height : width) - 1;
        if (insert ? at <= first : at + count <= first) {
            first += insert ? count : -count;
            return;
        }
        if (at > last)
            return;
        held = false;
        former.clear();
    }

    void insertRows(int at, int n)
    {
        cells.insert(cells.begin() + at, n, std::vector<std::string>(cols()));
        recordFields.insert(recordFields.begin() + at, n, 0);
    }
    void deleteRows(int at, int n)
    {
        cells.erase(cells.begin() + at, cells.begin() + at + n);
        recordFields.erase(recordFields.begin() + at, recordFields.begin() + at + n);
    }
    void insertCols(int at, int n)
    {
        for (auto& row : cells)
            row.insert(row.begin() + at, n, std::string());
        fileCol.insert(fileCol.begin() + at, n, -1);
    }
    void deleteCols(int at, int n)
    {
        for (auto& row : cells)
            row.erase(row.begin() + at, row.begin() + at + n);
        fileCol.erase(fileCol.begin() + at, fileCol.begin() + at + n);
    }

    bool fieldsInPlace() const
    {
        if (fileCol.size() < fileFields)
            return false;
        for (size_t c = 0; c < fileFields; ++c)
            if (fileCol[c] != static_cast<int>(c))
                return false;
        return true;
    }

    // Row r as a save writes it.
    std::string written(int r) const
    {
        std::string line;
        xqLineWriter writer(line, ';');
        for (size_t c = 0; c < cells[r].size(); ++c)
            writer.cell(c, cells[r][c].data(), cells[r][c].size());
        if (fieldsInPlace())
            writer.atLeast(recordFields[r]);
        writer.endLine();
        return line;
    }
};

std::string shown(xqTableModel& table, int row, int col)
{
    return table.value(row, col).utf8_string();
}

void compare(xqTableModel& table, const Reference& ref)
{
    FUZZ_CHECK(table.rows() == ref.rows());
    FUZZ_CHECK(table.cols() == ref.cols());
    int used = 0;
    for (int r = 0; r < ref.rows(); ++r)
        for (int c = 0; c < ref.cols(); ++c) {
            FUZZ_CHECK(shown(table, r, c) == ref.cells[r][c]);
            FUZZ_CHECK(table.isEmptyCell(r, c) == ref.cells[r][c].empty());
            if (!ref.cells[r][c].empty())
                used = r + 1;
        }
    FUZZ_CHECK(table.usedRows() == used);
    for (int r = 0; r < used; ++r) {
        std::string line;
        xqLineWriter writer(line, ';');
        FUZZ_CHECK(table.writeRow(r, writer));
        FUZZ_CHECK(line == ref.written(r));
        // A record a save would write as it stands is the row as written,
        // but for its line end, which the save writes itself.
        const char* begin = nullptr;
        const char* end = nullptr;
        bool lineEnd = false;
        if (table.verbatimRows(r, r + 1, ';', begin, end, lineEnd) == 1) {
            std::string record(begin, end);
            const std::string& ending = table.form().lineEnd;
            if (record.size() >= ending.size() && record.compare(record.size() - ending.size(), ending.size(), ending) == 0)
                record.resize(record.size() - ending.size());
            FUZZ_CHECK(record + "\r\n" == line);
        }
    }
}

// Copy and sum of a block, against the reference's cells.
void copyAndSum(xqTableModel& table, const Reference& ref, const xqBlock& block)
{
    std::string copied;
    FUZZ_CHECK(blockUtf8(table, block, copied));
    std::string expected;
    xqExactSum total;
    for (int r = block.top; r <= block.bottom; ++r)
        for (int c = block.left; c <= block.right; ++c) {
            expected += c != block.left ? "\t" : r != block.top ? "\r\n" : "";
            expected += ref.cells[r][c];
            xqSumNumber value;
            if (readSumNumber(wxString::FromUTF8(ref.cells[r][c]), value))
                total.add(value);
        }
    FUZZ_CHECK(copied == expected);
    FUZZ_CHECK(sameTotal(sumTableBlock(table, block), total.total()));
    FUZZ_CHECK(sameTotal(sumTableBlock(table, block, 1), total.total()));
}

xqBlock someBlock(Bytes& in, const Reference& ref)
{
    const int t = in.below(ref.rows()), b = in.below(ref.rows());
    const int l = in.below(ref.cols()), r = in.below(ref.cols());
    return xqBlock{std::min(t, b), std::min(l, r), std::max(t, b), std::max(l, r)};
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Bytes in{data, size};
    // A small file to start from: its lines and fields are the table's text.
    const int lines = in.below(6);
    const int fields = 1 + in.below(4);
    Grid file(static_cast<size_t>(lines), std::vector<std::string>(static_cast<size_t>(fields)));
    std::string bytes;
    std::vector<size_t> recordFields;
    for (auto& line : file) {
        for (auto& cell : line)
            cell = word(in);
        const std::string record = buildLine(line, ';');
        recordFields.push_back(splitLine(record.substr(0, record.size() - 2), ';').size());
        bytes += record;
    }
    xqLoadedText text = scanBytes(std::move(bytes), ';');
    const int startRows = 1 + in.below(5);
    const int startCols = 1 + in.below(4);
    xqTableModel table(startRows, startCols);
    table.adopt(std::move(text), ';');
    table.layerFrom = static_cast<size_t>(in.below(8));

    Reference ref;
    ref.cells.assign(static_cast<size_t>(table.rows()),
                     std::vector<std::string>(static_cast<size_t>(table.cols())));
    ref.recordFields.assign(ref.cells.size(), 0);
    for (size_t r = 0; r < file.size(); ++r) {
        for (size_t c = 0; c < file[r].size(); ++c)
            if (!file[r][c].empty())  // trailing empty fields are no columns
                ref.cells[r][c] = file[r][c];
        ref.recordFields[r] = recordFields[r];
        ref.fileFields = std::max(ref.fileFields, recordFields[r]);
    }
    for (int c = 0; c < ref.cols(); ++c)
        ref.fileCol.push_back(c);
    compare(table, ref);

    xqCellRecord record;
    int anchorRow = 0, anchorCol = 0;
    const auto follow = [&](bool alongRows, bool insert, int at, int count) {
        ref.follow(alongRows, insert, at, count);
        if (record.empty())
            return;
        const xqBlock block{anchorRow, anchorCol, anchorRow + record.rows() - 1, anchorCol + record.cols() - 1};
        const std::optional<xqBlock> moved = followBlock(block, xqLineChange{alongRows, insert, at, count});
        if (!moved) {
            record = xqCellRecord();
            return;
        }
        anchorRow = moved->top;
        anchorCol = moved->left;
    };

    const bool trace = std::getenv("FUZZ_TRACE") != nullptr;
    for (int steps = 0; steps < 40 && !in.done(); ++steps) {
        const int op = in.below(9);
        if (trace) {
            std::fprintf(stderr, "op %d at %zu; table %dx%d layerFrom %zu\n", op, in.at, ref.rows(), ref.cols(), table.layerFrom);
            for (auto& row : ref.cells) {
                for (auto& cell : row)
                    std::fprintf(stderr, "[%s]", cell.c_str());
                std::fprintf(stderr, "\n");
            }
        }
        switch (op) {
        case 0: {  // typing
            const int r = in.below(ref.rows()), c = in.below(ref.cols());
            const std::string typed = word(in);
            table.setValue(r, c, wxString::FromUTF8(typed));
            ref.cells[r][c] = typed;
            break;
        }
        case 1: {
            const xqBlock b = someBlock(in, ref);
            if (trace)
                std::fprintf(stderr, "clear %d %d %d %d\n", b.top, b.left, b.bottom, b.right);
            const bool held = table.clearBlock(b.top, b.left, b.bottom, b.right, record);
            anchorRow = b.top;
            anchorCol = b.left;
            FUZZ_CHECK(held == ref.clear(b.top, b.left, b.bottom, b.right));
            break;
        }
        case 2: {
            const int r = in.below(ref.rows()), c = in.below(ref.cols());
            std::string clip;
            const int n = 1 + in.below(4);
            for (int i = 0; i < n; ++i) {
                const int k = in.below(4);
                for (int j = 0; j < k; ++j)
                    clip += (j ? "\t" : "") + word(in);
                if (in.below(3) == 0)
                    clip += '\t';
                if (i + 1 < n || in.below(2))
                    clip += in.below(2) ? "\r\n" : "\n";
            }
            if (trace)
                std::fprintf(stderr, "paste at %d %d: [%s]\n", r, c, clip.c_str());
            if (clip.empty())
                break;
            const wxString wide = wxString::FromUTF8(clip);
            const bool changed =
                table.pasteBlock(r, c,
                                 std::make_shared<const xqPasteBlock>(readPasteBlock(
                                     wide, static_cast<size_t>(ref.rows() - r), static_cast<size_t>(ref.cols() - c))),
                                 record);
            anchorRow = r;
            anchorCol = c;
            FUZZ_CHECK(changed == ref.paste(r, c, clip));
            break;
        }
        case 3: {
            FUZZ_CHECK(record.empty() == !ref.held);
            if (record.empty())
                break;
            FUZZ_CHECK(anchorRow == ref.top && anchorCol == ref.left);
            const bool changed = table.restore(record, anchorRow, anchorCol);
            FUZZ_CHECK(record.empty());
            FUZZ_CHECK(changed == ref.restore());
            break;
        }
        case 4: {
            const int at = in.below(ref.rows() + 1), n = 1 + in.below(3);
            table.insertRows(static_cast<size_t>(at), static_cast<size_t>(n));
            ref.insertRows(at, n);
            follow(true, true, at, n);
            break;
        }
        case 5: {
            if (ref.rows() <= 1)
                break;
            const int at = in.below(ref.rows());
            const int n = std::min(1 + in.below(3), std::max(1, ref.rows() - at - 1));  // a row stays
            table.deleteRows(static_cast<size_t>(at), static_cast<size_t>(n));
            ref.deleteRows(at, n);
            follow(true, false, at, n);
            break;
        }
        case 6: {
            const int at = in.below(ref.cols() + 1), n = 1 + in.below(2);
            table.insertCols(static_cast<size_t>(at), static_cast<size_t>(n));
            ref.insertCols(at, n);
            follow(false, true, at, n);
            break;
        }
        case 7: {
            if (ref.cols() <= 1)
                break;
            const int at = in.below(ref.cols());
            const int n = std::min(1 + in.below(2), std::max(1, ref.cols() - at - 1));  // a column stays
            table.deleteCols(static_cast<size_t>(at), static_cast<size_t>(n));
            ref.deleteCols(at, n);
            follow(false, false, at, n);
            break;
        }
        default:
            copyAndSum(table, ref, someBlock(in, ref));
            break;
        }
        compare(table, ref);
    }
    return 0;
}
