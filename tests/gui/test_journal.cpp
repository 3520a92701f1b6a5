// The journal of unsaved changes in the main window: a journal left behind
// is offered at the next load, replayed on Ja, set aside on Nein or when its
// file changed, and removed once the changes are saved or given up. Its
// records alone: unit/test_journalrecords.cpp.
#include "filedialog.h"
#include "filetest.h"
#include "linesdialog.h"
#include "logcapture.h"
#include "message.h"

#include "dialogs/xqDelDia.h"
#include "dialogs/xqInsDia.h"
#include "document/journal/xqJournal.h"
#include "document/journal/xqJournalFile.h"
#include "document/table/xqBlockText.h"
#include "grid/xqClipboard.h"
#include "journalbytes.h"
#include "journalscript.h"

#include <wx/app.h>
#include <wx/dir.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/testing.h>

#include <functional>
#include <string>
#include <vector>

#include <csignal>
#include <iostream>

#ifndef _WIN32
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace
{
using Cmd = xqJournalCommand;

class JournalTest : public DocumentTest
{
protected:
    void SetUp() override
    {
        DocumentTest::SetUp();
        keepJournals = true;
        if (wxDirExists(xqJournalFolder()))
            wxFileName::Rmdir(xqJournalFolder(), wxPATH_RMDIR_RECURSIVE);
    }

    void TearDown() override
    {
        keepJournals = false;
        DocumentTest::TearDown();
    }

    std::string at(int row, int col) const { return grid()->GetCellValue(row, col).utf8_string(); }

    // A start that leaves no journal behind (the folder emptied as the
    // window goes), for the next case of a table.
    void startClean(const wxArrayString& given)
    {
        keepJournals = false;
        restart(given);
        keepJournals = true;
    }

    // What the user sees of the table: its size and every cell with text.
    std::vector<std::string> table() const
    {
        std::vector<std::string> result{std::to_string(grid()->GetNumberRows()) + "x" +
                                        std::to_string(grid()->GetNumberCols())};
        for (int r = 0; r < grid()->GetNumberRows(); ++r)
            for (int c = 0; c < grid()->GetNumberCols(); ++c)
                if (!grid()->GetCellValue(r, c).empty())
                    result.push_back(std::to_string(r) + "," + std::to_string(c) + "=" + at(r, c));
        return result;
    }

    // Files in the journal folder, ending in `end`.
    std::vector<wxString> journals(const wxString& end = ".journal") const
    {
        std::vector<wxString> found;
        wxDir dir(xqJournalFolder());
        wxString name;
        if (dir.IsOpened())
            for (bool more = dir.GetFirst(&name, "*" + end, wxDIR_FILES); more; more = dir.GetNext(&name))
                found.push_back(wxFileName(xqJournalFolder(), name).GetFullPath());
        return found;
    }

    // One command of each kind that changes the table, through the menu.
    void runEveryCommand()
    {
        editCell(0, 0, L"getippt \u00E4");
        grid()->SelectBlock(1, 0, 1, 1);
        command(ID_DELETE);
        ASSERT_TRUE(putClipboardText("p\tq\nr\ts"));
        grid()->SetGridCursor(3, 1);
        command(ID_PASTE);
        grid()->SetGridCursor(5, 0);
        command(ID_PASTE);
        command(ID_UNDO);
        grid()->SetGridCursor(0, 0);
        wxTEST_DIALOG(command(ID_INS_ROWS), EnterLines<xqInsDia>(2, 1));
        wxTEST_DIALOG(command(ID_DEL_COLS), EnterLines<xqDelDia>(3, 3));
        command(ID_ADD_ROWS);
        command(ID_SEP_TAB);
        grid()->SelectBlock(0, 1, 4, 1);
        command(ID_SUM);
        grid()->SetGridCursor(8, 1);
        command(ID_PASTE_SUM);
        grid()->SelectBlock(4, 1, 4, 1);  // the paste's restore record now ends here
        command(ID_DELETE);
    }

    // The window is dropped as a crash would leave it, and the program
    // starts again with the file.
    // The question is asked in German whatever the system's language: its
    // buttons read Ja and Nein.
    void crashAndRestart(const wxString& path, int answer, std::vector<wxString> parts)
    {
        wxTEST_DIALOG(restart(args({"tarnel", path})), ExpectMessage(answer, std::move(parts), {L"Ja", L"Nein"}));
    }
};
}  // namespace

TEST_F(JournalTest, JaReplaysEveryCommandOntoTheFile)
{
    const wxString path = writeFile(tmp.path("daten.csv"), "a;b;c\n1;2;3\n4;5;6\n7;8;9\n");
    restart(args({"tarnel", path}));
    runEveryCommand();
    const std::vector<std::string> before = table();
    EXPECT_EQ(journals().size(), 1u);

    crashAndRestart(path, wxYES, {L"\u201Edaten.csv\u201C", L"11 ungesicherte \u00C4nderungen", L"die letzte vom"});
    EXPECT_EQ(table(), before);
    EXPECT_EQ(frame->GetTitle(), "tarnel [daten.csv]*");
    EXPECT_FALSE(frame->GetMenuBar()->IsEnabled(ID_UNDO));
    EXPECT_EQ(xqCoFi->separator, '\t');
    EXPECT_TRUE(frame->GetMenuBar()->IsChecked(ID_SEP_TAB));

    // The journal goes on: another change, another crash, all of it back.
    editCell(9, 0, "weiter");
    const std::vector<std::string> more = table();
    crashAndRestart(path, wxYES, {L"12 ungesicherte"});
    EXPECT_EQ(table(), more);
}

TEST_F(JournalTest, NeinOpensTheFileAsItIsAndSetsTheJournalAside)
{
    const wxString path = writeFile(tmp.path("daten.csv"), "a;b\n");
    restart(args({"tarnel", path}));
    editCell(0, 0, "x");
    crashAndRestart(path, wxNO, {L"1 ungesicherte \u00C4nderung vom", L"Soll sie wiederhergestellt"});
    EXPECT_EQ(at(0, 0), "a");
    EXPECT_EQ(frame->GetTitle(), "tarnel [daten.csv]");
    EXPECT_TRUE(journals().empty());
    EXPECT_EQ(journals(".abgelegt").size(), 1u);
    restart(args({"tarnel", path}));  // asks no more
    EXPECT_EQ(at(0, 0), "a");
}

TEST_F(JournalTest, AFileChangedSinceIsNeverReplayedOnto)
{
    const wxString path = writeFile(tmp.path("daten.csv"), "a;b\n");
    restart(args({"tarnel", path}));
    editCell(0, 0, "x");
    writeFile(path, "a;c\n");
    LogCapture log;
    restart(args({"tarnel", path}));
    EXPECT_EQ(at(0, 1), "c");
    EXPECT_EQ(at(0, 0), "a");
    ASSERT_EQ(log.errors.size(), 1u);
    ASSERT_EQ(journals(".abgelegt").size(), 1u);
    EXPECT_NE(log.errors[0].Find(L"seither ge\u00E4ndert"), wxNOT_FOUND) << log.errors[0];
    EXPECT_NE(log.errors[0].Find(journals(".abgelegt")[0]), wxNOT_FOUND) << log.errors[0];
}

TEST_F(JournalTest, ATableWithoutAFileIsOfferedAtAStartWithoutAFile)
{
    editCell(2, 3, "ohne");
    wxTEST_DIALOG(restart(args({"tarnel"})), ExpectMessage(wxYES, {L"die Tabelle ohne Datei", L"1 ungesicherte"}));
    EXPECT_EQ(at(2, 3), "ohne");
    EXPECT_EQ(frame->GetTitle(), "tarnel*");
}

TEST_F(JournalTest, ATornLastRecordLosesOnlyThatCommand)
{
    const wxString path = writeFile(tmp.path("daten.csv"), "a;b\n");
    restart(args({"tarnel", path}));
    editCell(0, 0, "eins");
    editCell(1, 0, "zwei");
    const std::vector<std::string> first = {at(0, 0)};
    restart(args({"tarnel"}));  // leaves the journal of the file
    ASSERT_EQ(journals().size(), 1u);
    const wxString journal = journals()[0];
    const std::string bytes = readFile(journal);
    writeFile(journal, bytes.substr(0, bytes.size() - 3));
    crashAndRestart(path, wxYES, {L"1 ungesicherte", L"nicht mehr vollst\u00E4ndig ins Journal geschrieben"});
    EXPECT_EQ(at(0, 0), "eins");
    EXPECT_EQ(at(1, 0), "");
    // Written on from where the sound records end, so that what follows
    // the cut is read back too.
    editCell(2, 0, "drei");
    crashAndRestart(path, wxYES, {L"2 ungesicherte"});
    EXPECT_EQ(at(2, 0), "drei");
}

TEST_F(JournalTest, AFlippedByteIsReportedAndOnlyWhatCameBeforeIsOffered)
{
    const wxString path = writeFile(tmp.path("daten.csv"), "a;b\n");
    restart(args({"tarnel", path}));
    editCell(0, 0, "eins");
    editCell(1, 0, "zwei");
    editCell(2, 0, "drei");
    restart(args({"tarnel"}));
    const wxString journal = journals()[0];
    std::string bytes = readFile(journal);
    // A byte inside the second record's text ("zwei").
    const size_t second = bytes.find("zwei");
    ASSERT_NE(second, std::string::npos);
    bytes[second] = 'Z';
    writeFile(journal, bytes);
    crashAndRestart(path, wxYES, {L"1 ungesicherte", L"besch\u00E4digt"});
    EXPECT_EQ(at(0, 0), "eins");
    EXPECT_EQ(at(1, 0), "");
    EXPECT_EQ(at(2, 0), "");
}

// A sound record that the table cannot take (an edit far below its last
// row) stops the replay there, is told as what it is, not as damage, and
// the journal is kept aside whole.
TEST_F(JournalTest, AChangeTheTableCannotTakeIsToldAndTheJournalKeptWhole)
{
    const wxString path = writeFile(tmp.path("daten.csv"), "a;b\n");
    restart(args({"tarnel", path}));
    editCell(0, 0, "eins");
    restart(args({"tarnel"}));
    const wxString journal = journals()[0];
    writeFile(journal, readFile(journal) + bytesOf(xqJournalRecordOf(Cmd(Cmd::edit, 5000, 0), "weit")) +
                           bytesOf(xqJournalRecordOf(Cmd(Cmd::edit, 1, 0), "danach")));
    LogCapture log;
    crashAndRestart(path, wxYES, {L"3 ungesicherte"});
    EXPECT_EQ(at(0, 0), "eins");
    EXPECT_EQ(at(1, 0), "");
    EXPECT_EQ(frame->GetTitle(), "tarnel [daten.csv]*");
    ASSERT_EQ(log.errors.size(), 1u);
    EXPECT_NE(log.errors[0].Find(L"Die 2. \u00C4nderung des Journals passt nicht"), wxNOT_FOUND) << log.errors[0];
    EXPECT_EQ(log.errors[0].Find(L"besch\u00E4digt"), wxNOT_FOUND) << log.errors[0];
    const std::vector<wxString> aside = journals(".abgelegt");
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(readJournal(readFile(aside[0])).records.size(), 3u);
}

TEST_F(JournalTest, AJournalThatCannotBeWrittenIsToldOnceAndEditingGoesOn)
{
    // The state folder's place taken by a file: no user, root included, can
    // make the folder there.
    const wxString state = xqJournalStateHome();
    wxFileName::Mkdir(state, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    writeFile(xqJournalFolder(), "kein Ordner");
    LogCapture log;
    editCell(0, 0, "x");
    editCell(1, 0, "y");
    wxRemoveFile(xqJournalFolder());
    EXPECT_EQ(at(0, 0), "x");
    EXPECT_EQ(at(1, 0), "y");
    ASSERT_EQ(log.errors.size(), 1u);
    EXPECT_NE(log.errors[0].Find(L"nicht mitgeschrieben"), wxNOT_FOUND) << log.errors[0];
}

// A file that names its separator comes back with it, and the separator
// chosen before stays the one the setting keeps.
TEST_F(JournalTest, AFileThatNamesItsSeparatorKeepsTheChoice)
{
    const wxString path = writeFile(tmp.path("daten.csv"), "sep=,\na,b\n");
    restart(args({"tarnel", path}));
    ASSERT_EQ(xqCoFi->separator, ',');
    editCell(0, 1, "x");
    crashAndRestart(path, wxYES, {L"1 ungesicherte"});
    EXPECT_EQ(at(0, 1), "x");
    EXPECT_EQ(xqCoFi->separator, ',');
    EXPECT_EQ(xqCoFi->choiceOfSeparator(), ';');
}

// While a start asks about a journal, it holds it: a second start on the
// same file meanwhile finds it in use, and cannot set it aside under the
// first window, which goes on writing into it.
TEST_F(JournalTest, AJournalBeingAskedAboutIsHeld)
{
    const wxString path = writeFile(tmp.path("daten.csv"), "a;b\n");
    restart(args({"tarnel", path}));
    editCell(0, 0, "x");
    ASSERT_EQ(journals().size(), 1u);
    const wxString journal = journals()[0];
    class HeldWhileAsked : public wxExpectModalBase<wxMessageDialog, HeldWhileAsked>
    {
    public:
        explicit HeldWhileAsked(const wxString& journal) : journal(journal) {}

    protected:
        int OnInvoked(wxMessageDialog* WXUNUSED(dialog)) const override
        {
            xqJournalFile second;
            EXPECT_FALSE(second.open(journal)) << "a second start could take the journal being asked about";
            return wxID_YES;
        }

    private:
        wxString journal;
    };
    wxTEST_DIALOG(restart(args({"tarnel", path})), HeldWhileAsked(journal));
    EXPECT_EQ(at(0, 0), "x");
    editCell(1, 0, "y");
    EXPECT_EQ(journals(), std::vector<wxString>{journal});
}

#ifndef __WINDOWS__
// A journal folder that is a link, or that other users may write into, is
// not used: the journal is off, and said to be, and a journal planted there
// is never offered.
TEST_F(JournalTest, AFolderOthersCouldWriteIsNotUsed)
{
    const wxString path = writeFile(tmp.path("daten.csv"), "a;b\n");
    const wxString folder = xqJournalFolder();
    TempDir elsewhere;
    const struct
    {
        const char* what;
        const wchar_t* told;
        std::function<void()> make;
    } cases[] = {
        {"a link", L"symbolische Verkn\u00FCpfung",
         [&] { ASSERT_EQ(symlink(elsewhere.dir().fn_str(), folder.fn_str()), 0); }},
        {"writable by everyone", L"andere Benutzer schreiben",
         [&] {
             ASSERT_TRUE(wxFileName::Mkdir(folder, 0700, wxPATH_MKDIR_FULL));
             ASSERT_EQ(chmod(folder.fn_str(), 0777), 0);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A window with an edit killed while the folder was sound: its
        // journal stands in the folder made unsound afterwards.
        restart(args({"tarnel", path}));
        editCell(0, 0, "x");
        const std::vector<wxString> before = journals();
        ASSERT_EQ(before.size(), 1u);
        const std::string planted = readFile(before[0]);
        wxFileName::Rmdir(folder, wxPATH_RMDIR_RECURSIVE);
        c.make();
        writeFile(folder + "/" + wxFileName(before[0]).GetFullName(), planted);
        {
            LogCapture log;
            restart(args({"tarnel", path}));  // no question
            EXPECT_EQ(at(0, 0), "a");
            editCell(1, 0, "y");
            ASSERT_EQ(log.errors.size(), 1u);
            EXPECT_NE(log.errors[0].Find(c.told), wxNOT_FOUND) << log.errors[0];
        }
        EXPECT_EQ(readFile(folder + "/" + wxFileName(before[0]).GetFullName()), planted);
        if (wxFileName(folder).Exists(wxFILE_EXISTS_SYMLINK | wxFILE_EXISTS_NO_FOLLOW))
            wxRemoveFile(folder);
        wxFileName::Rmdir(folder, wxPATH_RMDIR_RECURSIVE);
        wxFileName::Rmdir(elsewhere.dir(), wxPATH_RMDIR_RECURSIVE);
        wxFileName::Mkdir(elsewhere.dir(), 0700);
    }
}
#endif

// A command whose journal record finds no memory (a large paste's text) is
// done all the same, and the message says so: the journal records nothing
// more, since a journal without that command would replay the later ones
// onto the wrong table. What came before it comes back after a crash.
TEST_F(JournalTest, ARecordWithoutMemoryIsToldAndTheJournalKeepsWhatCameBefore)
{
    const wxString path = writeFile(tmp.path("daten.csv"), "a;b\n");
    restart(args({"tarnel", path}));
    editCell(0, 0, "vorher");
    ASSERT_TRUE(putClipboardText("p\tq\nr\ts"));
    grid()->SetGridCursor(2, 0);
    LogCapture log;
    xqJournalBeforeRecord = [] { throw std::bad_alloc(); };
    command(ID_PASTE);
    xqJournalBeforeRecord = nullptr;
    EXPECT_EQ(at(2, 0), "p");
    EXPECT_EQ(at(3, 1), "s");
    ASSERT_EQ(log.errors.size(), 1u);
    EXPECT_NE(log.errors[0].Find(L"nicht mitgeschrieben"), wxNOT_FOUND) << log.errors[0];
    EXPECT_NE(log.errors[0].Find(L"reicht der Speicher nicht"), wxNOT_FOUND) << log.errors[0];
    editCell(5, 0, "danach");
    EXPECT_EQ(log.errors.size(), 1u);

    crashAndRestart(path, wxYES, {L"1 ungesicherte"});
    EXPECT_EQ(table(), (std::vector<std::string>{"100x26", "0,0=vorher", "0,1=b"}));
}

#ifndef _WIN32
// Folder modes are POSIX's: on Windows a read-only flag on a folder does not
// keep files out of it.
TEST_F(JournalTest, AReadOnlyStateFolderIsToldOnce)
{
    ASSERT_TRUE(wxFileName::Mkdir(xqJournalFolder(), 0700, wxPATH_MKDIR_FULL));
    chmod(xqJournalFolder().fn_str(), 0500);
    const bool writable = access(xqJournalFolder().fn_str(), W_OK) == 0;  // root writes anyway
    LogCapture log;
    editCell(0, 0, "x");
    editCell(1, 0, "y");
    chmod(xqJournalFolder().fn_str(), 0700);
    if (writable)
        GTEST_SKIP() << "this user may write into a read-only folder";
    EXPECT_EQ(log.errors.size(), 1u);
}
#endif

TEST_F(JournalTest, ASecondWindowOnTheFileKeepsAJournalOfItsOwn)
{
    const wxString path = writeFile(tmp.path("daten.csv"), "a;b\n");
    restart(args({"tarnel", path}));
    editCell(0, 0, "hier");
    restart(args({"tarnel"}));
    ASSERT_EQ(journals().size(), 1u);
    const wxString first = journals()[0];
    // Another window holds this journal: it is neither offered nor written.
    xqJournalFile other;
    ASSERT_TRUE(other.open(first));
    const std::string held = readFile(first);
    restart(args({"tarnel", path}));
    EXPECT_EQ(at(0, 0), "a");
    editCell(0, 1, "dort");
    EXPECT_EQ(readFile(first), held);
    EXPECT_EQ(journals().size(), 2u);
    other.close();
}

// A load keeps the larger size of the table before it, and the journal
// records that size: the replay builds it again, however far the file's own
// size falls short of it, so that a paste reaches as far and an edit in the
// last cell fits.
TEST_F(JournalTest, TheReplayRebuildsTheTableAsLargeAsItWas)
{
    const wxString small = writeFile(tmp.path("klein.csv"), "a;b\n1;2\n3;4\n5;6\n");
    const struct
    {
        const char* what;
        std::function<void()> grow;
        int lines, fields;  // of the paste, within the table as it was
    } cases[] = {
        {"rows of the file opened before",
         [&] {
             std::string lines;
             for (int i = 0; i < 1000300; ++i)
                 lines += "g\n";
             restart(args({"tarnel", writeFile(tmp.path("gross.csv"), lines)}));
             ASSERT_TRUE(frame->setFile(small));
         },
         300, 2},
        {"columns inserted and saved",
         [&] {
             restart(args({"tarnel", small}));
             for (int i = 0; i < 2; ++i)
                 wxTEST_DIALOG(command(ID_INS_COLS), EnterLines<xqInsDia>(3, 10000));
             command(ID_SAVE);
         },
         2, 40},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.grow();
        const int rows = grid()->GetNumberRows();
        const int cols = grid()->GetNumberCols();
        // Far beyond the 100 by 26 cells the file alone gives.
        ASSERT_TRUE(rows > 1000100 || cols > 10026) << rows << "x" << cols;
        wxString pasted;
        for (int line = 0; line < c.lines; ++line)
            for (int field = 0; field < c.fields; ++field)
                pasted << "p" << line << "." << field << (field + 1 < c.fields ? "\t" : "\n");
        ASSERT_TRUE(putClipboardText(pasted));
        grid()->SetGridCursor(0, 0);
        command(ID_PASTE);
        const std::string last = "p" + std::to_string(c.lines - 1) + "." + std::to_string(c.fields - 1);
        ASSERT_EQ(at(c.lines - 1, c.fields - 1), last);
        editCell(rows - 1, cols - 1, "ende");
        LogCapture log;
        crashAndRestart(small, wxYES, {L"2 ungesicherte"});
        EXPECT_TRUE(log.errors.empty()) << (log.errors.empty() ? "" : log.errors[0].utf8_string());
        EXPECT_EQ(grid()->GetNumberRows(), rows);
        EXPECT_EQ(grid()->GetNumberCols(), cols);
        EXPECT_EQ(at(c.lines - 1, c.fields - 1), last);
        EXPECT_EQ(at(rows - 1, cols - 1), "ende");
        startClean(args({"tarnel"}));
    }
}

// A save keeps the restore record, but the file saved holds the cells as
// the command left them: the journal begins with what restore puts back.
TEST_F(JournalTest, ARestoreAfterASaveComesBack)
{
    const std::string original = "a;b;c\n1;2;3\n4;5;6\n";
    const struct
    {
        const char* what;
        std::function<void()> command;
        std::string saved;
    } cases[] = {
        {"a clear",
         [&] {
             grid()->SelectBlock(0, 1, 2, 2);
             command(ID_DELETE);
         },
         "a;;\n1;;\n4;;\n"},
        {"a ragged paste",
         [&] {
             ASSERT_TRUE(putClipboardText("x\ty\tz\nw\n"));
             grid()->SetGridCursor(1, 0);
             command(ID_PASTE);
         },
         "a;b;c\nx;y;z\nw;5;6\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const wxString path = writeFile(tmp.path("daten.csv"), original);
        restart(args({"tarnel", path}));
        c.command();
        command(ID_SAVE);
        ASSERT_EQ(readFile(path), c.saved);
        ASSERT_TRUE(frame->GetMenuBar()->IsEnabled(ID_UNDO));
        command(ID_UNDO);
        ASSERT_EQ(frame->GetTitle(), "tarnel [daten.csv]*");
        crashAndRestart(path, wxYES, {L"1 ungesicherte"});
        command(ID_SAVE);
        EXPECT_EQ(readFile(path), original);
        startClean(args({"tarnel"}));
    }
}

// A smaller font lets more rows in than the grid could show at the rows'
// first height; the journal records the height, before its first record
// or between them, and the replay builds the table with it.
TEST_F(JournalTest, RowsThatASmallerFontLetInComeBack)
{
    for (const bool first : {true, false}) {
        SCOPED_TRACE(first ? "font made smaller before the first change" : "font made smaller between changes");
        restart(args({"tarnel"}));
        const int height = grid()->GetDefaultRowSize();
        const int inserts = static_cast<int>(linesThatFit(height) / 1000000) + 3;
        for (int i = 0; i < inserts; ++i) {
            if (i == (first ? 0 : 1))
                for (int step = 0; step < 4; ++step)
                    command(ID_FONT_DOWN);
            grid()->SetGridCursor(0, 0);
            wxTEST_DIALOG(command(ID_INS_ROWS), EnterLines<xqInsDia>(1000000000, 1000000));
        }
        ASSERT_LT(grid()->GetDefaultRowSize(), height);
        const int rows = grid()->GetNumberRows();
        ASSERT_GT(static_cast<size_t>(rows), linesThatFit(height));
        editCell(0, 0, "oben");
        LogCapture log;
        wxTEST_DIALOG(restart(args({"tarnel"})), ExpectMessage(wxYES, {L"die Tabelle ohne Datei"}));
        EXPECT_TRUE(log.errors.empty()) << (log.errors.empty() ? "" : log.errors[0].utf8_string());
        EXPECT_EQ(grid()->GetNumberRows(), rows);
        EXPECT_EQ(at(0, 0), "oben");
        startClean(args({"tarnel"}));
    }
}

// A bit flipped in a record's length is told like any other damage, and
// what came before it is offered.
TEST_F(JournalTest, AFlippedBitInARecordsLengthIsReported)
{
    const wxString path = writeFile(tmp.path("daten.csv"), "a;b\n");
    restart(args({"tarnel", path}));
    for (int row = 0; row < 7; ++row)
        editCell(row, 0, wxString::Format("zeile %d", row));
    restart(args({"tarnel"}));
    const wxString journal = journals()[0];
    std::string bytes = readFile(journal);
    const xqJournalScan scan = readJournal(bytes);
    ASSERT_EQ(scan.records.size(), 7u);
    // The length's highest byte, in the head before the third record.
    bytes[scan.records[2].offset - xqJournalRecordHead(scan.form) + 7] ^= 0x01;
    writeFile(journal, bytes);
    crashAndRestart(path, wxYES, {L"2 ungesicherte", L"besch\u00E4digt"});
    EXPECT_EQ(at(1, 0), "zeile 1");
    EXPECT_EQ(at(2, 0), "");
}

// Memory that runs out while the records run again (the seam throws as an
// allocation would) stops the replay with a message that says how far the
// table came; the journal is set aside, and what follows is not written
// into a journal whose base the table no longer is.
TEST_F(JournalTest, MemoryThatRunsOutInTheReplayIsToldAndTheJournalKeptAside)
{
    const struct
    {
        int failAt;  // the record whose reading finds no memory
        std::vector<std::string> table;
        const wchar_t* told;
    } cases[] = {
        {1, {"100x26", "0,0=eins", "0,1=b"}, L"zeigt 1 der 3 ungesicherten"},
        {0, {"100x26", "0,0=a", "0,1=b"}, L"wie sie geladen wurde"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failAt);
        const wxString path = writeFile(tmp.path("daten.csv"), "a;b\n");
        restart(args({"tarnel", path}));
        editCell(0, 0, "eins");
        editCell(1, 0, "zwei");
        editCell(2, 0, "drei");
        int reads = 0;
        xqJournalBeforeReplay = [&] {
            if (reads++ == c.failAt)
                throw std::bad_alloc();
        };
        LogCapture log;
        crashAndRestart(path, wxYES, {L"3 ungesicherte"});
        xqJournalBeforeReplay = nullptr;
        EXPECT_EQ(table(), c.table);
        ASSERT_EQ(log.errors.size(), 1u);
        EXPECT_NE(log.errors[0].Find(L"reicht der Speicher nicht"), wxNOT_FOUND) << log.errors[0];
        EXPECT_NE(log.errors[0].Find(c.told), wxNOT_FOUND) << log.errors[0];
        ASSERT_EQ(journals(".abgelegt").size(), 1u);
        EXPECT_NE(log.errors[0].Find(journals(".abgelegt")[0]), wxNOT_FOUND) << log.errors[0];
        EXPECT_TRUE(journals().empty());
        editCell(5, 0, "danach");
        EXPECT_TRUE(journals().empty());
        startClean(args({"tarnel"}));
        wxFileName::Rmdir(xqJournalFolder(), wxPATH_RMDIR_RECURSIVE);
    }
}

// A paste that reaches beyond the table's edges keeps in its record only
// the fields that landed, and the replay lays down exactly those, without
// the message the paste gave, over the same cells: restore after it takes
// back what it took back in the window (the edits since inside the pasted
// lines' fields, not those beside a shorter line).
TEST_F(JournalTest, AClippedPasteComesBackExactlyAndItsRecordHoldsOnlyWhatLanded)
{
    const wxString path = writeFile(tmp.path("daten.csv"), "a;b;c\n1;2;3\n");
    restart(args({"tarnel", path}));
    editCell(97, 24, "vorher");
    // Ragged lines, an empty field that leaves its cell alone, quoted fields
    // with a TAB and a line break; then thousands of lines below the table
    // and fields beyond its right edge.
    std::string clip = "x\t\"mit\tTab\"\tweg1\n\t\"zwei\nZeilen\"\neinzeln\n\"\"\"q\"\"\"\tz\tweg2\tweg3\n";
    for (int line = 0; line < 20000; ++line)
        clip += "unter\tdem\tRand\t" + std::to_string(line) + "\n";
    ASSERT_TRUE(putClipboardText(wxString::FromUTF8(clip)));
    grid()->SetGridCursor(96, 24);
    wxTEST_DIALOG(command(ID_PASTE),
                  ExpectMessage(wxID_OK, {L"Nicht eingef\u00FCgt: 20.000 Zeilen und 2 Spalten"}));
    ASSERT_EQ(at(96, 25), "mit\tTab");
    ASSERT_EQ(at(97, 24), "vorher");
    ASSERT_EQ(at(97, 25), "zwei\nZeilen");
    ASSERT_EQ(at(99, 24), "\"q\"");
    ASSERT_EQ(journals().size(), 1u);
    EXPECT_LT(readFile(journals()[0]).size(), 2048u) << "the record holds more than the fields that landed";
    editCell(97, 24, "drunter");
    editCell(98, 25, "daneben");
    command(ID_UNDO);
    const std::vector<std::string> shown = table();
    ASSERT_EQ(at(97, 24), "vorher");
    ASSERT_EQ(at(98, 25), "daneben");
    ASSERT_EQ(at(98, 24), "");

    LogCapture log;
    crashAndRestart(path, wxYES, {L"5 ungesicherte"});
    EXPECT_TRUE(log.errors.empty()) << (log.errors.empty() ? "" : log.errors[0].utf8_string());
    EXPECT_EQ(table(), shown);
}

// A paste of more than a megabyte has its record written from the
// journal's own thread: it comes back after a crash like any other, and
// a record that finds no memory there is told with the next command.
TEST_F(JournalTest, ALargePastesRecordComesBackAndItsFailureIsTold)
{
    const wxString path = writeFile(tmp.path("daten.csv"), "a;b\n");
    const std::string clip = largePasteText();
    ASSERT_GT(clip.size(), 1u << 20);
    restart(args({"tarnel", path}));
    ASSERT_TRUE(putClipboardText(wxString::FromUTF8(clip)));
    grid()->SetGridCursor(0, 1);
    command(ID_PASTE);
    editCell(0, 0, "danach");
    const std::vector<std::string> pasted = table();
    crashAndRestart(path, wxYES, {L"2 ungesicherte"});
    EXPECT_EQ(table(), pasted);

    startClean(args({"tarnel", path}));
    LogCapture log;
    xqJournalBeforeRecord = [] { throw std::bad_alloc(); };
    grid()->SetGridCursor(0, 1);
    command(ID_PASTE);
    EXPECT_EQ(at(99, 20), std::string(600, static_cast<char>('a' + (99 + 19) % 26)));
    editCell(0, 0, "danach");  // waits for the record, and hears why it failed
    xqJournalBeforeRecord = nullptr;
    ASSERT_EQ(log.errors.size(), 1u);
    EXPECT_NE(log.errors[0].Find(L"reicht der Speicher nicht"), wxNOT_FOUND) << log.errors[0];
}

#if defined(TARNEL_JOURNALCHILD) && !defined(__WINDOWS__)
// SIGTERM (a logout, a shutdown) while a large paste's record is being
// written on its own thread waits for the record: the next start brings the
// paste back whole.
TEST_F(JournalTest, ASignalThatEndsTheProgramWaitsForALargePastesRecord)
{
    const wxString path = writeFile(tmp.path("daten.csv"), "a;b\n");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        execl(TARNEL_JOURNALCHILD, TARNEL_JOURNALCHILD, "--paste-then-term", static_cast<const char*>(path.fn_str()),
              nullptr);
        _exit(127);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    crashAndRestart(path, wxYES, {L"1 ungesicherte \u00C4nderung"});
    EXPECT_EQ(at(0, 1), std::string(600, 'a'));
    EXPECT_EQ(at(99, 20), std::string(600, static_cast<char>('a' + (99 + 19) % 26)));
}
#endif

namespace
{
// Moves a file under another name, as a rename or an unmount would.
void moveFile(const wxString& from, const wxString& to)
{
    ASSERT_TRUE(wxRenameFile(from, to, true)) << from << " -> " << to;
}

// The file's time of change set an hour later, its bytes left alone.
void touchLater(const wxString& path)
{
    wxDateTime later = wxDateTime::Now() + wxTimeSpan::Hour();
    ASSERT_TRUE(wxFileName(path).SetTimes(nullptr, &later, nullptr));
}
}  // namespace

// A journal belongs to the file, not to its name: it is offered where the
// very file is opened with its content as the journal found it (renamed,
// through a linked folder, touched, written again with the same bytes), and
// only a file whose bytes are others is called changed.
TEST_F(JournalTest, TheJournalFollowsTheFileAndItsContent)
{
    const std::string original = "a;b\n1;2\n";
    const struct
    {
        const char* what;
        std::function<wxString(const wxString& dir)> first;    // makes the file; the path to open first
        std::function<wxString(const wxString& path)> change;  // the path to open afterwards
        const wchar_t* part;  // of the question, or where none is asked, of the message
        bool offered;
    } cases[] = {
        {"renamed", nullptr,
         [](const wxString& path) {
             const wxString renamed = wxFileName(path).GetPath() + "/umbenannt.csv";
             moveFile(path, renamed);
             return renamed;
         },
         L"\u201Eumbenannt.csv\u201C gibt es 1 ungesicherte", true},
#ifndef _WIN32
        {"reached through a linked folder",
         [&](const wxString& dir) {
             wxFileName::Mkdir(dir + "/echt", 0700);
             writeFile(dir + "/echt/daten.csv", original);
             EXPECT_EQ(symlink((dir + "/echt").fn_str(), (dir + "/verweis").fn_str()), 0);
             return dir + "/verweis/daten.csv";
         },
         [](const wxString& path) { return wxFileName(path).GetPath() + "/../echt/daten.csv"; }, L"1 ungesicherte",
         true},
#endif
        {"touched", nullptr,
         [](const wxString& path) {
             touchLater(path);
             return path;
         },
         L"1 ungesicherte", true},
        {"written again with the same bytes", nullptr,
         [&](const wxString& path) {
             writeFile(path + ".neu", original);
             touchLater(path + ".neu");
             moveFile(path + ".neu", path);
             return path;
         },
         L"1 ungesicherte", true},
        {"changed", nullptr,
         [](const wxString& path) {
             writeFile(path, "a;c\n1;2\n");
             return path;
         },
         L"seither ge\u00E4ndert", false},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const wxString dir = tmp.path(wxString::Format("fall%d", ++round));
        ASSERT_TRUE(wxFileName::Mkdir(dir, 0700));
        const wxString first = c.first ? c.first(dir) : writeFile(dir + "/daten.csv", original);
        restart(args({"tarnel", first}));
        editCell(1, 0, "neu");
        const wxString opened = c.change(wxFileName(first).GetFullPath());
        LogCapture log;
        if (c.offered) {
            crashAndRestart(opened, wxYES, {c.part});
            EXPECT_EQ(at(1, 0), "neu");
            EXPECT_TRUE(log.errors.empty()) << log.errors[0];
        } else {
            restart(args({"tarnel", opened}));
            EXPECT_EQ(at(1, 0), "1");
            ASSERT_EQ(log.errors.size(), 1u);
            EXPECT_NE(log.errors[0].Find(c.part), wxNOT_FOUND) << log.errors[0];
        }
        startClean(args({"tarnel"}));
    }
}

// A file that is not there for now (a share not mounted) keeps its journal,
// and the message says the file is missing; once it is back, it is offered.
TEST_F(JournalTest, AFileAbsentForNowKeepsItsJournal)
{
    const wxString path = writeFile(tmp.path("daten.csv"), "a;b\n");
    restart(args({"tarnel", path}));
    editCell(0, 0, "x");
    moveFile(path, tmp.path("weg.tmp"));
    {
        LogCapture log;
        restart(args({"tarnel", path}));
        ASSERT_EQ(log.errors.size(), 1u);
        EXPECT_NE(log.errors[0].Find(L"die Datei fehlt"), wxNOT_FOUND) << log.errors[0];
        EXPECT_EQ(log.errors[0].Find(L"ge\u00E4ndert"), wxNOT_FOUND) << log.errors[0];
        EXPECT_EQ(journals().size(), 1u);
        EXPECT_TRUE(journals(".abgelegt").empty());
    }
    restart(args({"tarnel"}));
    moveFile(tmp.path("weg.tmp"), path);
    crashAndRestart(path, wxYES, {L"1 ungesicherte"});
    EXPECT_EQ(at(0, 0), "x");
}

// The journal of a file renamed and not opened since, which nobody wrote
// for a week, is set aside rather than kept for good; the renamed file
// opened later is still offered it.
TEST_F(JournalTest, AnOrphanedJournalIsSetAsideAndStillOffered)
{
    const wxString path = writeFile(tmp.path("daten.csv"), "a;b\n");
    restart(args({"tarnel", path}));
    editCell(0, 0, "x");
    restart(args({"tarnel"}));
    moveFile(path, tmp.path("neu.csv"));
    ASSERT_EQ(journals().size(), 1u);
    wxDateTime weekAgo = wxDateTime::Now() - wxTimeSpan::Days(8);
    ASSERT_TRUE(wxFileName(journals()[0]).SetTimes(nullptr, &weekAgo, nullptr));
    restart(args({"tarnel", writeFile(tmp.path("andere.csv"), "c;d\n")}));
    EXPECT_TRUE(journals().empty());
    EXPECT_EQ(journals(".abgelegt").size(), 1u);
    crashAndRestart(tmp.path("neu.csv"), wxYES, {L"\u201Eneu.csv\u201C gibt es 1 ungesicherte", L"abgelegt"});
    EXPECT_EQ(at(0, 0), "x");
}

// What a start says of a journal it does not offer is what happened to it.
TEST_F(JournalTest, TheMessageSaysWhatBecameOfTheJournal)
{
    const struct
    {
        const char* what;
        std::function<void(const wxString& path, const wxString& journal)> change;
        const wchar_t* told;  // nullptr: nothing is said
        const wchar_t* notTold;
        size_t live, aside;  // journals left, and set aside
    } cases[] = {
        {"the file deleted", [](const wxString& path, const wxString&) { wxRemoveFile(path); }, L"die Datei fehlt",
         L"ge\u00E4ndert", 1, 0},
        {"an empty journal (a full disk)", [](const wxString&, const wxString& journal) { writeFile(journal, ""); },
         L"leer", L"besch\u00E4digt", 0, 0},
        {"a journal whose head was cut short",
         [](const wxString&, const wxString& journal) { writeFile(journal, readFile(journal).substr(0, 30)); }, L"leer",
         L"besch\u00E4digt", 0, 0},
        {"a journal whose only record was cut short while it was written",
         [](const wxString&, const wxString& journal) {
             const std::string bytes = readFile(journal);
             writeFile(journal, bytes.substr(0, readJournal(bytes).baseEnd + 3));
         },
         L"nicht mehr vollst\u00E4ndig", L"besch\u00E4digt", 0, 0},
        {"a journal whose only record is damaged",
         [](const wxString&, const wxString& journal) {
             std::string bytes = readFile(journal);
             bytes[bytes.find('x', readJournal(bytes).baseEnd)] = 'y';
             writeFile(journal, bytes);
         },
         L"besch\u00E4digt", L"0 ungesicherte", 0, 1},
        {"another file's journal under this file's name",
         [](const wxString& path, const wxString& journal) {
             const std::string bytes = readFile(journal);
             const xqJournalScan scan = readJournal(bytes);
             xqJournalBase other =
                 xqJournalBaseOf(writeFile(wxFileName(path).GetPath() + "/andere.csv", "x;y;z\n"), ';');
             other.rows = scan.base.rows;
             other.cols = scan.base.cols;
             writeFile(journal, xqJournalHeadOf(other) + bytes.substr(scan.baseEnd));
         },
         nullptr, nullptr, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const wxString path = writeFile(tmp.path("daten.csv"), "a;b\n");
        restart(args({"tarnel", path}));
        editCell(0, 0, "x");
        restart(args({"tarnel"}));
        ASSERT_EQ(journals().size(), 1u);
        c.change(path, journals()[0]);
        {
            LogCapture log;
            restart(args({"tarnel", path}));
            if (!c.told) {
                EXPECT_TRUE(log.errors.empty()) << log.errors[0];
            } else {
                ASSERT_EQ(log.errors.size(), 1u);
                EXPECT_NE(log.errors[0].Find(c.told), wxNOT_FOUND) << log.errors[0];
                EXPECT_EQ(log.errors[0].Find(c.notTold), wxNOT_FOUND) << log.errors[0];
            }
        }
        EXPECT_EQ(journals().size(), c.live);
        EXPECT_EQ(journals(".abgelegt").size(), c.aside);
        startClean(args({"tarnel"}));
    }
}

// A journal set aside because its file had changed is offered again once
// the file holds what the journal found (put back from a copy); the
// question says it was set aside, and one taken back is written on.
TEST_F(JournalTest, ASetAsideJournalThatFitsAgainIsOffered)
{
    const wxString path = writeFile(tmp.path("daten.csv"), "a;b\n");
    restart(args({"tarnel", path}));
    editCell(0, 0, "x");
    writeFile(path, "a;c\n");
    {
        LogCapture log;
        restart(args({"tarnel", path}));
        ASSERT_EQ(log.errors.size(), 1u);
        ASSERT_EQ(journals(".abgelegt").size(), 1u);
    }
    restart(args({"tarnel"}));
    writeFile(path, "a;b\n");
    crashAndRestart(path, wxYES, {L"1 ungesicherte", L"abgelegt"});
    EXPECT_EQ(at(0, 0), "x");
    EXPECT_TRUE(journals(".abgelegt").empty());
    editCell(1, 0, "y");
    crashAndRestart(path, wxYES, {L"2 ungesicherte"});
    EXPECT_EQ(at(1, 0), "y");
}

// The file is read before its journal is asked about; a journal taken whose
// separator is not the one chosen now reads the file again with its own,
// which its records apply to, and the choice stays the user's.
TEST_F(JournalTest, AJournalTakenReadsTheFileWithItsSeparator)
{
    const wxString path = writeFile(tmp.path("daten.csv"), "a,b\n1,2\n");
    restart(args({"tarnel", path}), true);
    ASSERT_EQ(at(1, 1), "2");
    editCell(1, 1, "neu");
    wxTEST_DIALOG(restart(args({"tarnel", path}), false), ExpectMessage(wxYES, {L"1 ungesicherte"}));
    EXPECT_EQ(table(), (std::vector<std::string>{"100x26", "0,0=a", "0,1=b", "1,0=1", "1,1=neu"}));
    EXPECT_EQ(xqCoFi->separator, ',');
}

// A start whose file cannot be read tells that first, and only then asks
// about the journal of the table without a file it starts with: the two
// never stand over each other.
TEST_F(JournalTest, AnUnreadableFileIsToldBeforeTheQuestion)
{
    editCell(0, 0, "ohne");
    const wxString notAFile = tmp.path("ordner.csv");
    ASSERT_TRUE(wxFileName::Mkdir(notAFile, 0700));
    wxLog* old = wxLog::SetActiveTarget(new xqLog);
    wxTEST_DIALOG(restart(args({"tarnel", notAFile})), ExpectMessage(wxID_OK, {L"ist keine Datei"}),
                  ExpectMessage(wxYES, {L"die Tabelle ohne Datei"}));
    delete wxLog::SetActiveTarget(old);
    EXPECT_EQ(at(0, 0), "ohne");
}

#ifndef _WIN32
// Where the state folder lets no journal be moved, the message says the set
// aside failed, and the journal, made read-only where it lies, is neither
// offered nor told of again; once the folder lets it, it is set aside.
TEST_F(JournalTest, ASetAsideThatFailsIsToldOnce)
{
    const wxString path = writeFile(tmp.path("daten.csv"), "a;b\n");
    restart(args({"tarnel", path}));
    editCell(0, 0, "x");
    restart(args({"tarnel"}));
    writeFile(path, "a;c\n");
    chmod(xqJournalFolder().fn_str(), 0500);
    if (access(xqJournalFolder().fn_str(), W_OK) == 0) {
        chmod(xqJournalFolder().fn_str(), 0700);
        GTEST_SKIP() << "this user may write into a read-only folder";
    }
    for (int start = 0; start < 2; ++start) {
        LogCapture log;
        restart(args({"tarnel", path}));
        EXPECT_EQ(at(0, 1), "c");
        ASSERT_EQ(log.errors.size(), start == 0 ? 1u : 0u) << start;
        if (start == 0) {
            EXPECT_NE(log.errors[0].Find(L"kann nicht beiseitegelegt werden"), wxNOT_FOUND) << log.errors[0];
            EXPECT_EQ(log.errors[0].Find(L"eine Woche"), wxNOT_FOUND) << log.errors[0];
        }
    }
    chmod(xqJournalFolder().fn_str(), 0700);
    LogCapture log;
    writeFile(path, "a;b\n");
    restart(args({"tarnel", path}));
    EXPECT_TRUE(log.errors.empty());
    EXPECT_TRUE(journals().empty());
    EXPECT_EQ(journals(".abgelegt").size(), 1u);
}

// A journal the user may not read (left by the program run as another
// user) is told, and stays.
TEST_F(JournalTest, AJournalThatCannotBeReadIsTold)
{
    const wxString path = writeFile(tmp.path("daten.csv"), "a;b\n");
    restart(args({"tarnel", path}));
    editCell(0, 0, "x");
    restart(args({"tarnel"}));
    ASSERT_EQ(journals().size(), 1u);
    const wxString journal = journals()[0];
    chmod(journal.fn_str(), 0);
    if (access(journal.fn_str(), R_OK) == 0) {
        chmod(journal.fn_str(), 0600);
        GTEST_SKIP() << "this user may read a file of mode 000";
    }
    LogCapture log;
    restart(args({"tarnel", path}));
    chmod(journal.fn_str(), 0600);
    ASSERT_EQ(log.errors.size(), 1u);
    EXPECT_NE(log.errors[0].Find(L"nicht gelesen werden"), wxNOT_FOUND) << log.errors[0];
    EXPECT_NE(log.errors[0].Find(journal), wxNOT_FOUND) << log.errors[0];
    EXPECT_EQ(journals(), std::vector<wxString>{journal});
}
#endif

namespace
{
// What ends a session of changes, and whether the journal outlives it.
struct EndCase
{
    const char* name;
    bool kept;
};
}  // namespace

class JournalEndTest : public JournalTest, public ::testing::WithParamInterface<EndCase>
{
};

TEST_P(JournalEndTest, SavedOrGivenUpRemovesTheJournal)
{
    const EndCase& c = GetParam();
    const wxString path = writeFile(tmp.path("daten.csv"), "a;b\n");
    restart(args({"tarnel", path}));
    editCell(0, 0, "x");
    ASSERT_EQ(journals().size(), 1u);
    const std::string name = c.name;
    if (name == "Speichern") {
        command(ID_SAVE);
    } else if (name == "Speichern als") {
        const wxString other = tmp.path("anders.csv");
        writeFile(other, "");
        wxTEST_DIALOG(command(ID_SAVE_AS), PickFile(other));
        EXPECT_EQ(readFile(other), "x;b\n");
    } else if (name == "Beenden-Nein") {
        wxTEST_DIALOG(command(wxID_EXIT), wxExpectModal<wxMessageDialog>(wxNO));
        EXPECT_TRUE(closed());
    } else {
        wxTEST_DIALOG(command(wxID_EXIT), wxExpectModal<wxMessageDialog>(wxCANCEL));
        EXPECT_FALSE(closed());
    }
    EXPECT_EQ(journals().size(), c.kept ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Ends, JournalEndTest,
                         ::testing::Values(EndCase{"Speichern", false}, EndCase{"Speichern als", false},
                                           EndCase{"Beenden-Nein", false}, EndCase{"Beenden-Abbrechen", true}),
                         [](const ::testing::TestParamInfo<EndCase>& info) {
                             std::string name = info.param.name;
                             for (char& ch : name)
                                 if (!isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });

#ifdef TARNEL_JOURNALCHILD
namespace
{
// The number of commands the child reported done; -1 before the first.
int progressOf(const wxString& path)
{
    const std::string digits = readFile(path);
    return digits.size() == 10 ? std::stoi(digits) : -1;
}

// How many command records the journal of `path` holds, and their kinds.
std::vector<int> recordedKinds(const std::vector<wxString>& found)
{
    std::vector<int> kinds;
    if (found.size() != 1)
        return kinds;
    const std::string bytes = readFile(found[0]);
    const xqJournalScan scan = readJournal(bytes);
    for (size_t i = 0; i < scan.records.size(); ++i) {
        xqJournalCommand command;
        if (scan.command(sourceOf(bytes), i, command))
            kinds.push_back(command.kind);
    }
    return kinds;
}
}  // namespace

// The real window runs a script of a few hundred commands and is killed
// (SIGKILL) at a random point; at the next start, Ja brings back the table
// the script had made: every command that had ended when the kill came (a
// record goes to the system as its command ends, so a kill loses none).
TEST_F(JournalTest, KilledAtRandomMomentsItComesBackAsTheScriptLeftIt)
{
    const std::string original = "a;b;c;d\n1;2;3;4\n5;6;7;8\nx;y;z;w\n";
    const wxString path = tmp.path("daten.csv");
    const wxString progress = tmp.path("progress");
    const int kills = 12;
    std::vector<int> lastKinds(xqJournalCommand::kinds, 0);
    std::vector<int> anyKinds(xqJournalCommand::kinds, 0);
    uint64_t random = 88172645463325252ULL;
    for (int kill = 0; kill < kills; ++kill) {
        random ^= random << 13;
        random ^= random >> 7;
        random ^= random << 17;
        const int target = 20 + static_cast<int>(random % 380);
        writeFile(path, original);
        writeFile(progress, "");
        const uint32_t seed = 1000u + static_cast<uint32_t>(kill);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            execl(TARNEL_JOURNALCHILD, TARNEL_JOURNALCHILD, static_cast<const char*>(path.fn_str()),
                  std::to_string(seed).c_str(), static_cast<const char*>(progress.fn_str()), nullptr);
            _exit(127);
        }
        int status = 0;
        bool ended = false;
        for (int wait = 0; wait < 6000 && progressOf(progress) < target; ++wait) {
            if (waitpid(child, &status, WNOHANG) == child) {
                ended = true;
                break;
            }
            wxMilliSleep(10);
        }
        ASSERT_FALSE(ended) << "the child ended by itself: " << status;
        ::kill(child, SIGKILL);
        waitpid(child, &status, 0);
        const int done = progressOf(progress);
        ASSERT_GE(done, 0) << "the child never ran a command";

        const std::vector<int> kinds = recordedKinds(journals());
        for (int k : kinds)
            ++anyKinds[k];
        if (!kinds.empty())
            ++lastKinds[kinds.back()];
        if (kinds.empty())
            restart(args({"tarnel", path}));
        else
            crashAndRestart(path, wxYES, {wxString::Format(L"%zu ungesicherte", kinds.size())});
        const std::vector<std::string> replayed = table();
        const int separator = xqCoFi->separator;

        // The reference: the same script on the same file, without a kill,
        // to where the child came, or one command further (the kill fell
        // between the command's record and its report).
        keepJournals = false;
        writeFile(path, original);
        restart(args({"tarnel", path}));
        keepJournals = true;
        JournalScript script(seed);
        for (int i = 0; i < done; ++i)
            script.step(frame);
        bool same = table() == replayed && xqCoFi->separator == separator;
        if (!same) {
            script.step(frame);
            same = table() == replayed && xqCoFi->separator == separator;
        }
        EXPECT_TRUE(same) << "kill " << kill << " after " << done << " commands, " << kinds.size() << " records";
        startClean(args({"tarnel"}));
    }
    // Every kind of record was replayed; a paste's text is no longer
    // written (its fields are), only read back from older journals.
    for (int k = xqJournalCommand::edit; k < xqJournalCommand::kinds; ++k)
        if (k != xqJournalCommand::paste) {
            EXPECT_GT(anyKinds[k], 0) << "no record of kind " << k;
        }
    std::string report;
    for (int k = xqJournalCommand::edit; k < xqJournalCommand::kinds; ++k)
        report += " " + std::to_string(k) + ":" + std::to_string(lastKinds[k]);
    std::cout << kills << " kills; last record's kind:" << report << "\n";
}

namespace
{
// Starts the program on `path` in a child (tarnel_journalchild --start)
// with `room` megabytes of address space to spare, as under
// `prlimit --as`; what its window shows and what it says come back. Its
// wait status.
int startLimited(const wxString& path, long room, std::string& shown, std::string& said, const TempDir& logs)
{
    const wxString shownPath = logs.path("gezeigt");
    const wxString saidPath = logs.path("gesagt");
    const pid_t child = fork();
    if (child == 0) {
        const int out = open(shownPath.fn_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(saidPath.fn_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0)
            _exit(126);
        execl(TARNEL_JOURNALCHILD, TARNEL_JOURNALCHILD, "--start", std::to_string(room).c_str(),
              static_cast<const char*>(path.fn_str()), nullptr);
        _exit(127);
    }
    int status = -1;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    shown = readFile(shownPath);
    said = readFile(saidPath);
    return status;
}

// Appends to a journal a record of an edit whose payload the head says is
// `claimed` bytes, of which the file then holds `present` (its first bytes
// and then a hole of zeros: gigabytes that cost nothing on the disk). The
// checksum is the one of those bytes when the claim is all there.
void appendLargeRecord(const wxString& journal, uint64_t claimed, uint64_t present)
{
    std::string start(1, static_cast<char>(Cmd::edit));
    for (int i = 0; i < 8; ++i)
        start.push_back(static_cast<char>((1700000000ULL >> (8 * i)) & 0xFF));
    start.append(16, '\0');
    start.push_back('u');
    uint64_t sum = 0;
    if (claimed == present) {
        xqJournalSummer summer(claimed);
        summer.add(start.data(), start.size());
        const std::string zeros(1 << 20, '\0');
        for (uint64_t done = start.size(); done < claimed;) {
            const size_t take = static_cast<size_t>(std::min<uint64_t>(zeros.size(), claimed - done));
            summer.add(zeros.data(), take);
            done += take;
        }
        sum = summer.sum();
    }
    const std::string bytes = readFile(journal) + xqJournalRecordHeadOf(claimed, sum, xqJournalForm) + start;
    writeFile(journal, bytes);
    ASSERT_EQ(truncate(journal.fn_str(), static_cast<off_t>(bytes.size() - start.size() + present)), 0);
}
}  // namespace

// A journal far larger than memory, or whose last record claims more than
// the file holds, is never read whole: under an address-space limit the
// program starts, and either offers what is sound before the claim, or,
// where a sound record needs more memory than it can have, says so and
// keeps the journal aside.
TEST_F(JournalTest, AJournalLargerThanMemoryNeverEndsTheStart)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // The sanitizer's shadow memory takes more address space than the limit.
    GTEST_SKIP() << "built with a sanitizer, which cannot run under an address-space limit";
#endif
    const uint64_t gb = uint64_t(1) << 30;
    const struct
    {
        const char* what;
        uint64_t claimed, present;
        const char* shown;      // the first cell, as the child's window shows it
        const wchar_t* said;    // in what the child says
        bool aside;
    } cases[] = {
        {"a sound record of 4 GB", 4 * gb, 4 * gb, "0,0=a", L"braucht mehr Speicher", true},
        {"a record claiming 100 GB in a file of 64 GB", 100 * gb, 64 * gb, "0,0=eins", L"1 ungesicherte", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const wxString path = writeFile(tmp.path("daten.csv"), "a;b\n");
        restart(args({"tarnel", path}));
        editCell(0, 0, "eins");
        restart(args({"tarnel"}));
        ASSERT_EQ(journals().size(), 1u);
        const wxString journal = journals()[0];
        appendLargeRecord(journal, c.claimed, c.present);
        TempDir logs;
        std::string shown, said;
        const int status = startLimited(path, 1024, shown, said, logs);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status << ": " << said;
        EXPECT_EQ(shown.substr(0, shown.find('\n')), c.shown) << shown;
        EXPECT_NE(wxString::FromUTF8(said).Find(c.said), wxNOT_FOUND) << said;
        EXPECT_EQ(said.find("besch"), std::string::npos) << said;
        const std::vector<wxString> aside = journals(".abgelegt");
        EXPECT_EQ(aside.size(), c.aside ? 1u : 0u);
        if (c.aside && aside.size() == 1) {
            EXPECT_NE(said.find(aside[0].utf8_string()), std::string::npos) << said;
        }
        wxFileName::Rmdir(xqJournalFolder(), wxPATH_RMDIR_RECURSIVE);
    }
}

// A paste of a hundred megabytes comes back under a limit of memory that
// its text alone, four bytes a character, would not fit in: the replay
// reads its fields straight into the block the table keeps.
TEST_F(JournalTest, AHundredMegabytePasteComesBackUnderALimitOfMemory)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "built with a sanitizer, which cannot run under an address-space limit";
#endif
    std::string lines;
    for (int line = 0; line < 200; ++line)
        lines += "a;b\n";
    const wxString path = writeFile(tmp.path("daten.csv"), lines);
    restart(args({"tarnel", path}));
    const auto letter = [](int line, int field) { return static_cast<char>('a' + (line + field) % 26); };
    {
        std::string clip;
        for (int line = 0; line < 200; ++line) {
            for (int field = 0; field < 26; ++field)
                clip += (field ? "\t" : "") + std::string(20000, letter(line, field));
            clip += "\n";
        }
        wxString text = wxString::FromUTF8(clip);
        frame->pasteCommand(text);
    }
    ASSERT_EQ(at(199, 25), std::string(20000, letter(199, 25)));
    restart(args({"tarnel"}));
    TempDir logs;
    std::string shown, said;
    const int status = startLimited(path, 600, shown, said, logs);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status << ": " << said;
    EXPECT_EQ(shown.substr(0, shown.find('\n')), "0,0=" + std::string(60, 'a')) << shown.substr(0, 200);
    EXPECT_NE(shown.find("199,25=" + std::string(60, letter(199, 25))), std::string::npos);
    EXPECT_NE(said.find("1 ungesicherte"), std::string::npos) << said;
    EXPECT_EQ(said.find("Speicher"), std::string::npos) << said;
}
#endif
