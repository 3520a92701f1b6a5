// The table alone: the cells of a loaded text with the edits and block
// commands laid over them, rows and columns that come and go with every
// kind of cell moving along, and what the one who shows the table is told.
#include "linetext.h"
#include "tablerows.h"

#include "document/table/xqBlockText.h"
#include "document/table/xqTableModel.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
// What the table tells the one who shows it, one line per change.
class ToldChanges : public xqTableListener
{
public:
    std::vector<std::string> told;

    void linesInserted(xqAxis axis, int pos, int count) override { note("insert", axis, pos, count); }
    void linesAppended(xqAxis axis, int count) override { note("append", axis, -1, count); }
    void linesDeleted(xqAxis axis, int pos, int count) override { note("delete", axis, pos, count); }

private:
    void note(const char* what, xqAxis axis, int pos, int count)
    {
        told.push_back(std::string(what) + (axis == xqAxis::rows ? " rows" : " cols") +
                       (pos < 0 ? "" : " at " + std::to_string(pos)) + " " + std::to_string(count));
    }
};

// Pastes the text with its first field at (row, col), as the paste command
// does.
bool paste(xqTableModel& table, const char* text, int row, int col, xqCellRecord& record)
{
    xqPasteBlock block = readPasteBlock(wxString::FromUTF8(text), static_cast<size_t>(table.rows() - row),
                                        static_cast<size_t>(table.cols() - col));
    return table.pasteBlock(row, col, std::make_shared<const xqPasteBlock>(std::move(block)), record);
}

// Three lines of a file, one cell edited, and a pasted block laid over two
// cells as a layer: the cells of every kind the table keeps.
const std::vector<std::string> mixed = {"a|b|c|", "d|E|f|", "g|h|X|Y"};

std::unique_ptr<xqTableModel> mixedTable()
{
    auto table = std::make_unique<xqTableModel>(2, 2);
    table->adopt(scanBytes("a;b;c\r\nd;\"e;\";f\r\ng;h;i\r\n", ';'), ';');
    table->setValue(1, 1, "E");
    table->layerFrom = 1;
    xqCellRecord record;
    paste(*table, "X\tY", 2, 2, record);
    return table;
}

struct MoveCase
{
    const char* what;
    std::function<void(xqTableModel&)> change;
    std::vector<std::string> rows;  // the table afterwards
    std::vector<std::string> told;
};

const MoveCase moves[] = {
    {"rows inserted inside",
     [](xqTableModel& t) { t.insertRows(1, 2); },
     {"a|b|c|", "|||", "|||", "d|E|f|", "g|h|X|Y"},
     {"insert rows at 1 2"}},
    {"rows inserted one past the last append",
     [](xqTableModel& t) { t.insertRows(3, 1); },
     {"a|b|c|", "d|E|f|", "g|h|X|Y", "|||"},
     {"append rows 1"}},
    {"the first row deleted",
     [](xqTableModel& t) { t.deleteRows(0, 1); },
     {"d|E|f|", "g|h|X|Y"},
     {"delete rows at 0 1"}},
    {"a deletion reaching past the end stops there",
     [](xqTableModel& t) { t.deleteRows(1, 100); },
     {"a|b|c|"},
     {"delete rows at 1 2"}},
    {"columns inserted inside",
     [](xqTableModel& t) { t.insertCols(1, 1); },
     {"a||b|c|", "d||E|f|", "g||h|X|Y"},
     {"insert cols at 1 1"}},
    {"columns deleted under the edit and the layer",
     [](xqTableModel& t) { t.deleteCols(1, 2); },
     {"a|", "d|", "g|Y"},
     {"delete cols at 1 2"}},
    {"rows and columns appended",
     [](xqTableModel& t) {
         t.appendRows(1);
         t.appendCols(1);
     },
     {"a|b|c||", "d|E|f||", "g|h|X|Y|", "||||"},
     {"append rows 1", "append cols 1"}},
    // New lines never show what the deleted ones held.
    {"a row deleted and one put in its place",
     [](xqTableModel& t) {
         t.deleteRows(1, 2);
         t.insertRows(1, 2);
     },
     {"a|b|c|", "|||", "|||"},
     {"delete rows at 1 2", "append rows 2"}},
    {"a column deleted and one put in its place",
     [](xqTableModel& t) {
         t.deleteCols(1, 1);
         t.insertCols(1, 1);
     },
     {"a||c|", "d||f|", "g||X|Y"},
     {"delete cols at 1 1", "insert cols at 1 1"}},
    {"rows moved up and down by both",
     [](xqTableModel& t) {
         t.insertRows(0, 1);
         t.deleteRows(2, 1);
     },
     {"|||", "a|b|c|", "g|h|X|Y"},
     {"insert rows at 0 1", "delete rows at 2 1"}},
};

// Rows and columns come and go at a position: each cell's text, from the
// file, an edit or a layer, moves with its row and its column, and the one
// who shows the table is told each change as it happened.
TEST(TableModel, CellsMoveWithTheirRowsAndColumns)
{
    ASSERT_EQ(rowsOf(*mixedTable()), mixed);
    for (const MoveCase& c : moves) {
        SCOPED_TRACE(c.what);
        auto table = mixedTable();
        ToldChanges view;
        table->setListener(&view);
        c.change(*table);
        EXPECT_EQ(rowsOf(*table), c.rows);
        EXPECT_EQ(view.told, c.told);
    }
}

// A position past the last is the caller's error: told loudly (the test
// program's assertions throw), and nothing changes.
TEST(TableModel, DeletingFromPastTheEndChangesNothing)
{
    auto table = mixedTable();
    ToldChanges view;
    table->setListener(&view);
    EXPECT_THROW(table->deleteRows(3, 1), std::exception);
    EXPECT_THROW(table->deleteCols(4, 1), std::exception);
    EXPECT_EQ(rowsOf(*table), mixed);
    EXPECT_TRUE(view.told.empty());
}

// Clear empties every cell of every kind and keeps the size; the table takes
// edits and the next file as a new one does.
TEST(TableModel, ClearEmptiesEveryCellAndKeepsTheSize)
{
    auto table = mixedTable();
    table->clear();
    EXPECT_EQ(rowsOf(*table), (std::vector<std::string>{"|||", "|||", "|||"}));
    EXPECT_EQ(table->usedRows(), 0);
    table->insertRows(0, 1);
    table->setValue(0, 3, "z");
    EXPECT_EQ(rowsOf(*table), (std::vector<std::string>{"|||z", "|||", "|||", "|||"}));
    table->adopt(scanBytes("p;q\r\n", ';'), ';');
    EXPECT_EQ(rowsOf(*table), (std::vector<std::string>{"p|q||", "|||", "|||", "|||"}));
}

// A clear and a paste over a block that holds fields of the file, an edit
// and a layer, cell by cell and as a layer of their own: an empty pasted
// field lets the cell below show, and a restore puts back every cell. A
// clear of a block that holds nothing changes nothing.
TEST(TableModel, BlockCommandsOverEveryKindOfCellAreRestored)
{
    const std::vector<std::string> cleared = {"a|b|c|", "d|||", "g|||"};
    const std::vector<std::string> pasted = {"a|b|c|", "d|1|f|3", "g|4|5|Y"};
    for (const size_t layerFrom : {size_t(SIZE_MAX), size_t(1)}) {
        SCOPED_TRACE(layerFrom == 1 ? "as a layer" : "cell by cell");
        auto table = mixedTable();
        table->layerFrom = layerFrom;

        xqCellRecord clear;
        EXPECT_TRUE(table->clearBlock(1, 1, 2, 3, clear));
        EXPECT_EQ(rowsOf(*table), cleared);
        xqCellRecord nothing;
        EXPECT_FALSE(table->clearBlock(1, 1, 2, 3, nothing));
        EXPECT_FALSE(table->restore(nothing, 1, 1));
        EXPECT_TRUE(table->restore(clear, 1, 1));
        EXPECT_EQ(rowsOf(*table), mixed);

        xqCellRecord record;
        EXPECT_TRUE(paste(*table, "1\t\t3\n4\t5", 1, 1, record));
        EXPECT_EQ(rowsOf(*table), pasted);
        EXPECT_TRUE(table->restore(record, 1, 1));
        EXPECT_EQ(rowsOf(*table), mixed);
    }
}
}  // namespace
