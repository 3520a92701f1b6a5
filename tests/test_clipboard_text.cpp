// The clipboard text of a block, written and read, its placement into a
// table, how a restore record follows rows and columns, and the sums' number
// notation; all on tables in memory.
#include "document/xqEditText.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace
{
wxString u8(const char* text)
{
    return wxString::FromUTF8(text);
}

// A table in memory, given and compared as rows of cells joined by "|".
class MemTable : public xqCellTable
{
public:
    explicit MemTable(std::vector<std::string> rows)
    {
        for (const std::string& row : rows) {
            std::vector<wxString> line;
            size_t p = 0;
            while (true) {
                const size_t bar = row.find('|', p);
                line.push_back(wxString::FromUTF8(row.substr(p, bar - p)));
                if (bar == std::string::npos)
                    break;
                p = bar + 1;
            }
            cells.push_back(line);
        }
    }

    int rowCount() const override { return int(cells.size()); }
    int colCount() const override { return cells.empty() ? 0 : int(cells[0].size()); }
    wxString cell(int row, int col) const override { return cells.at(row).at(col); }
    void setCell(int row, int col, const wxString& text) override
    {
        cells.at(row).at(col) = text;
        ++writes;
    }

    std::vector<std::string> rows() const
    {
        std::vector<std::string> result;
        for (const auto& line : cells) {
            std::string row;
            for (size_t c = 0; c < line.size(); ++c)
                row += (c ? "|" : "") + line[c].utf8_string();
            result.push_back(row);
        }
        return result;
    }

    std::vector<std::vector<wxString>> cells;
    int writes = 0;
};

// A large table that stores only the cells that hold text.
class SparseTable : public xqCellTable
{
public:
    SparseTable(int rows, int cols) : rows(rows), cols(cols) {}
    int rowCount() const override { return rows; }
    int colCount() const override { return cols; }
    wxString cell(int row, int col) const override
    {
        const auto it = cells.find({row, col});
        return it == cells.end() ? wxString() : it->second;
    }
    void setCell(int row, int col, const wxString& text) override
    {
        if (text.empty())
            cells.erase({row, col});
        else
            cells[{row, col}] = text;
    }

    int rows, cols;
    std::map<std::pair<int, int>, wxString> cells;
};

// The text with its control characters made visible.
std::string shown(const wxString& text)
{
    std::string out;
    for (const char ch : text.utf8_string()) {
        if (ch == '\t')
            out += "<T>";
        else if (ch == '\r')
            out += "<CR>";
        else if (ch == '\n')
            out += "<LF>";
        else
            out += ch;
    }
    return out;
}

struct WrittenCase
{
    std::vector<std::string> table;
    xqBlock block;
    const char* text;         // shown()
    std::vector<std::string> afterClear;
    int writes;               // cells the clear wrote
};

TEST(ClipboardText, WrittenFormAndClear)
{
    const WrittenCase cases[] = {
        // 2 x 2 block a b / c d
        {{"a|b|z", "c|d|z", "z|z|z"}, {0, 0, 1, 1}, "a<T>b<CR><LF>c<T>d", {"||z", "||z", "z|z|z"}, 4},
        // one cell
        {{"x|y", "y|y"}, {0, 0, 0, 0}, "x", {"|y", "y|y"}, 1},
        // one empty cell
        {{"|y", "y|y"}, {0, 0, 0, 0}, "", {"|y", "y|y"}, 0},
        // 2 x 3 of empty cells
        {{"|||q", "|||q"}, {0, 0, 1, 2}, "<T><T><CR><LF><T><T>", {"|||q", "|||q"}, 0},
        // only the middle cell of the row holds text
        {{"q|||q", "q||5||q"}, {1, 1, 1, 3}, "<T>5<T>", {"q|||q", "q||||q"}, 1},
        // numbers travel as they stand
        {{"1.234,5"}, {0, 0, 0, 0}, "1.234,5", {""}, 1},
        // an inner block of a table
        {{"a|b|c", "d|e|f", "g|h|i"}, {1, 1, 2, 2}, "e<T>f<CR><LF>h<T>i", {"a|b|c", "d||", "g||"}, 4},
    };
    for (const WrittenCase& c : cases) {
        SCOPED_TRACE(c.text);
        MemTable table(c.table);
        EXPECT_EQ(holdsText(blockCells(table, c.block)), c.writes > 0);
        EXPECT_EQ(shown(blockText(table, c.block, false)), c.text);
        EXPECT_EQ(table.rows(), c.table);
        EXPECT_EQ(table.writes, 0);

        const wxString cleared = blockText(table, c.block, true);
        EXPECT_EQ(shown(cleared), c.text);
        EXPECT_EQ(table.rows(), c.afterClear);
        EXPECT_EQ(table.writes, c.writes);
    }
}

TEST(ClipboardText, CellWithTabIsWrittenVerbatimAndReadAsTwoFields)
{
    MemTable table({"a\tb|c"});
    const wxString text = blockText(table, {0, 0, 0, 1}, false);
    EXPECT_EQ(shown(text), "a<T>b<T>c");
    const auto lines = readClipText(text);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].size(), 3u);
    // Cell by cell, it stays one field.
    EXPECT_EQ(blockCells(table, {0, 0, 0, 1}), (xqClipLines{{"a\tb", "c"}}));
}

struct ReadCase
{
    const char* text;
    std::vector<std::vector<std::string>> lines;
};

TEST(ClipboardText, ReadForm)
{
    const ReadCase cases[] = {
        {"", {}},
        {"a\tb\r\nc", {{"a", "b"}, {"c"}}},
        {"a\tb\nc\n", {{"a", "b"}, {"c"}}},
        {"a\tb\r\nc\r\n", {{"a", "b"}, {"c"}}},
        {"a\t", {{"a"}}},
        {"a\t\t", {{"a", ""}}},
        {"\t", {{""}}},
        {"\ta", {{"", "a"}}},
        {"a\t\tc", {{"a", "", "c"}}},
        {"\n", {{}}},
        {"\r\n\r\n", {{}, {}}},
        {"a\n\nb", {{"a"}, {}, {"b"}}},
        {"x\r\r\n", {{"x\r"}}},       // only the last CR goes
        {"x\ry", {{"x\ry"}}},         // any other CR is content
        {"\xc3\xa4\t\xe2\x82\xac", {{"\xc3\xa4", "\xe2\x82\xac"}}},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(shown(u8(c.text)));
        std::vector<std::vector<std::string>> got;
        for (const xqClipLine& line : readClipText(u8(c.text))) {
            got.emplace_back();
            for (const wxString& field : line)
                got.back().push_back(field.utf8_string());
        }
        EXPECT_EQ(got, c.lines);
    }
}

struct PasteCase
{
    const char* what;
    const char* text;
    int row, col;
    bool restore;
    std::vector<std::string> after;
    int lines;
    const char* undo;  // shown()
};

// The table every paste case starts from: 4 rows, 5 columns.
const std::vector<std::string> start = {"a|b|||", "c||d||", "||||", "|||e|f"};

TEST(ClipboardText, PastePlacement)
{
    const PasteCase cases[] = {
        {"2x2 in the middle", "1\t2\r\n3\t4", 1, 1, false,
         {"a|b|||", "c|1|2||", "|3|4||", "|||e|f"}, 2, "<T>d<LF><T>"},
        {"empty field leaves the cell", "x\t\ty", 0, 0, false,
         {"x|b|y||", "c||d||", "||||", "|||e|f"}, 1, "a<T>b<T>"},
        {"three lines on the last row", "1\n2\n3", 3, 0, false,
         {"a|b|||", "c||d||", "||||", "1|||e|f"}, 1, ""},
        {"five fields two columns from the edge", "1\t2\t3\t4\t5", 3, 3, false,
         {"a|b|||", "c||d||", "||||", "|||1|2"}, 1, "e<T>f"},
        {"trailing CR LF adds no row", "1\r\n", 0, 4, false,
         {"a|b|||1", "c||d||", "||||", "|||e|f"}, 1, ""},
        {"trailing LF adds no row", "1\n2\n", 2, 4, false,
         {"a|b|||", "c||d||", "||||1", "|||e|2"}, 2, "<LF>f"},
        {"trailing TAB adds no field", "1\t\n2\t", 2, 3, false,
         {"a|b|||", "c||d||", "|||1|", "|||2|f"}, 2, "<LF>e"},
        {"empty line is a row with no fields", "1\n\n3", 0, 2, false,
         {"a|b|1||", "c||d||", "||3||", "|||e|f"}, 3, "<LF><LF>"},
        {"anchor below the table", "1", 4, 0, false, start, 0, ""},
        {"anchor right of the table", "1\n2", 0, 5, false, start, 2, "<LF>"},
        {"no current cell", "1", -1, -1, false, start, 0, ""},
        {"restore empties the cells that were empty", "a\tb\t\t\n\tx", 0, 0, true,
         {"a|b|||", "|x|d||", "||||", "|||e|f"}, 2, "a<T>b<T><LF>c<T>"},
    };
    for (const PasteCase& c : cases) {
        SCOPED_TRACE(c.what);
        MemTable table(start);
        const xqPasteResult result = placeLines(table, readClipText(u8(c.text)), c.row, c.col, c.restore);
        EXPECT_EQ(table.rows(), c.after);
        EXPECT_EQ(result.lines, c.lines);
        EXPECT_EQ(shown(result.undo), c.undo);
        EXPECT_EQ(result.changed, table.rows() != start);
    }
}

struct RecordCase
{
    const char* what;
    std::vector<std::string> table;
    const char* text;
    std::vector<std::string> pasted;
    const char* undo;  // shown()
};

TEST(ClipboardText, PasteRecordRestoresTheFormerTexts)
{
    const RecordCase cases[] = {
        {"b over a, c over empty", {"a||q", "r|s|t"}, "b\tc\n\tz", {"b|c|q", "r|z|t"}, "a<T><LF>r<T>s"},
        {"the last line's cell was empty", {"a|q", "|q"}, "b\nc", {"b|q", "c|q"}, "a<LF>"},
        {"one empty cell", {"|q"}, "b", {"b|q"}, ""},
        {"former texts with TAB and LF", {"x\ty|z\nw"}, "1\t2", {"1|2"}, "x<T>y<T>z<LF>w"},
        {"an empty pasted line leaves its row", {"a|b", "keep|b"}, "1\n\n", {"1|b", "keep|b"}, "a<LF>"},
    };
    for (const RecordCase& c : cases) {
        SCOPED_TRACE(c.what);
        MemTable table(c.table);
        const xqPasteResult paste = pasteText(table, u8(c.text), 0, 0);
        EXPECT_EQ(table.rows(), c.pasted);
        EXPECT_EQ(shown(paste.undo), c.undo);
        const xqPasteResult restore = placeLines(table, paste.former, 0, 0, true);
        EXPECT_EQ(table.rows(), c.table);
        EXPECT_TRUE(restore.changed);
    }
    // Writing the record of an untouched block changes nothing.
    MemTable same({"a||q"});
    EXPECT_FALSE(placeLines(same, blockCells(same, {0, 0, 0, 2}), 0, 0, true).changed);
    EXPECT_EQ(same.writes, 0);
}

TEST(ClipboardText, BlocksAndPastesBeyondRow32767)
{
    SparseTable table(40000, 40000);
    table.setCell(33000, 35000, "p");
    table.setCell(33001, 35001, "q");
    const xqBlock block{33000, 35000, 33001, 35001};
    EXPECT_EQ(shown(blockText(table, block, false)), "p<T><CR><LF><T>q");

    const xqPasteResult result = pasteText(table, "p\t\n\tq", 39999, 39999);
    EXPECT_EQ(result.lines, 1);
    EXPECT_EQ(table.cell(39999, 39999), "p");
    EXPECT_EQ(table.cells.size(), 3u);
}

// A block given as rows and columns, both ends included; "cut" when there is
// none.
std::string blockShown(const std::optional<xqBlock>& block)
{
    if (!block)
        return "cut";
    return "rows " + std::to_string(block->top) + "-" + std::to_string(block->bottom) + " cols " +
           std::to_string(block->left) + "-" + std::to_string(block->right);
}

struct FollowCase
{
    bool rows;
    bool insert;
    int at;
    int count;
    const char* block;  // blockShown() afterwards
};

// The block of rows 2 to 4 and columns 3 to 5 as rows or columns go in or out.
TEST(RestoreRecord, FollowsRowsAndColumnsOrIsCut)
{
    const FollowCase cases[] = {
        // Inserted rows: before, at the first row, inside, right after the
        // last row, far after it.
        {true, true, 0, 2, "rows 4-6 cols 3-5"},
        {true, true, 2, 1, "rows 3-5 cols 3-5"},
        {true, true, 3, 1, "cut"},
        {true, true, 4, 5, "cut"},
        {true, true, 5, 1, "rows 2-4 cols 3-5"},
        {true, true, 100, 3, "rows 2-4 cols 3-5"},
        // Deleted rows: ending right above the block, reaching its first row,
        // one inside, the last one, all and more, starting right after it.
        {true, false, 0, 2, "rows 0-2 cols 3-5"},
        {true, false, 1, 1, "rows 1-3 cols 3-5"},
        {true, false, 0, 3, "cut"},
        {true, false, 3, 1, "cut"},
        {true, false, 4, 1, "cut"},
        {true, false, 1, 10, "cut"},
        {true, false, 5, 3, "rows 2-4 cols 3-5"},
        // The same for columns; rows stay as they are.
        {false, true, 0, 1, "rows 2-4 cols 4-6"},
        {false, true, 3, 2, "rows 2-4 cols 5-7"},
        {false, true, 4, 1, "cut"},
        {false, true, 5, 1, "cut"},
        {false, true, 6, 1, "rows 2-4 cols 3-5"},
        {false, false, 0, 3, "rows 2-4 cols 0-2"},
        {false, false, 1, 3, "cut"},
        {false, false, 5, 1, "cut"},
        {false, false, 6, 4, "rows 2-4 cols 3-5"},
    };
    for (const FollowCase& c : cases) {
        SCOPED_TRACE(std::string(c.insert ? "insert " : "delete ") + std::to_string(c.count) +
                     (c.rows ? " rows at " : " columns at ") + std::to_string(c.at));
        EXPECT_EQ(blockShown(followBlock({2, 3, 4, 5}, {c.rows, c.insert, c.at, c.count})), c.block);
    }
    // A block of one cell: rows going in at it push it; columns right of it
    // are after it.
    EXPECT_EQ(blockShown(followBlock({7, 7, 7, 7}, {true, true, 7, 1})), "rows 8-8 cols 7-7");
    EXPECT_EQ(blockShown(followBlock({7, 7, 7, 7}, {false, true, 8, 1})), "rows 7-7 cols 7-7");
    EXPECT_EQ(blockShown(followBlock({7, 7, 7, 7}, {false, false, 7, 1})), "cut");
}

// A paste's record spans the rectangle of its lines, the longest one giving
// its width.
TEST(RestoreRecord, LinesCoverTheRectangleOfTheLongest)
{
    EXPECT_EQ(blockShown(linesBlock({{"a"}, {"b", "c", ""}, {}}, 4, 2)), "rows 4-6 cols 2-4");
    EXPECT_EQ(blockShown(linesBlock({{""}}, 0, 0)), "rows 0-0 cols 0-0");
    // An empty pasted line covers its row but no column: no column change
    // can cut into it.
    const xqBlock none = linesBlock({{}}, 3, 3);
    EXPECT_EQ(blockShown(none), "rows 3-3 cols 3-2");
    EXPECT_EQ(blockShown(followBlock(none, {false, false, 3, 1})), "rows 3-3 cols 3-2");
    EXPECT_EQ(blockShown(followBlock(none, {true, false, 3, 1})), "cut");
}
}  // namespace
