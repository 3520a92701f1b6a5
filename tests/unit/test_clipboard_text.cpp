// The clipboard text of a block as copy writes it and clear empties it, the
// text that paste reads and places into the table, and how a restore record
// follows rows and columns: the program's own calls, on tables in memory.
#include "document/table/xqBlockText.h"
#include "document/table/xqTableModel.h"
#include "linetext.h"
#include "tablerows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace
{
wxString u8(const char* text)
{
    return wxString::FromUTF8(text);
}

// The two ways a block command writes: cell by cell, and as a layer.
const size_t ways[] = {SIZE_MAX, 1};

std::string wayName(size_t layerFrom)
{
    return layerFrom == 1 ? "as a layer" : "cell by cell";
}

// The text with its control characters made visible.
std::string shown(const std::string& text)
{
    std::string out;
    for (const char ch : text) {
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

// The block's text as copy puts it on the clipboard.
std::string copied(xqTableModel& table, const xqBlock& block)
{
    std::string text;
    EXPECT_TRUE(blockUtf8(table, block, text));
    return text;
}

// Pasted text as the table takes it, line by line (UTF-8).
using Lines = std::vector<std::vector<std::string>>;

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

// Pastes as the paste command does, with the first field at (row, col),
// which lies inside the table: only what lands inside the table is read.
// The number of lines that landed.
size_t paste(xqTableModel& table, const wxString& text, int row, int col, xqCellRecord& record, bool& changed)
{
    xqPasteBlock block = readPasteBlock(text, static_cast<size_t>(table.rows() - row),
                                        static_cast<size_t>(table.cols() - col));
    const size_t lines = block.lines();
    changed = table.pasteBlock(row, col, std::make_shared<const xqPasteBlock>(std::move(block)), record);
    return lines;
}

struct WrittenCase
{
    std::vector<std::string> table;
    xqBlock block;
    const char* text;         // shown()
    std::vector<std::string> afterClear;
};

// Copy writes the block's text; clear empties it, says whether it held
// text, and its record puts every cell back.
TEST(ClipboardText, WrittenFormAndClear)
{
    const WrittenCase cases[] = {
        // 2 x 2 block a b / c d
        {{"a|b|z", "c|d|z", "z|z|z"}, {0, 0, 1, 1}, "a<T>b<CR><LF>c<T>d", {"||z", "||z", "z|z|z"}},
        // one cell
        {{"x|y", "y|y"}, {0, 0, 0, 0}, "x", {"|y", "y|y"}},
        // one empty cell
        {{"|y", "y|y"}, {0, 0, 0, 0}, "", {"|y", "y|y"}},
        // 2 x 3 of empty cells
        {{"|||q", "|||q"}, {0, 0, 1, 2}, "<T><T><CR><LF><T><T>", {"|||q", "|||q"}},
        // only the middle cell of the row holds text
        {{"q||||q", "q||5||q"}, {1, 1, 1, 3}, "<T>5<T>", {"q||||q", "q||||q"}},
        // numbers travel as they stand
        {{"1.234,5"}, {0, 0, 0, 0}, "1.234,5", {""}},
        // an inner block of a table
        {{"a|b|c", "d|e|f", "g|h|i"}, {1, 1, 2, 2}, "e<T>f<CR><LF>h<T>i", {"a|b|c", "d||", "g||"}},
        // umlauts and a sign beyond ASCII
        {{"\xC3\xA4|\xE2\x82\xAC"}, {0, 0, 0, 1}, "\xC3\xA4<T>\xE2\x82\xAC", {"|"}},
    };
    for (const size_t way : ways) {
        for (const WrittenCase& c : cases) {
            SCOPED_TRACE(std::string(c.text) + ", " + wayName(way));
            auto table = tableOf(c.table, way);
            EXPECT_EQ(shown(copied(*table, c.block)), c.text);
            EXPECT_EQ(rowsOf(*table), c.table);

            xqCellRecord record;
            const bool held = table->clearBlock(c.block.top, c.block.left, c.block.bottom, c.block.right, record);
            EXPECT_EQ(held, c.afterClear != c.table);
            EXPECT_EQ(rowsOf(*table), c.afterClear);
            EXPECT_EQ(table->restore(record, c.block.top, c.block.left), held);
            EXPECT_EQ(rowsOf(*table), c.table);
        }
    }
}

// Cells that hold what the clipboard's text form is made of, and others.
std::vector<std::string> awkwardCells()
{
    return {"a\tb",       "Zeile 1\nZeile 2", "x\r\ny",          "x\ry",     "\"Anfang", "Rohr 5\" lang",
            "\"",         "",                 "a;b",             "\"\"",    "end\r",    "\t",
            "\n",         "M\xC3\xBCller \xE2\x82\xAC", std::string(100000, 'w'), "plain", "\"x\"\ty"};
}

// The table the cells give in two rows, the second in the other order: set
// cell by cell, or read from a file of `sep` that the writer made of them.
std::unique_ptr<xqTableModel> awkwardTable(bool fromFile, char sep)
{
    std::vector<std::string> cells = awkwardCells();
    const int cols = static_cast<int>(cells.size());
    std::vector<std::string> reversed(cells.rbegin(), cells.rend());
    auto table = std::make_unique<xqTableModel>(2, cols);
    if (fromFile) {
        table->adopt(scanBytes(buildLine(cells, sep) + buildLine(reversed, sep), sep), sep);
        return table;
    }
    for (int c = 0; c < cols; ++c) {
        table->setValue(0, c, wxString::FromUTF8(cells[static_cast<size_t>(c)]));
        table->setValue(1, c, wxString::FromUTF8(reversed[static_cast<size_t>(c)]));
    }
    return table;
}

// Copy then paste gives back the very cells, whatever they hold and wherever
// the table keeps them: edits, or a file's fields (quoted or not, with
// another separator or TAB).
TEST(ClipboardText, CellsTravelWhole)
{
    const struct
    {
        bool fromFile;
        char sep;
    } sources[] = {{false, ';'}, {true, ';'}, {true, '\t'}, {true, ','}};
    for (const auto& source : sources) {
        SCOPED_TRACE(std::string(source.fromFile ? "file, separator " : "edits") +
                     (source.fromFile ? std::string(1, source.sep) : std::string()));
        auto table = awkwardTable(source.fromFile, source.sep);
        ASSERT_EQ(table->rows(), 2);
        const int cols = static_cast<int>(awkwardCells().size());
        ASSERT_EQ(table->value(0, 0), "a\tb");
        const std::string text = copied(*table, {0, 0, 1, cols - 1});
        for (const size_t way : ways) {
            xqTableModel back(2, cols);
            back.layerFrom = way;
            xqCellRecord record;
            bool changed = false;
            paste(back, wxString::FromUTF8(text), 0, 0, record, changed);
            for (int r = 0; r < 2; ++r)
                for (int c = 0; c < cols; ++c)
                    EXPECT_TRUE(back.value(r, c) == table->value(r, c))
                        << wayName(way) << ", row " << r << ", column " << c << ": "
                        << shown(back.value(r, c).utf8_string().substr(0, 40));
        }
    }
}

// The clipboard's bytes: quotes only for a cell with a TAB, CR or LF or a
// leading quote, each quote in it doubled; every other cell as it stands.
TEST(ClipboardText, QuotesOnlyWhatNeedsThem)
{
    for (const bool fromFile : {false, true}) {
        SCOPED_TRACE(fromFile ? "from a file" : "edits");
        auto table = awkwardTable(fromFile, ';');
        EXPECT_EQ(shown(copied(*table, {0, 0, 0, 9})),
                  "\"a<T>b\"<T>\"Zeile 1<LF>Zeile 2\"<T>\"x<CR><LF>y\"<T>\"x<CR>y\"<T>\"\"\"Anfang\"<T>"
                  "Rohr 5\" lang<T>\"\"\"\"<T><T>a;b<T>\"\"\"\"\"\"");
    }
}

// A copy takes lines of the file that nobody touched straight from their
// bytes: every block of them gives the text the same cells give when they
// are edits, in files with and without quotes, with TABs in fields or as
// the separator, and lines of more and fewer fields than the block.
TEST(ClipboardText, LinesOfTheFileAsTheirCells)
{
    const struct
    {
        char sep;
        const char* bytes;
    } files[] = {
        {';', "a;b;c\r\n;;\r\nd\r\n\r\nee;f;g;h;M\xC3\xBCller\r\n\"q;\"\"r\";s\r\nt;\"u\"v\r\nw;x"},
        {';', "a;b\tc;d\nx\ty;z\n\"q\";r\n1;2;3;4\n"},
        {'\t', "a\tb\tc\n\t\n\"d\te\"\tf\nlast\tone\r\n"},
    };
    for (const auto& file : files) {
        SCOPED_TRACE(shown(file.bytes));
        xqTableModel loaded(1, 1);
        loaded.adopt(scanBytes(file.bytes, file.sep), file.sep);
        xqTableModel edited(loaded.rows(), loaded.cols());
        for (int r = 0; r < loaded.rows(); ++r)
            for (int c = 0; c < loaded.cols(); ++c)
                edited.setValue(r, c, loaded.value(r, c));
        for (int top = 0; top < loaded.rows(); ++top)
            for (int bottom = top; bottom < loaded.rows(); ++bottom)
                for (int left = 0; left < loaded.cols(); ++left)
                    for (int right = left; right < loaded.cols(); ++right) {
                        const xqBlock block{top, left, bottom, right};
                        ASSERT_EQ(shown(copied(loaded, block)), shown(copied(edited, block)))
                            << "rows " << top << "-" << bottom << ", columns " << left << "-" << right;
                    }
    }
    xqTableModel loaded(1, 1);
    loaded.adopt(scanBytes("a;b;c\nd\ne;f;g;h\n", ';'), ';');
    EXPECT_EQ(shown(copied(loaded, {0, 1, 2, 2})), "b<T>c<CR><LF><T><CR><LF>f<T>g");
}

// A line longer than a piece of the text goes out a piece at a time, its
// fields whole, as many as the block has columns.
TEST(ClipboardText, ALongLineGoesInPieces)
{
    std::vector<std::string> fields;
    for (int f = 0; f < 400000; ++f)
        fields.push_back("f" + std::to_string(f));
    std::string line;
    for (const std::string& field : fields)
        line += (line.empty() ? "" : ";") + field;
    xqTableModel loaded(1, 1);
    loaded.adopt(scanBytes(line + "\r\nx\r\n", ';'), ';');
    ASSERT_GT(line.size(), size_t(2) << 20);
    const struct
    {
        int left;
        int right;
    } blocks[] = {{0, loaded.cols() - 1}, {1, 250000}, {399999, 400000}};
    for (const auto& b : blocks) {
        std::string expected;
        for (int c = b.left; c <= b.right; ++c)
            expected += (c > b.left ? "\t" : "") + (c < 400000 ? fields[static_cast<size_t>(c)] : std::string());
        expected +=
            "\r\n" + std::string(b.left == 0 ? "x" : "") + std::string(static_cast<size_t>(b.right - b.left), '\t');
        std::string whole;
        size_t pieces = 0;
        std::string last;
        ASSERT_TRUE(blockUtf8(loaded, {0, b.left, 1, b.right}, last, nullptr, [&](std::string& piece) {
            whole += piece;
            piece.clear();
            ++pieces;
            return true;
        }));
        whole += last;
        EXPECT_GE(pieces, b.right - b.left > 300000 ? 2u : 0u) << b.left;
        EXPECT_TRUE(whole == expected) << b.left << "-" << b.right << ": " << whole.size() << " bytes, not "
                                       << expected.size();
    }
}

struct ReadCase
{
    const char* text;
    Lines lines;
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
        // Quoted fields as spreadsheets and Python's csv write them.
        {"\"Rohr 5\"\" lang\"\tZ\xc3\xbcrich\t\"Zeile 1\nZeile 2\"\r\n\"Er sagt \"\"ja\"\"\"\t\"Tab\tin Zelle\"\t\"\"\"\"",
         {{"Rohr 5\" lang", "Z\xc3\xbcrich", "Zeile 1\nZeile 2"}, {"Er sagt \"ja\"", "Tab\tin Zelle", "\""}}},
        {"\"a\r\nb\"\r\n", {{"a\r\nb"}}},
        {"\"a\"\t\n\"\"", {{"a"}, {""}}},
        {"\"x\"\r", {{"x"}}},
        // Any other quote is text, and never swallows the lines after it.
        {"a\"b\tc", {{"a\"b", "c"}}},
        {"\"abc\nd", {{"\"abc"}, {"d"}}},
        {"\"a\"b\tc", {{"\"a\"b", "c"}}},
        {"\"a\"\rb", {{"\"a\"\rb"}}},
        {"x\t\"y", {{"x", "\"y"}}},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(shown(c.text));
        EXPECT_EQ(linesOf(readPasteBlock(u8(c.text), SIZE_MAX, SIZE_MAX)), c.lines);
    }
}

// Only what lands inside the table is read: the first lines, and of each
// the first fields.
TEST(ClipboardText, ReadStopsAtTheTablesEdges)
{
    const wxString text = "a\tb\tc\r\nd\r\n\r\ne\tf\tg\th";
    EXPECT_EQ(linesOf(readPasteBlock(text, 2, 2)), (Lines{{"a", "b"}, {"d"}}));
    EXPECT_EQ(linesOf(readPasteBlock(text, 4, 1)), (Lines{{"a"}, {"d"}, {}, {"e"}}));
    EXPECT_EQ(linesOf(readPasteBlock(text, 1, 0)), (Lines{{}}));
    EXPECT_EQ(linesOf(readPasteBlock(text, 0, 5)), Lines{});
    // How much the whole text holds, wherever the edges cut it; a quoted
    // field's line breaks and TABs count for none.
    for (const size_t lines : {size_t(0), size_t(2), SIZE_MAX}) {
        xqPasteExtent extent;
        readPasteBlock(text + "\n\"1\t2\n3\"\tq", lines, 1, &extent);
        EXPECT_EQ(extent.lines, 5u);
        EXPECT_EQ(extent.widest, 4u);
    }
}

struct PasteCase
{
    const char* what;
    const char* text;
    int row, col;
    std::vector<std::string> after;
    size_t lines;
};

// The table every paste case starts from: 4 rows, 5 columns.
const std::vector<std::string> start = {"a|b|||", "c||d||", "||||", "|||e|f"};

// A paste writes its non-empty fields from the cursor on, inside the table;
// its record puts every cell back.
TEST(ClipboardText, PastePlacement)
{
    const PasteCase cases[] = {
        {"2x2 in the middle", "1\t2\r\n3\t4", 1, 1, {"a|b|||", "c|1|2||", "|3|4||", "|||e|f"}, 2},
        {"empty field leaves the cell", "x\t\ty", 0, 0, {"x|b|y||", "c||d||", "||||", "|||e|f"}, 1},
        {"three lines on the last row", "1\n2\n3", 3, 0, {"a|b|||", "c||d||", "||||", "1|||e|f"}, 1},
        {"five fields two columns from the edge", "1\t2\t3\t4\t5", 3, 3,
         {"a|b|||", "c||d||", "||||", "|||1|2"}, 1},
        {"trailing CR LF adds no row", "1\r\n", 0, 4, {"a|b|||1", "c||d||", "||||", "|||e|f"}, 1},
        {"trailing LF adds no row", "1\n2\n", 2, 4, {"a|b|||", "c||d||", "||||1", "|||e|2"}, 2},
        {"trailing TAB adds no field", "1\t\n2\t", 2, 3, {"a|b|||", "c||d||", "|||1|", "|||2|f"}, 2},
        {"empty line is a row with no fields", "1\n\n3", 0, 2, {"a|b|1||", "c||d||", "||3||", "|||e|f"}, 3},
        {"the same texts again", "a\tb", 0, 0, start, 1},
        {"only empty fields", "\t\t\n\t", 0, 0, start, 2},
    };
    for (const size_t way : ways) {
        for (const PasteCase& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", " + wayName(way));
            auto table = tableOf(start, way);
            xqCellRecord record;
            bool changed = false;
            EXPECT_EQ(paste(*table, u8(c.text), c.row, c.col, record, changed), c.lines);
            EXPECT_EQ(rowsOf(*table), c.after);
            EXPECT_EQ(changed, c.after != start);
            EXPECT_EQ(table->restore(record, c.row, c.col), changed);
            EXPECT_EQ(rowsOf(*table), start);
        }
    }
}

struct RecordCase
{
    const char* what;
    std::vector<std::string> table;
    const char* text;
    std::vector<std::string> pasted;
};

TEST(ClipboardText, PasteRecordRestoresTheFormerTexts)
{
    const RecordCase cases[] = {
        {"b over a, c over empty", {"a||q", "r|s|t"}, "b\tc\n\tz", {"b|c|q", "r|z|t"}},
        {"the last line's cell was empty", {"a|q", "|q"}, "b\nc", {"b|q", "c|q"}},
        {"one empty cell", {"|q"}, "b", {"b|q"}},
        {"former texts with TAB and LF", {"x\ty|z\nw"}, "1\t2", {"1|2"}},
        {"an empty pasted line leaves its row", {"a|b", "keep|b"}, "1\n\n", {"1|b", "keep|b"}},
    };
    for (const size_t way : ways) {
        for (const RecordCase& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", " + wayName(way));
            auto table = tableOf(c.table, way);
            xqCellRecord record;
            bool changed = false;
            paste(*table, u8(c.text), 0, 0, record, changed);
            EXPECT_TRUE(changed);
            EXPECT_EQ(rowsOf(*table), c.pasted);
            EXPECT_TRUE(table->restore(record, 0, 0));
            EXPECT_EQ(rowsOf(*table), c.table);
        }
    }
}

TEST(ClipboardText, BlocksAndPastesBeyondRow32767)
{
    for (const size_t way : ways) {
        SCOPED_TRACE(wayName(way));
        xqTableModel table(40000, 40000);
        table.layerFrom = way;
        table.setValue(33000, 35000, "p");
        table.setValue(33001, 35001, "q");
        EXPECT_EQ(shown(copied(table, {33000, 35000, 33001, 35001})), "p<T><CR><LF><T>q");

        xqCellRecord record;
        bool changed = false;
        EXPECT_EQ(paste(table, "p\t\n\tq", 39999, 39999, record, changed), 1u);
        EXPECT_TRUE(changed);
        EXPECT_EQ(table.value(39999, 39999), "p");
        EXPECT_EQ(table.value(39998, 39999), "");
        EXPECT_TRUE(table.clearBlock(33000, 35000, 33001, 35001, record));
        EXPECT_EQ(shown(copied(table, {33000, 35000, 33001, 35001})), "<T><CR><LF><T>");
    }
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

// Restore records: the rectangle a paste's record spans, the longest line
// giving its width.
TEST(RestoreRecord, APasteCoversTheRectangleOfItsLongestLine)
{
    xqTableModel table(10, 10);
    xqCellRecord record;
    bool changed = false;
    paste(table, "a\nb\tc\t\n", 4, 2, record, changed);
    EXPECT_EQ(record.rows(), 2);
    EXPECT_EQ(record.cols(), 2);
    paste(table, "\t\n\n", 0, 0, record, changed);
    EXPECT_EQ(record.rows(), 2);
    EXPECT_EQ(record.cols(), 1);
    // An empty pasted line covers its row but no column: no column change
    // can cut into it.
    paste(table, "\n", 3, 3, record, changed);
    EXPECT_EQ(record.rows(), 1);
    EXPECT_EQ(record.cols(), 0);
    const xqBlock none{3, 3, 3 + record.rows() - 1, 3 + record.cols() - 1};
    EXPECT_EQ(blockShown(followBlock(none, {false, false, 3, 1})), "rows 3-3 cols 3-2");
    EXPECT_EQ(blockShown(followBlock(none, {true, false, 3, 1})), "cut");
}

}  // namespace
