// Start-up, the main window's title and change marker, the grid's start
// state, and the questions asked before unsaved edits are dropped.
#include "filetest.h"
#include "message.h"

#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/testing.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace
{
// before is put in as the window title, name goes to setFileName, changed decides whether the edit
// marker is set first, and after is the title expected at the end.
struct TitleCase
{
    const char* before;
    const char* name;
    bool changed;
    const char* after;
};

class TitleTest : public FrameTest, public ::testing::WithParamInterface<TitleCase>
{
};

// setFileName has to cut the old title back to its bare part and then add the name in brackets and
// the star, depending on the change state rather than on what the old title showed.
TEST_P(TitleTest, IsCutAtBracketAndStarThenRebuilt)
{
    const TitleCase& c = GetParam();
    frame->SetTitle(wxString::FromUTF8(c.before));
    if (c.changed)
        frame->setChange(true);  // builds the title once with the marker
    // setChange(true) has just rebuilt the title, so the starting text is put back; otherwise
    // setFileName would work on that rebuilt title and not on the case's own.
    frame->SetTitle(wxString::FromUTF8(c.before));
    frame->setFileName(wxString::FromUTF8(c.name));
    EXPECT_EQ(frame->GetTitle().utf8_string(), c.after);
}

// The cut comes at the first bracket or star: "tarnel [a*b[c].csv]" goes back to "tarnel", and the
// new name "x[1]*.csv" keeps its own bracket and star, giving "tarnel [x[1]*.csv]*". In the last
// case the old star goes because no change is set.
INSTANTIATE_TEST_SUITE_P(
    States, TitleTest,
    ::testing::Values(TitleCase{"tarnel", "", false, "tarnel"},
                      TitleCase{"tarnel", "", true, "tarnel*"},
                      TitleCase{"tarnel", "daten.csv", false, "tarnel [daten.csv]"},
                      TitleCase{"tarnel", "daten.csv", true, "tarnel [daten.csv]*"},
                      TitleCase{"tarnel [alt.csv]*", "neu.csv", false, "tarnel [neu.csv]"},
                      TitleCase{"tarnel [a*b[c].csv]", "x[1]*.csv", true, "tarnel [x[1]*.csv]*"},
                      TitleCase{"tarnel*", "", false, "tarnel"}));

TEST_F(FrameTest, StartsWithEmptyGridInItsColours)
{
    EXPECT_EQ(frame->GetTitle(), "tarnel");
    EXPECT_TRUE(frame->IsShown());
    EXPECT_TRUE(frame->GetIcon().IsOk());
    ASSERT_TRUE(grid());
    EXPECT_EQ(grid()->GetNumberRows(), 100);
    EXPECT_EQ(grid()->GetNumberCols(), 26);
    EXPECT_EQ(grid()->GetColLabelValue(25), "Z");
    EXPECT_EQ(grid()->GetRowLabelValue(99), "100");
    // ASSERT stops at the first cell that is not empty, so a broken start state gives one message
    // with its row and column instead of up to 2600.
    for (int r = 0; r < 100; ++r)
        for (int c = 0; c < 26; ++c)
            ASSERT_EQ(grid()->GetCellValue(r, c), "") << r << "," << c;
    EXPECT_EQ(grid()->GetDefaultCellBackgroundColour(), *wxBLACK);
    EXPECT_EQ(grid()->GetDefaultCellTextColour(), *wxWHITE);
    EXPECT_TRUE(grid()->GridLinesEnabled());
    EXPECT_TRUE(grid()->GetDefaultCellFitMode().IsClip());
    EXPECT_EQ(grid()->GetSelectionMode(), wxGrid::wxGridSelectCells);
    EXPECT_FALSE(frame->isChanged());
}

TEST_F(FrameTest, OffersItsIconInTheSizesTheDesktopShows)
{
    // Title bar, task switcher, dock: a size of its own for each, not one
    // scaled up or down by the window manager.
    const wxIconBundle icons = frame->GetIcons();
    // GetIconOfExactSize gives an invalid icon when the bundle lacks the size, where a plain
    // GetIcon could fall back to another size and hide the gap.
    for (int size : {16, 32, 48, 64})
        EXPECT_TRUE(icons.GetIconOfExactSize(wxSize(size, size)).IsOk()) << size;
}

TEST_F(FrameTest, FurtherEditsKeepOneMarkerAndASaveRemovesIt)
{
    editCell(0, 0, "a");
    EXPECT_EQ(frame->GetTitle(), "tarnel*");
    editCell(1, 0, "b");
    EXPECT_EQ(frame->GetTitle(), "tarnel*");
    // The change flag is cleared directly; no file is written in this test.
    frame->setChange(false);
    EXPECT_EQ(frame->GetTitle(), "tarnel");
}

TEST_F(FrameTest, InPlaceEditMarksChangedOnlyWhenTextDiffers)
{
    // Setting the value through the grid must not mark the document as changed, or the check after
    // the equal edit would fail.
    grid()->SetCellValue(1, 1, "same");
    editCell(1, 1, "same");
    EXPECT_FALSE(frame->isChanged());
    EXPECT_EQ(frame->GetTitle(), "tarnel");

    editCell(1, 1, "other");
    EXPECT_EQ(grid()->GetCellValue(1, 1), "other");
    EXPECT_TRUE(frame->isChanged());
    EXPECT_EQ(frame->GetTitle(), "tarnel*");
}

// The limit of 100 characters applies to typing, not to text already in the cell: 150 characters
// open in the editor uncut and are stored back uncut.
TEST_F(FrameTest, EditorKeepsLongTextAndLimitsNewText)
{
    const wxString longText(wxString('x', 150));
    grid()->SetCellValue(0, 0, longText);
    grid()->SetGridCursor(0, 0);
    grid()->EnableCellEditControl();
    wxTextCtrl* control = editorControl(0, 0);
    ASSERT_TRUE(control);
    EXPECT_EQ(control->GetValue().length(), 150u);
    control->AppendText("y");  // at the limit: nothing more goes in
    grid()->SaveEditControlValue();
    grid()->DisableCellEditControl();
    EXPECT_EQ(grid()->GetCellValue(0, 0), longText);
    EXPECT_FALSE(frame->isChanged());

    grid()->SetGridCursor(2, 0);
    grid()->EnableCellEditControl();
    // The control is fetched again for the new cell; the pointer from the first edit is not relied
    // on.
    control = editorControl(2, 0);
    ASSERT_TRUE(control);
    // Of 120 single characters the first 100 go in and the last 20 are dropped.
    for (int i = 0; i < 120; ++i)  // typed one by one
        control->AppendText("z");
    grid()->SaveEditControlValue();
    grid()->DisableCellEditControl();
    EXPECT_EQ(grid()->GetCellValue(2, 0), wxString('z', 100));
}

// Start-up with the arguments a user may give.
TEST_F(FrameTest, StartUpRoadsWithoutLoadableFile)
{
    // Opening a path can move the working directory to the file's folder, so the starting one is
    // kept to be set again before each case and at the end.
    const wxString cwd = wxGetCwd();
    const wxString missing = tmp.path("fehlt.csv");
    // fileName is the name shown in the title and fullPath the argument as given. For "-h" they
    // are equal, as it has no folder part and is taken as a file name, not an option. With two
    // arguments the first one counts.
    struct Case
    {
        wxArrayString args;
        wxString fileName;
        wxString fullPath;
    } cases[] = {
        {args({"tarnel"}), "", ""},
        {args({"tarnel", missing}), "fehlt.csv", missing},
        {args({"tarnel", "-h"}), "-h", "-h"},
        {args({"tarnel", missing, "zweite.csv"}), "fehlt.csv", missing},
    };
    // A name without a file is where Save will write: the title shows it.
    for (const Case& c : cases) {
        wxSetWorkingDirectory(cwd);
        restart(c.args);
        SCOPED_TRACE(c.fileName.utf8_string());
        EXPECT_EQ(frame->GetTitle(), c.fileName.empty() ? wxString("tarnel") : "tarnel [" + c.fileName + "]");
        EXPECT_EQ(xqCoFi->fileName, c.fileName);
        EXPECT_EQ(xqCoFi->fullPath, c.fullPath);
        // A name without a file leaves the empty start grid in place.
        EXPECT_EQ(grid()->GetNumberRows(), 100);
        EXPECT_EQ(xqCoFi->separator, ';');
        EXPECT_FALSE(frame->isChanged());
    }
    wxSetWorkingDirectory(cwd);
}

TEST_F(FrameTest, AFileNamedLikeAnOptionLoads)
{
    const wxString cwd = wxGetCwd();
    writeFile(tmp.path("-h"), "a;b\r\nc\r\n");
    // The argument is a bare name, so it is found only if the working directory is already the
    // file's folder when the program starts.
    wxSetWorkingDirectory(tmp.dir());
    restart(args({"tarnel", "-h"}));
    wxSetWorkingDirectory(cwd);
    EXPECT_EQ(frame->GetTitle(), "tarnel [-h]");
    EXPECT_EQ(grid()->GetCellValue(0, 0), "a");
    EXPECT_EQ(grid()->GetCellValue(0, 1), "b");
    EXPECT_EQ(grid()->GetCellValue(1, 0), "c");
}

TEST_F(FrameTest, SetFileRecordsPathAndMovesToItsFolder)
{
    const wxString cwd = wxGetCwd();
    wxString path = tmp.path("a.csv");
    EXPECT_EQ(xqCoFi->setFile(path), "a.csv");
    EXPECT_EQ(xqCoFi->fullPath, path);
    // Both sides go through DirName, so a missing separator at the end of one path makes no
    // difference.
    EXPECT_EQ(wxFileName::DirName(wxGetCwd()).GetFullPath(), wxFileName::DirName(tmp.dir()).GetFullPath());

    wxString bare = "b.csv";
    EXPECT_EQ(xqCoFi->setFile(bare), "b.csv");
    // A bare name has no folder to move to: the full path is the name alone, and the working
    // directory stays where the first call left it.
    EXPECT_EQ(xqCoFi->fullPath, "b.csv");
    EXPECT_EQ(wxFileName::DirName(wxGetCwd()).GetFullPath(), wxFileName::DirName(tmp.dir()).GetFullPath());
    wxSetWorkingDirectory(cwd);
}

// Quitting and closing with unsaved edits.
using QuitTest = FrameTest;

TEST_F(QuitTest, QuitWithoutEditsClosesWithoutAsking)
{
    command(wxID_EXIT);
    EXPECT_TRUE(closed());
}

TEST_F(QuitTest, QuitAfterEditAsksAndCancelKeepsEverything)
{
    editCell(0, 0, "x");
    // wxTEST_DIALOG answers the dialog that the command opens and fails the test if the expected
    // one does not appear.
    wxTEST_DIALOG(command(wxID_EXIT),
                  wxExpectModal<wxMessageDialog>(wxCANCEL).Describe("Veränderungen speichern?"));
    EXPECT_FALSE(closed());
    EXPECT_TRUE(frame->isChanged());
    EXPECT_EQ(grid()->GetCellValue(0, 0), "x");
    EXPECT_EQ(frame->GetTitle(), "tarnel*");
}

TEST_F(QuitTest, QuitAfterEditAnsweredNoCloses)
{
    editCell(0, 0, "x");
    wxTEST_DIALOG(command(wxID_EXIT), wxExpectModal<wxMessageDialog>(wxNO));
    EXPECT_TRUE(closed());
}

TEST_F(QuitTest, QuestionTextCaptionAndButtons)
{
    editCell(0, 0, "x");
    ShownMessage shown;
    wxTEST_DIALOG(command(wxID_EXIT), ExpectMessage(wxID_CANCEL, &shown));
    EXPECT_EQ(shown.text, wxString(L"Ver\u00E4nderungen speichern?"));
    EXPECT_EQ(shown.caption, "dedez");
    // The mask leaves out other style bits, such as an icon, and still demands all three buttons.
    EXPECT_EQ(shown.style & (wxYES_NO | wxCANCEL), wxYES_NO | wxCANCEL);
    // German whatever the system's language.
    EXPECT_EQ(shown.yes, "Ja");
    EXPECT_EQ(shown.no, "Nein");
    EXPECT_EQ(shown.cancel, "Abbrechen");
}

TEST_F(QuitTest, WindowCloseAsksLikeQuit)
{
    editCell(0, 0, "x");
    // Close(false) lets the window refuse. After Cancel the window and its edit are still there,
    // so the second Close must ask again.
    wxTEST_DIALOG(frame->Close(false), wxExpectModal<wxMessageDialog>(wxCANCEL));
    EXPECT_FALSE(closed());
    wxTEST_DIALOG(frame->Close(false), wxExpectModal<wxMessageDialog>(wxNO));
    EXPECT_TRUE(closed());
}

TEST_F(QuitTest, CloseThatCannotBeVetoedDoesNotAsk)
{
    editCell(0, 0, "x");
    // A forced close cannot be refused, so an answer of Cancel could not be honoured.
    frame->Close(true);
    EXPECT_TRUE(closed());
}

// Errors that the program and the toolkit report carry the program's name,
// never the settings store's or "Error"; several come in one window.
TEST(ErrorWindow, IsCaptionedTarnel)
{
    wxLog* old = wxLog::SetActiveTarget(new xqLog);
    wxLogError(L"Die Datei \"a.csv\" kann nicht gelesen werden.");
    ShownMessage first;
    // Logged errors wait until the flush, which opens the window, so the flush is what runs inside
    // wxTEST_DIALOG. It also empties the store: the second window shows just the two later
    // messages, in the order logged, with a blank line between them.
    wxTEST_DIALOG(wxLog::FlushActive(), ExpectMessage(wxID_OK, &first));
    wxLogError(L"Erstens.");
    wxLogError(L"Zweitens.");
    ShownMessage both;
    wxTEST_DIALOG(wxLog::FlushActive(), ExpectMessage(wxID_OK, &both));
    // SetActiveTarget hands back the target it replaces, here the xqLog, which is deleted once the
    // old one is active again, so the active target is never a deleted object.
    delete wxLog::SetActiveTarget(old);
    EXPECT_EQ(first.caption, "tarnel");
    EXPECT_EQ(first.text, L"Die Datei \"a.csv\" kann nicht gelesen werden.");
    EXPECT_EQ(both.caption, "tarnel");
    EXPECT_EQ(both.text, L"Erstens.\n\nZweitens.");
}

// Öffnen shows the new file from its start: the first row and column, the
// cursor on A1, wherever the old table was scrolled to.
TEST_F(DocumentTest, OpenShowsTheNewFileFromItsStart)
{
    // A record has 26 fields of 20 equal letters, and there are 419 of them, so the last row is
    // 418 and column 25 holds the z's: enough to scroll both ways.
    std::string line;
    for (int c = 0; c < 26; ++c)
        line += std::string(20, 'a' + c) + ";";
    std::string longer;
    for (int i = 1; i <= 419; ++i)
        longer += line + "\r\n";
    ASSERT_TRUE(frame->setFile(writeFile(tmp.path("lang.csv"), longer)));
    grid()->GoToCell(418, 25);  // where Ctrl+End goes
    wxYield();
    // Proves that the view really moved; without it the checks for row and column 0 below could
    // pass with nothing scrolled.
    ASSERT_GT(grid()->GetFirstFullyVisibleRow(), 0);
    ASSERT_GT(grid()->GetFirstFullyVisibleColumn(), 0);

    ASSERT_TRUE(frame->setFile(writeFile(tmp.path("kurz.csv"), "a;b\r\n")));
    wxYield();
    EXPECT_EQ(grid()->GetGridCursorRow(), 0);
    EXPECT_EQ(grid()->GetGridCursorCol(), 0);
    EXPECT_EQ(grid()->GetFirstFullyVisibleRow(), 0);
    EXPECT_EQ(grid()->GetFirstFullyVisibleColumn(), 0);
    EXPECT_FALSE(grid()->IsSelection());
}

// The cell cursor's frame stands out from the cells, and from a selection,
// in both schemes: contrast ratio as WCAG reckons it, at least 3 to 1.
double luminance(const wxColour& c)
{
    // Turns a channel of 0 to 255 into linear light. Values up to 10 take the straight branch (10
    // / 255 = 0.0392), higher ones the power curve; 255 gives 1, so white has luminance 1 and
    // black 0.
    const auto channel = [](unsigned char v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.Red()) + 0.7152 * channel(c.Green()) + 0.0722 * channel(c.Blue());
}

// The lighter colour goes on top, so the order of the arguments does not matter. The 0.05 keeps
// black from dividing by zero: white on black is 1.05 / 0.05 = 21. Against black, a ratio of 3
// needs a luminance of at least 0.1.
double contrast(const wxColour& a, const wxColour& b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST_F(FrameTest, TheCursorStandsOutInBothSchemes)
{
    for (int scheme = 0; scheme < 2; ++scheme) {
        SCOPED_TRACE(scheme == 0 ? "dark" : "light");
        const wxColour cursor = grid()->GetCellHighlightColour();
        EXPECT_GE(contrast(cursor, grid()->GetDefaultCellBackgroundColour()), 3.0);
        EXPECT_GE(contrast(cursor, grid()->GetSelectionBackground()), 3.0);
        // Switches to the other scheme for the next pass; two passes make two switches, which end
        // in the starting scheme.
        command(ID_COLOUR);
    }
    EXPECT_EQ(grid()->GetDefaultCellBackgroundColour(), *wxBLACK);  // back at the start
}

TEST_F(FrameTest, ANewWindowsSchemeFollowsItsOwnMenu)
{
    command(ID_COLOUR);  // this window light
    restart(args({"tarnel"}));
    EXPECT_EQ(grid()->GetDefaultCellBackgroundColour(), *wxBLACK);
    // One command must be enough to turn the new window light. If its menu item had kept the first
    // window's state, item and colours would be out of step.
    command(ID_COLOUR);
    EXPECT_EQ(grid()->GetDefaultCellBackgroundColour(), *wxWHITE);
    EXPECT_FALSE(frame->GetMenuBar()->IsChecked(ID_COLOUR));
}
}  // namespace
