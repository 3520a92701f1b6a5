// Copy, clear, paste and restore of blocks through the system clipboard, and
// the selection sums, as the menu commands do them in the main window.
#include "filetest.h"
#include "linesdialog.h"
#include "message.h"
#include "dialogs/xqDelDia.h"

#include "grid/xqClipboard.h"
#include "setting.h"

#include <wx/app.h>
#include <wx/msgdlg.h>
#include <wx/process.h>
#include <wx/spinctrl.h>
#include <wx/stopwatch.h>
#include <wx/testing.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace
{
struct Cell
{
    int row, col;
    const char* text;
};

// A document test, since one of these opens a file and so moves the process
// into the file's folder.
class EditTest : public DocumentTest
{
protected:
    void put(std::initializer_list<Cell> cells)
    {
        for (const Cell& c : cells)
            grid()->SetCellValue(c.row, c.col, wxString::FromUTF8(c.text));
    }

    std::string at(int row, int col) const { return grid()->GetCellValue(row, col).utf8_string(); }

    // Every cell of the grid that holds text, as "row,col=text".
    std::vector<std::string> texts() const
    {
        std::vector<std::string> result;
        for (int r = 0; r < grid()->GetNumberRows(); ++r)
            for (int c = 0; c < grid()->GetNumberCols(); ++c)
                if (!grid()->GetCellValue(r, c).empty())
                    result.push_back(std::to_string(r) + "," + std::to_string(c) + "=" + at(r, c));
        return result;
    }

    bool enabled(int id) const { return frame->GetMenuBar()->IsEnabled(id); }
    bool selected() const { return grid()->IsSelection(); }
    std::string title() const { return frame->GetTitle().utf8_string(); }
};

TEST_F(EditTest, CopyPutsTheFirstBlockOnTheClipboard)
{
    put({{1, 1, "a"}, {1, 2, "b"}, {2, 1, "c"}, {2, 2, "d"}, {5, 5, "other"}});
    ASSERT_TRUE(putClipboardText("before"));
    EXPECT_FALSE(enabled(ID_PASTE));
    EXPECT_FALSE(enabled(ID_UNDO));

    grid()->SetGridCursor(1, 1);  // a current cell alone is no block
    command(ID_COPY);
    EXPECT_EQ(takeClipboardText(), "before");
    EXPECT_FALSE(enabled(ID_PASTE));

    grid()->SelectBlock(1, 1, 2, 2);
    grid()->SelectBlock(5, 5, 6, 6, true);
    command(ID_COPY);
    EXPECT_EQ(takeClipboardText(), "a\tb\r\nc\td");
    EXPECT_TRUE(enabled(ID_PASTE));
    EXPECT_FALSE(enabled(ID_UNDO));
    EXPECT_TRUE(grid()->IsInSelection(1, 1));  // the user's selection stays
    EXPECT_FALSE(frame->isChanged());
    EXPECT_EQ(title(), "tarnel");

    // Without a block, copy leaves the clipboard alone rather than copying
    // the last block again.
    grid()->ClearSelection();
    ASSERT_TRUE(putClipboardText("between"));
    command(ID_COPY);
    EXPECT_EQ(takeClipboardText(), "between");

    // Nothing disables the paste entry again.
    command(ID_UNDO);
    command(ID_COPY);
    EXPECT_TRUE(enabled(ID_PASTE));
}

TEST_F(EditTest, PasteWritesAtTheCursorAndRestoreGivesBackEveryCell)
{
    put({{1, 1, "a"}, {1, 2, "b"}, {2, 1, "c"}, {2, 2, "d"}, {5, 3, "x"}, {6, 4, "y"}});
    grid()->SelectBlock(1, 1, 2, 2);
    command(ID_COPY);
    grid()->ClearSelection();
    grid()->SetGridCursor(5, 3);
    command(ID_PASTE);
    EXPECT_EQ(texts(), (std::vector<std::string>{"1,1=a", "1,2=b", "2,1=c", "2,2=d", "5,3=a", "5,4=b", "6,3=c",
                                                 "6,4=d"}));
    EXPECT_TRUE(enabled(ID_UNDO));
    EXPECT_EQ(title(), "tarnel*");
    // Quit no longer drops the pasted cells without asking.
    wxTEST_DIALOG(command(wxID_EXIT),
                  wxExpectModal<wxMessageDialog>(wxCANCEL).Describe(L"Veränderungen speichern?"));

    command(ID_UNDO);
    EXPECT_EQ(texts(), (std::vector<std::string>{"1,1=a", "1,2=b", "2,1=c", "2,2=d", "5,3=x", "6,4=y"}));
    EXPECT_FALSE(enabled(ID_UNDO));
    command(ID_UNDO);  // the record is used up
    EXPECT_EQ(at(5, 3), "x");
}

TEST_F(EditTest, RestoreEmptiesCellsThatWereEmptyBeforeThePaste)
{
    // b over a, c over an empty cell right of it, and one over an empty cell
    // alone, whose record has an empty text.
    put({{0, 0, "a"}});
    ASSERT_TRUE(putClipboardText("b\tc"));
    grid()->SetGridCursor(0, 0);
    command(ID_PASTE);
    command(ID_UNDO);
    EXPECT_EQ(texts(), std::vector<std::string>{"0,0=a"});

    ASSERT_TRUE(putClipboardText("z"));
    grid()->SetGridCursor(3, 3);
    command(ID_PASTE);
    EXPECT_TRUE(enabled(ID_UNDO));
    command(ID_UNDO);
    EXPECT_EQ(texts(), std::vector<std::string>{"0,0=a"});
}

TEST_F(EditTest, ClearKeepsTheBlockForRestore)
{
    put({{2, 2, "x"}, {0, 0, "outside"}});
    grid()->SelectBlock(1, 1, 3, 3);
    command(ID_DELETE);
    EXPECT_EQ(texts(), std::vector<std::string>{"0,0=outside"});
    EXPECT_FALSE(selected());
    EXPECT_TRUE(enabled(ID_UNDO));
    EXPECT_EQ(title(), "tarnel*");

    put({{1, 1, "typed later"}});
    command(ID_UNDO);
    // Exactly the block as it was cleared.
    EXPECT_EQ(texts(), (std::vector<std::string>{"0,0=outside", "2,2=x"}));
    EXPECT_FALSE(enabled(ID_UNDO));
}

TEST_F(EditTest, ClearOfEmptyCellsChangesNothing)
{
    grid()->SelectBlock(4, 4, 4, 4);
    command(ID_DELETE);
    EXPECT_FALSE(selected());
    EXPECT_FALSE(enabled(ID_UNDO));
    EXPECT_FALSE(frame->isChanged());

    grid()->SelectBlock(4, 4, 5, 5);
    command(ID_DELETE);
    EXPECT_TRUE(enabled(ID_UNDO));
    EXPECT_FALSE(frame->isChanged());
    command(ID_UNDO);
    EXPECT_TRUE(texts().empty());
    EXPECT_FALSE(frame->isChanged());

    command(ID_DELETE);  // nothing selected
    EXPECT_FALSE(enabled(ID_UNDO));
}

TEST_F(EditTest, PasteThenClearThenRestore)
{
    put({{0, 0, "old"}});
    ASSERT_TRUE(putClipboardText("p\tq\r\nr\ts\r\n"));
    grid()->SetGridCursor(0, 0);
    command(ID_PASTE);
    grid()->SelectBlock(0, 0, 1, 1);
    command(ID_DELETE);
    EXPECT_TRUE(texts().empty());
    command(ID_UNDO);
    EXPECT_EQ(texts(), (std::vector<std::string>{"0,0=p", "0,1=q", "1,0=r", "1,1=s"}));
    command(ID_UNDO);  // the paste cannot be undone any more
    EXPECT_EQ(at(0, 0), "p");
}

TEST_F(EditTest, PasteNeverGrowsTheGrid)
{
    ASSERT_TRUE(putClipboardText("1\t2\t3\n4\n5\n"));
    grid()->SetGridCursor(99, 24);
    // What fell beyond the edges is told, and how to make room.
    wxTEST_DIALOG(command(ID_PASTE), ExpectMessage(wxID_OK, {L"Nicht eingef\u00FCgt: 2 Zeilen und 1 Spalte.",
                                                              L"\u201E+ 100 Zeilen\u201C"}));
    EXPECT_EQ(texts(), (std::vector<std::string>{"99,24=1", "99,25=2"}));
    EXPECT_EQ(grid()->GetNumberRows(), 100);
    EXPECT_EQ(grid()->GetNumberCols(), 26);
    command(ID_UNDO);
    EXPECT_TRUE(texts().empty());
}

TEST_F(EditTest, EmptyClipboardPastesNothing)
{
    ASSERT_TRUE(putClipboardText(""));
    grid()->SetGridCursor(0, 0);
    command(ID_PASTE);
    EXPECT_FALSE(enabled(ID_UNDO));
    EXPECT_FALSE(frame->isChanged());
}

// Rows deleted under a cleared block take its record with them: rows
// appended afterwards are new, empty rows, and restore writes nothing there.
TEST_F(EditTest, RestoreOutsideTheGridWritesNothing)
{
    put({{90, 0, "x"}, {10, 0, "kept"}});
    grid()->SetGridCursor(90, 0);
    grid()->SelectBlock(90, 0, 90, 0);
    command(ID_DELETE);
    ASSERT_TRUE(enabled(ID_UNDO));
    wxTEST_DIALOG(command(ID_DEL_ROWS), EnterLines<xqDelDia>(51, 100));
    EXPECT_EQ(grid()->GetNumberRows(), 50);
    EXPECT_FALSE(enabled(ID_UNDO));
    command(ID_UNDO);
    EXPECT_EQ(texts(), std::vector<std::string>{"10,0=kept"});

    command(ID_ADD_ROWS);
    ASSERT_GT(grid()->GetNumberRows(), 90);
    command(ID_UNDO);
    EXPECT_EQ(texts(), std::vector<std::string>{"10,0=kept"});
}

// The record belongs to the table it was taken from: put back into another
// file's cells, it would overwrite them.
TEST_F(EditTest, OpeningAFileGivesUpTheRecord)
{
    put({{2, 2, "x"}});
    grid()->SelectBlock(2, 2, 2, 2);
    command(ID_DELETE);
    ASSERT_TRUE(enabled(ID_UNDO));
    ASSERT_TRUE(frame->setFile(writeFile(tmp.path("neu.csv"), "\r\n\r\nn1;n2;n3\r\n")));
    EXPECT_FALSE(enabled(ID_UNDO));
    command(ID_UNDO);
    EXPECT_EQ(texts(), (std::vector<std::string>{"2,0=n1", "2,1=n2", "2,2=n3"}));
}

TEST_F(EditTest, BlocksBeyondRow32767)
{
    grid()->AppendRows(33000 - grid()->GetNumberRows());
    put({{32800, 0, "q"}, {32801, 1, "1,5"}});
    grid()->SelectBlock(32800, 0, 32801, 1);
    command(ID_COPY);
    EXPECT_EQ(takeClipboardText(), "q\t\r\n\t1,5");
    command(ID_SUM);
    grid()->SetGridCursor(32802, 0);
    command(ID_PASTE_SUM);
    EXPECT_EQ(at(32802, 0), "1,500000");

    put({{32999, 2, "under"}});
    grid()->SetGridCursor(32999, 2);
    const auto rowLeftOut = [] { return ExpectMessage(wxID_OK, {L"Nicht eingef\u00FCgt: 1 Zeile."}); };
    wxTEST_DIALOG(command(ID_PASTE), rowLeftOut());
    EXPECT_EQ(at(32999, 2), "q");
    command(ID_UNDO);
    EXPECT_EQ(at(32999, 2), "under");
    wxTEST_DIALOG(command(ID_PASTE), rowLeftOut());
    grid()->SelectBlock(32999, 2, 32999, 2);
    command(ID_DELETE);
    EXPECT_EQ(at(32999, 2), "");
    command(ID_UNDO);
    EXPECT_EQ(at(32999, 2), "q");
}

TEST_F(EditTest, SumIsKeptAndWrittenWithComma)
{
    grid()->SetGridCursor(9, 0);
    command(ID_PASTE_SUM);  // before any sum
    EXPECT_EQ(at(9, 0), "0,000000");
    EXPECT_TRUE(frame->isChanged());

    restart(args({"tarnel"}));
    put({{0, 0, "1,5"}, {1, 0, "2,25"}, {0, 1, "abc"}, {1, 1, "inf"}, {2, 0, "0,000000"}, {2, 1, "NaN"}});
    grid()->SetGridCursor(2, 0);
    command(ID_PASTE_SUM);  // the same text again is no change
    EXPECT_FALSE(frame->isChanged());

    grid()->SelectBlock(0, 0, 2, 1);
    command(ID_SUM);
    EXPECT_FALSE(selected());
    EXPECT_FALSE(frame->isChanged());
    EXPECT_EQ(title(), "tarnel");

    grid()->SetGridCursor(5, 0);
    command(ID_PASTE_SUM);
    EXPECT_EQ(at(5, 0), "3,750000");
    EXPECT_EQ(title(), "tarnel*");

    command(ID_SUM);  // nothing selected: the total stays
    grid()->SetGridCursor(6, 0);
    command(ID_PASTE_SUM);
    EXPECT_EQ(at(6, 0), "3,750000");
}

TEST_F(EditTest, SumPasteStoresNoRecord)
{
    put({{2, 2, "x"}, {4, 4, "old"}});
    grid()->SelectBlock(2, 2, 2, 2);
    command(ID_DELETE);
    grid()->SetGridCursor(4, 4);
    command(ID_PASTE_SUM);
    command(ID_UNDO);
    EXPECT_EQ(texts(), (std::vector<std::string>{"2,2=x", "4,4=0,000000"}));
}

// Clicks on a cell as the user does, with Ctrl held when asked.
void clickCell(wxGrid* grid, int row, int col, bool ctrl)
{
    const wxRect rect = grid->CellToRect(row, col);
    const wxPoint inside = grid->CalcScrolledPosition(rect.GetPosition() + wxPoint(rect.width / 2, rect.height / 2));
    wxUIActionSimulator sim;
    const auto settle = [] {
        wxStopWatch watch;
        while (watch.Time() < 150) {
            wxTheApp->Yield(true);
            wxMilliSleep(5);
        }
    };
    sim.MouseMove(grid->GetGridWindow()->ClientToScreen(inside));
    settle();
    if (ctrl)
        sim.KeyDown(WXK_CONTROL);
    sim.MouseClick();
    if (ctrl)
        sim.KeyUp(WXK_CONTROL);
    settle();
}

// Delete on a cell that is not being edited empties it, as an edit: the
// marker shows and the save writes the empty cell. It never opens the
// editor with the first character cut, and it leaves the other cells of a
// block alone. In the editor it deletes a character, as in any text field.
TEST_F(EditTest, DeleteEmptiesTheCurrentCellAsAnEdit)
{
    const wxString path = writeFile(tmp.path("fizz.csv"), "1;2\r\nFizz;Buzz\r\n");
    ASSERT_TRUE(frame->setFile(path));
    frame->Raise();
    clickCell(grid(), 0, 0, false);
    grid()->SelectBlock(0, 0, 1, 0);
    grid()->SetGridCursor(1, 1);
    wxUIActionSimulator sim;
    sim.Char(WXK_DELETE);
    wxYield();
    EXPECT_FALSE(grid()->IsCellEditControlEnabled());
    EXPECT_EQ(at(1, 1), "");
    EXPECT_EQ(at(1, 0), "Fizz");
    EXPECT_EQ(title(), "tarnel [fizz.csv]*");

    // On an empty cell there is nothing to change.
    frame->setChange(false);
    sim.Char(WXK_DELETE);
    wxYield();
    EXPECT_EQ(title(), "tarnel [fizz.csv]");
    frame->setChange(true);

    command(ID_SAVE);
    // The record keeps its fields: the emptied one stays, empty.
    EXPECT_EQ(readFile(path), "1;2\r\nFizz;\r\n");
    EXPECT_EQ(title(), "tarnel [fizz.csv]");

    grid()->SetGridCursor(0, 0);
    grid()->EnableCellEditControl();
    wxTextCtrl* control = editorControl(0, 0);
    ASSERT_TRUE(control);
    control->SetFocus();
    control->SetInsertionPoint(0);
    sim.Char(WXK_DELETE);
    wxYield();
    EXPECT_EQ(control->GetValue(), "");
    grid()->DisableCellEditControl();
    EXPECT_EQ(at(0, 0), "");
}

// Ctrl+click on A1, A3, A5: the grid shows one block, the last cell, and
// the commands act on what it shows.
TEST_F(EditTest, CtrlClickStartsANewBlock)
{
    put({{0, 0, "1"}, {2, 0, "2"}, {4, 0, "4"}});
    frame->Raise();
    clickCell(grid(), 0, 0, false);
    clickCell(grid(), 2, 0, true);
    ASSERT_TRUE(grid()->IsInSelection(2, 0));
    clickCell(grid(), 4, 0, true);
    EXPECT_FALSE(grid()->IsInSelection(2, 0));
    EXPECT_TRUE(grid()->IsInSelection(4, 0));
    int blocks = 0;
    for (const wxGridBlockCoords& block : grid()->GetSelectedBlocks()) {
        (void)block;
        ++blocks;
    }
    EXPECT_EQ(blocks, 1);

    command(ID_SUM);
    grid()->SetGridCursor(9, 0);
    command(ID_PASTE_SUM);
    EXPECT_EQ(at(9, 0), "4,000000");
}

// Asked for rows or columns that do not exist, the table stops its caller,
// as the toolkit's own table does, instead of answering quietly.
TEST_F(EditTest, DeletingPastTheEndFailsLoudly)
{
    wxGridTableBase* table = grid()->GetTable();
    EXPECT_ANY_THROW(table->DeleteRows(100, 1));
    EXPECT_ANY_THROW(table->DeleteCols(26, 2));
    EXPECT_EQ(grid()->GetNumberRows(), 100);
    EXPECT_EQ(grid()->GetNumberCols(), 26);
}

// Blocks of thousands of cells, which the table keeps as one layer rather
// than cell by cell: the window shows, restores and saves them the same.
TEST_F(EditTest, LargeBlocksClearPasteAndRestoreLikeSmallOnes)
{
    std::string file;
    for (int r = 0; r < 120; ++r) {
        for (int c = 0; c < 40; ++c)
            file += (c ? ";" : "") + std::to_string(r) + "_" + std::to_string(c);
        file += "\r\n";
    }
    ASSERT_FALSE(load(file).empty());
    put({{5, 5, "typed"}});
    const std::vector<std::string> before = texts();

    grid()->SelectBlock(0, 0, 119, 39);
    command(ID_DELETE);
    EXPECT_TRUE(texts().empty());
    EXPECT_EQ(title(), "tarnel [t.csv]*");
    put({{7, 7, "later"}});
    command(ID_UNDO);
    EXPECT_EQ(texts(), before);

    // Lines and fields past the grid's edges are dropped; empty fields leave
    // their cells alone; restore gives back every cell.
    std::string clip;
    for (int r = 0; r < 130; ++r) {
        for (int c = 0; c < 45; ++c)
            clip += (c ? "\t" : "") + (c % 3 == 1 ? std::string() : "p" + std::to_string(r) + "_" + std::to_string(c));
        clip += "\n";
    }
    ASSERT_TRUE(putClipboardText(wxString::FromUTF8(clip)));
    grid()->SetGridCursor(20, 10);
    wxTEST_DIALOG(command(ID_PASTE), ExpectMessage(wxID_OK, {L"Nicht eingef\u00FCgt: 30 Zeilen und 14 Spalten."}));
    for (const Cell& c : {Cell{20, 10, "p0_0"}, Cell{20, 11, "20_11"}, Cell{119, 40, "p99_30"}, Cell{119, 38, "119_38"},
                          Cell{25, 5, "25_5"}, Cell{19, 12, "19_12"}})
        EXPECT_EQ(at(c.row, c.col), c.text) << c.row << "," << c.col;
    command(ID_UNDO);
    EXPECT_EQ(texts(), before);

    // What is saved is what the window shows.
    grid()->SelectBlock(10, 0, 119, 40);
    command(ID_DELETE);
    ASSERT_TRUE(frame->saveFile(false));
    std::string expected;
    for (int r = 0; r < 10; ++r) {
        for (int c = 0; c < 40; ++c)
            expected += (c ? ";" : "") + (r == 5 && c == 5 ? std::string("typed") : std::to_string(r) + "_" + std::to_string(c));
        expected += "\r\n";
    }
    EXPECT_EQ(readFile(tmp.path("t.csv")), expected);
}

// Another program, run while the event loop goes on: this process owns the
// clipboard after a copy and has to answer that program's requests.
class External : public wxProcess
{
public:
    explicit External(const std::string& shellCommand)
    {
        const char* argv[] = {"sh", "-c", shellCommand.c_str(), nullptr};
        pid = wxExecute(argv, wxEXEC_ASYNC, this);
    }
    ~External() override
    {
        if (pid && !ended) {
            wxProcess::Kill(int(pid), wxSIGKILL);
            waitEnd(5000);
        }
    }
    bool waitEnd(long ms)
    {
        wxStopWatch watch;
        while (!ended && watch.Time() < ms) {
            wxTheApp->Yield(true);
            wxMilliSleep(5);
        }
        return ended;
    }
    void OnTerminate(int, int status) override
    {
        ended = true;
        code = status;
    }

    long pid = 0;
    bool ended = false;
    int code = -1;
};

// The clipboard's text as another program reads it: xclip's output.
std::string readByXclip(const wxString& out, long waitMs)
{
    External xclip("exec xclip -o -selection clipboard > '" + out.utf8_string() + "'");
    EXPECT_TRUE(xclip.pid);
    EXPECT_TRUE(xclip.waitEnd(waitMs));
    EXPECT_EQ(xclip.code, 0);
    return readFile(out);
}

TEST_F(EditTest, ClipboardIsSharedWithOtherPrograms)
{
    put({{0, 0, "Gr\xc3\xbc\xc3\x9f" "e"}, {0, 1, "1,5"}, {1, 1, "x"}});
    grid()->SelectBlock(0, 0, 1, 1);
    command(ID_COPY);
    EXPECT_EQ(readByXclip(tmp.path("out.txt"), 10000), "Gr\xc3\xbc\xc3\x9f" "e\t1,5\r\n\tx");

    const wxString in = writeFile(tmp.path("in.txt"), "\xc3\xa4h\t\t3\r\nz\n");
    External xclip("exec xclip -quiet -selection clipboard -i '" + in.utf8_string() + "' >/dev/null 2>&1");
    ASSERT_TRUE(xclip.pid);
    // It serves the clipboard once it has taken it over.
    wxStopWatch watch;
    while (takeClipboardText() != wxString::FromUTF8("\xc3\xa4h\t\t3\r\nz\n") && watch.Time() < 10000)
        xclip.waitEnd(20);
    grid()->SetGridCursor(10, 0);
    command(ID_PASTE);
    EXPECT_EQ(at(10, 0), "\xc3\xa4h");
    EXPECT_EQ(at(10, 1), "");
    EXPECT_EQ(at(10, 2), "3");
    EXPECT_EQ(at(11, 0), "z");
    EXPECT_EQ(grid()->GetNumberRows(), 100);
}

// The clipboard's text ends at its first NUL, as text handed on as a C
// string does, large or small.
TEST_F(EditTest, ACopyEndsAtItsFirstNul)
{
    const std::string big(20u << 20, 'x');
    for (const std::string& before : {std::string("a"), big}) {
        SCOPED_TRACE(before.size());
        ASSERT_TRUE(frame->setFile(writeFile(tmp.path("nul.csv"), "k;" + before + std::string("\0b", 2) + "\r\nz;y\r\n")));
        grid()->SelectBlock(0, 0, 1, 1);
        command(ID_COPY);
        EXPECT_TRUE(takeClipboardText().utf8_string() == "k\t" + before);
    }
}

// The files this process holds open whose bytes are exactly these: their
// descriptors.
std::vector<int> filesHolding(const std::string& bytes)
{
    std::vector<int> found;
    DIR* fds = opendir("/proc/self/fd");
    if (!fds)
        return found;
    std::string seen(bytes.size(), '\0');
    while (const dirent* entry = readdir(fds)) {
        const int fd = std::atoi(entry->d_name);
        struct stat st;
        if (entry->d_name[0] == '.' || fd == dirfd(fds) || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
            static_cast<size_t>(st.st_size) != bytes.size())
            continue;
        // Read where it stands, without moving its owner's position.
        if (pread(fd, &seen[0], seen.size(), 0) == static_cast<ssize_t>(seen.size()) && seen == bytes)
            found.push_back(fd);
    }
    closedir(fds);
    return found;
}

// A large copy waits for its paste in a file of the system's rather than in
// memory. That file has no name: nobody else can open it, and it is gone
// with the process however the process ends; it is the user's alone, and it
// goes as soon as the next copy takes the clipboard over.
TEST_F(EditTest, ALargeCopyWaitsInAFileNoOneElseCanOpen)
{
    Setting<size_t> spoolFrom(xqClipText::spoolFrom, 1000);
    std::string expected;
    for (int r = 0; r < 90; ++r) {
        grid()->SetCellValue(r, 0, wxString::Format("zeile%d", r));
        grid()->SetCellValue(r, 1, wxString::Format("%d,5", r * 7));
        expected += (r ? "\r\n" : "") + ("zeile" + std::to_string(r)) + "\t" + std::to_string(r * 7) + ",5";
    }
    ASSERT_GT(expected.size(), 1000u);
    grid()->SelectBlock(0, 0, 89, 1);
    command(ID_COPY);
    // Served once, the text is wholly in the file.
    EXPECT_EQ(takeClipboardText().utf8_string(), expected);
    const std::vector<int> spooled = filesHolding(expected);
    ASSERT_EQ(spooled.size(), 1u);
    struct stat st;
    ASSERT_EQ(fstat(spooled[0], &st), 0);
    EXPECT_EQ(st.st_nlink, 0u);
    EXPECT_EQ(st.st_uid, geteuid());
    EXPECT_EQ(st.st_mode & 077, 0u);

    grid()->SelectBlock(0, 0, 0, 1);
    command(ID_COPY);
    EXPECT_EQ(takeClipboardText(), "zeile0\t0,5");
    EXPECT_TRUE(filesHolding(expected).empty());
}

// A copy of more text than the clipboard can hand on to another program
// says so and copies nothing: the clipboard keeps what it held. The cells
// set by hand, and a line of the file that goes a piece at a time.
TEST_F(EditTest, ACopyPastWhatTheClipboardCanHandOnCopiesNothing)
{
    std::string line;
    for (int f = 0; f < 300000; ++f)
        line += (f ? ";" : "") + std::to_string(f);
    ASSERT_TRUE(frame->setFile(writeFile(tmp.path("breit.csv"), line + "\r\n")));
    grid()->SetCellValue(1, 0, "vorher");
    const wxString typed(wxUniChar('h'), 1000);
    for (int c = 0; c < 2000; ++c)
        grid()->SetCellValue(2, c, typed);
    grid()->SelectBlock(1, 0, 1, 0);
    command(ID_COPY);
    Setting<size_t> most(xqClipText::most, size_t(1) << 20);
    for (const int row : {0, 2}) {
        SCOPED_TRACE(row);
        grid()->SelectBlock(row, 0, row, grid()->GetNumberCols() - 1);
        wxTEST_DIALOG(command(ID_COPY), ExpectMessage(wxID_OK, {L"mehr als 2 GB Text", L"nichts kopiert"}));
        EXPECT_EQ(takeClipboardText(), "vorher");
    }
}

// A copy of many megabytes is served whole to another program, as a small
// one is, however the program keeps it meanwhile.
TEST_F(EditTest, ALargeCopyIsServedWhole)
{
    std::string file;
    for (int r = 0; r < 700000; ++r)
        file += "zeile" + std::to_string(r) + ";" + std::to_string(r * 7) + ",5\r\n";
    ASSERT_TRUE(frame->setFile(writeFile(tmp.path("gross.csv"), file)));
    // Each row's two fields, then the grid's further, empty, columns.
    const std::string rest(static_cast<size_t>(grid()->GetNumberCols() - 2), '\t');
    std::string expected;
    for (int r = 0; r < 700000; ++r)
        expected += (r ? "\r\n" : "") + ("zeile" + std::to_string(r)) + "\t" + std::to_string(r * 7) + ",5" + rest;
    grid()->SelectAll();
    command(ID_COPY);
    const std::string got = readByXclip(tmp.path("out.txt"), 60000);
    EXPECT_GT(expected.size(), size_t(16) << 20);
    EXPECT_EQ(got.size(), expected.size());
    EXPECT_TRUE(got == expected);
    EXPECT_EQ(takeClipboardText().length(), expected.size());  // and to this program's own paste
}
}  // namespace

// With every row deleted, the keys that jump by blocks and go home find an
// empty table: nothing is read outside it, and rows can come back.
TEST_F(EditTest, KeysOnATableWithoutRows)
{
    grid()->SetGridCursor(0, 0);
    grid()->SelectBlock(0, 0, 99, 25);
    wxTEST_DIALOG(command(ID_DEL_ROWS), EnterLines<xqDelDia>(1, 100));
    ASSERT_EQ(grid()->GetNumberRows(), 0);
    focusForKeys(grid()->GetGridWindow());
    wxUIActionSimulator sim;
    const std::pair<int, int> keys[] = {{WXK_RIGHT, wxMOD_CONTROL}, {WXK_HOME, wxMOD_NONE},
                                        {WXK_END, wxMOD_CONTROL},   {WXK_DOWN, wxMOD_CONTROL},
                                        {WXK_LEFT, wxMOD_CONTROL},  {WXK_UP, wxMOD_CONTROL | wxMOD_SHIFT}};
    for (const auto& key : keys) {
        sim.Char(key.first, key.second);
        for (int i = 0; i < 5; ++i)
            wxYield();
    }
    grid()->Refresh();
    grid()->Update();
    EXPECT_EQ(grid()->GetNumberRows(), 0);
    command(ID_ADD_ROWS);
    ASSERT_EQ(grid()->GetNumberRows(), 100);
    editCell(0, 0, "wieder");
    EXPECT_EQ(at(0, 0), "wieder");
}
