// Start-up, the main window's title and change marker, the grid's start
// state, and the questions asked before unsaved edits are dropped.
#include "gui.h"

#include <wx/msgdlg.h>
#include <wx/testing.h>
#include <wx/textctrl.h>

namespace
{
// Drives the main window the way a user would and checks the title, the grid and the change flag
// that result. The title cases run from a table through one parameterised test; the others use the
// fixture's frame and its helpers such as editCell and command. The working directory belongs to
// the whole process, so the tests that hand over a file path note the folder first and put it
// back. In the quit tests an edit, where there is one, comes before the close request, because the
// question depends on the change flag.
struct TitleCase
{
    // Title text put on the window by hand, including brackets and stars that setFileName has to
    // cut off.
    const char* before;
    const char* name;
    bool changed;
    const char* after;
};

class TitleTest : public FrameTest, public ::testing::WithParamInterface<TitleCase>
{
};

TEST_P(TitleTest, IsCutAtBracketAndStarThenRebuilt)
{
    const TitleCase& c = GetParam();
    frame->SetTitle(wxString::FromUTF8(c.before));
    if (c.changed)
        frame->setChange(true);  // builds the title once with the marker
    // setChange(true) has just rewritten the title, so the starting text is set again; otherwise
    // setFileName would not begin from the text in the table.
    frame->SetTitle(wxString::FromUTF8(c.before));
    // The cut falls at the first bracket or star: "tarnel [a*b[c].csv]" shrinks to "tarnel", then
    // " [x[1]*.csv]" and the marker are added. Brackets and stars inside the new name stay.
    frame->setFileName(wxString::FromUTF8(c.name));
    EXPECT_EQ(frame->GetTitle().utf8_string(), c.after);
}

// The star follows the change flag, not the old title: "tarnel [alt.csv]*" with the flag off ends
// as "tarnel [neu.csv]". An empty name adds no brackets.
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
    // ASSERT stops at the first filled cell, so a broken start state gives one message instead of
    // up to 2600.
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
    // GetIconOfExactSize gives an invalid icon when the bundle lacks that size, so a nearby size
    // cannot pass.
    for (int size : {16, 32, 48, 64})
        EXPECT_TRUE(icons.GetIconOfExactSize(wxSize(size, size)).IsOk()) << size;
}

TEST_F(FrameTest, FurtherEditsKeepOneMarkerAndASaveRemovesIt)
{
    editCell(0, 0, "a");
    EXPECT_EQ(frame->GetTitle(), "tarnel*");
    editCell(1, 0, "b");
    EXPECT_EQ(frame->GetTitle(), "tarnel*");
    // The flag is cleared directly, with no file written; that alone has to take the star away.
    frame->setChange(false);
    EXPECT_EQ(frame->GetTitle(), "tarnel");
}

TEST_F(FrameTest, InPlaceEditMarksChangedOnlyWhenTextDiffers)
{
    // SetCellValue writes past the editor and leaves the flag alone, so the check after the edit
    // sees only what the editor did.
    grid()->SetCellValue(1, 1, "same");
    editCell(1, 1, "same");
    EXPECT_FALSE(frame->isChanged());
    EXPECT_EQ(frame->GetTitle(), "tarnel");

    editCell(1, 1, "other");
    EXPECT_EQ(grid()->GetCellValue(1, 1), "other");
    EXPECT_TRUE(frame->isChanged());
    EXPECT_EQ(frame->GetTitle(), "tarnel*");
}

TEST_F(FrameTest, EditorKeepsLongTextAndLimitsNewText)
{
    // 150 characters is more than the 100 that new text may have, so opening the editor must not
    // cut what the cell already holds.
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
    // The refused "y" leaves the text equal to the old one, and so the edit does not count as a
    // change.
    EXPECT_FALSE(frame->isChanged());

    grid()->SetGridCursor(2, 0);
    grid()->EnableCellEditControl();
    control = editorControl(2, 0);
    ASSERT_TRUE(control);
    // Of the 120 letters the first 100 go in and the last 20 are refused.
    for (int i = 0; i < 120; ++i)  // typed one by one
        control->AppendText("z");
    grid()->SaveEditControlValue();
    grid()->DisableCellEditControl();
    EXPECT_EQ(grid()->GetCellValue(2, 0), wxString('z', 100));
}

// Start-up with the arguments a user may give.
TEST_F(FrameTest, StartUpRoadsWithoutLoadableFile)
{
    const wxString cwd = wxGetCwd();
    const wxString missing = tmp.path("fehlt.csv");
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
    for (const Case& c : cases) {
        // A file argument can move the process into that file's folder. Each round goes back to
        // the start, or "-h" would be looked up in the folder left by the round before.
        wxSetWorkingDirectory(cwd);
        restart(c.args);
        SCOPED_TRACE(c.fileName.utf8_string());
        EXPECT_EQ(frame->GetTitle(), "tarnel");
        // The first argument is recorded even though nothing could be loaded, while the title
        // stays bare. In the last case "zweite.csv" is ignored.
        EXPECT_EQ(xqCoFi->fileName, c.fileName);
        EXPECT_EQ(xqCoFi->fullPath, c.fullPath);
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
    // "-h" is passed without a folder, so the process must stand in the temporary one before the
    // restart.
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
    // No a.csv was written: recording the path and changing folder do not need the file to exist.
    EXPECT_EQ(xqCoFi->setFile(path), "a.csv");
    EXPECT_EQ(xqCoFi->fullPath, path);
    // Both sides go through DirName so that a trailing slash on one of them makes no difference.
    EXPECT_EQ(wxFileName::DirName(wxGetCwd()).GetFullPath(), wxFileName::DirName(tmp.dir()).GetFullPath());

    wxString bare = "b.csv";
    // A bare name carries no folder, so the process stays where the call before put it and the
    // full path is just the name.
    EXPECT_EQ(xqCoFi->setFile(bare), "b.csv");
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
    // A class of its own is needed to look at the dialog while it is open; the value returned from
    // OnInvoked answers it.
    class Expect : public wxExpectModalBase<wxMessageDialog>
    {
    protected:
        int OnInvoked(wxMessageDialog* dialog) const override
        {
            EXPECT_EQ(dialog->GetMessage(), wxString(L"Veränderungen speichern?"));
            EXPECT_EQ(dialog->GetTitle(), "dedez");
            // The style is masked to the button flags, so other bits such as an icon do not
            // matter.
            EXPECT_EQ(dialog->GetMessageDialogStyle() & (wxYES_NO | wxCANCEL), wxYES_NO | wxCANCEL);
            return wxID_CANCEL;
        }
    };
    wxTEST_DIALOG(command(wxID_EXIT), Expect());
}

TEST_F(QuitTest, WindowCloseAsksLikeQuit)
{
    editCell(0, 0, "x");
    wxTEST_DIALOG(frame->Close(false), wxExpectModal<wxMessageDialog>(wxCANCEL));
    EXPECT_FALSE(closed());
    // After Cancel the window must still be able to ask again; No then closes it.
    wxTEST_DIALOG(frame->Close(false), wxExpectModal<wxMessageDialog>(wxNO));
    EXPECT_TRUE(closed());
}

TEST_F(QuitTest, CloseThatCannotBeVetoedDoesNotAsk)
{
    editCell(0, 0, "x");
    // Close(true) takes away the right to veto. No dialog answer is prepared here, since no
    // question may come up.
    frame->Close(true);
    EXPECT_TRUE(closed());
}
}  // namespace
