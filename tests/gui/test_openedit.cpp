// Text typed into a cell and not yet confirmed with Enter: every menu command
// and every road to closing the window takes it into the table first, as
// Enter would, and then works on the table with it.
#include "filedialog.h"
#include "filetest.h"
#include "linesdialog.h"

#include "dialogs/xqDelDia.h"
#include "dialogs/xqInsDia.h"

#include <wx/app.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>
#include <wx/spinctrl.h>
#include <wx/testing.h>

#include <functional>
#include <string>
#include <vector>

namespace
{

// Returns an empty string when the clipboard cannot be opened or holds no text, so a comparison
// with expected text fails in both cases.
std::string clipboardText()
{
    wxTextDataObject data;
    if (!wxTheClipboard->Open())
        return std::string();
    const bool got = wxTheClipboard->GetData(data);
    // Closed before the result is looked at, so that the clipboard is released on the failing path
    // too.
    wxTheClipboard->Close();
    return got ? data.GetText().utf8_string() : std::string();
}

void setClipboardText(const wxString& text)
{
    ASSERT_TRUE(wxTheClipboard->Open());
    // The clipboard takes ownership of the data object, so it is not deleted here.
    wxTheClipboard->SetData(new wxTextDataObject(text));
    wxTheClipboard->Close();
}

// Declared ahead because the case's functions take the fixture, while the fixture in turn has the
// case as its parameter type.
class OpenEditTest;

// One command tried while "neu" stands unconfirmed in cell (0, 0). prepare may be null, but run
// and check are called without a test and have to be set.
struct OpenEditCase
{
    // Becomes part of the test's name, so it must be unique and made of letters and digits.
    const char* name;
    // What happens before the edit is opened (a selection, the clipboard).
    std::function<void(OpenEditTest&)> prepare;
    // The command, with the dialogs it shows answered.
    std::function<void(OpenEditTest&)> run;
    // What the user gets afterwards.
    std::function<void(OpenEditTest&)> check;
};

// GoogleTest finds this by its argument type and prints the name in messages instead of the raw
// bytes of the struct.
void PrintTo(const OpenEditCase& c, std::ostream* out)
{
    *out << c.name;
}

// Opens up protected members of the base fixtures, since the lambdas in the case table are not
// members and could not reach them.
class OpenEditTest : public DocumentTest, public ::testing::WithParamInterface<OpenEditCase>
{
public:
    // The cases are plain functions that work through the fixture.
    using FrameTest::editorControl;
    using FrameTest::frame;
    using FrameTest::grid;
    using FrameTest::tmp;

    // Opens the editor on (row, col) and types into it, without Enter.
    void typeWithoutEnter(int row, int col, const wxString& text)
    {
        // The editor opens on the cursor cell, so the cursor has to be moved first.
        grid()->SetGridCursor(row, col);
        grid()->EnableCellEditControl();
        wxTextCtrl* control = editorControl(row, col);
        ASSERT_TRUE(control);
        // Changes the text control only; the table keeps its old text until the editor is closed
        // with its value accepted.
        control->SetValue(text);
        ASSERT_TRUE(grid()->IsCellEditControlEnabled());
    }

    void run(int id) { command(id); }
    std::string at(int row, int col) const { return grid()->GetCellValue(row, col).utf8_string(); }
    std::string title() const { return frame->GetTitle().utf8_string(); }
    std::string onDisk() const { return readFile(path); }
    void select(int top, int left, int bottom, int right) { grid()->SelectBlock(top, left, bottom, right); }

    // Set at the start of the test body; onDisk() reads this file, even after a case has saved
    // under another name.
    wxString path;
};

// Runs each case in a fixed order: load the file, prepare, type "neu" over "alt", run the command,
// check. If the typing were lost, "alt" would turn up where the cases expect "neu".
TEST_P(OpenEditTest, GoesIntoTheTableBeforeTheCommand)
{
    const OpenEditCase& c = GetParam();
    path = writeFile(tmp.path("t.csv"), "alt;1\r\nzwei;2\r\n");
    restart(args({"tarnel", path}));
    ASSERT_EQ(at(0, 0), "alt");
    // Comes before the typing, because selecting cells or running a command could close the open
    // editor.
    if (c.prepare)
        c.prepare(*this);
    typeWithoutEnter(0, 0, "neu");
    c.run(*this);
    // grid() is tested first because a case that quits may leave no grid to ask.
    EXPECT_FALSE(grid() && grid()->IsCellEditControlEnabled());
    c.check(*this);
}

// Answers the message box with the given button. The description only names the expected dialog in
// a failure message; the question's wording is not compared.
auto quitQuestion(int answer)
{
    return wxExpectModal<wxMessageDialog>(answer).Describe(L"Veränderungen speichern?");
}

const OpenEditCase cases[] = {
    {"Save", nullptr, [](OpenEditTest& t) { t.run(ID_SAVE); },
     [](OpenEditTest& t) {
         // Both the file and the title are checked: the typed text was written, and no star is
         // left after the save.
         EXPECT_EQ(t.onDisk(), "neu;1\r\nzwei;2\r\n");
         EXPECT_EQ(t.title(), "tarnel [t.csv]");
     }},
    {"SaveAs", nullptr,
     [](OpenEditTest& t) {
         // The chooser only picks what exists.
         writeFile(t.tmp.path("anders.csv"), "");
         wxTEST_DIALOG(t.run(ID_SAVE_AS), PickFile(t.tmp.path("anders.csv")));
     },
     [](OpenEditTest& t) {
         // The typed text goes to the chosen file, and the title takes over its name.
         EXPECT_EQ(readFile(t.tmp.path("anders.csv")), "neu;1\r\nzwei;2\r\n");
         EXPECT_EQ(t.title(), "tarnel [anders.csv]");
     }},
    {"QuitAsks", nullptr,
     [](OpenEditTest& t) { wxTEST_DIALOG(t.run(wxID_EXIT), quitQuestion(wxID_CANCEL)); },
     [](OpenEditTest& t) {
         // After Cancel the window is still there, with the typing in the table and the star
         // marking it as unsaved.
         EXPECT_EQ(t.at(0, 0), "neu");
         EXPECT_EQ(t.title(), "tarnel [t.csv]*");
     }},
    {"QuitYesSaves", nullptr, [](OpenEditTest& t) { wxTEST_DIALOG(t.run(wxID_EXIT), quitQuestion(wxID_YES)); },
     [](OpenEditTest& t) { EXPECT_EQ(t.onDisk(), "neu;1\r\nzwei;2\r\n"); }},
    {"CloseButtonAsks", nullptr,
     [](OpenEditTest& t) { wxTEST_DIALOG(t.frame->Close(), quitQuestion(wxID_CANCEL)); },
     [](OpenEditTest& t) {
         // Closing the window directly has to end in the same state as the Quit command.
         EXPECT_EQ(t.at(0, 0), "neu");
         EXPECT_EQ(t.title(), "tarnel [t.csv]*");
     }},
    {"OpenAsks", nullptr, [](OpenEditTest& t) { wxTEST_DIALOG(t.run(ID_OPEN), quitQuestion(wxID_CANCEL)); },
     [](OpenEditTest& t) { EXPECT_EQ(t.at(0, 0), "neu"); }},
    {"Copy", [](OpenEditTest& t) { t.select(0, 0, 0, 1); }, [](OpenEditTest& t) { t.run(ID_COPY); },
     [](OpenEditTest&) { EXPECT_EQ(clipboardText(), "neu\t1"); }},
    {"ClearThenRestore", [](OpenEditTest& t) { t.select(0, 0, 0, 1); },
     [](OpenEditTest& t) { t.run(ID_DELETE); },
     [](OpenEditTest& t) {
         EXPECT_EQ(t.at(0, 0), "");
         EXPECT_EQ(t.at(0, 1), "");
         t.run(ID_UNDO);
         // The restore gives "neu" and not "alt", so the typing was in the table before the clear
         // set the old contents aside.
         EXPECT_EQ(t.at(0, 0), "neu");
         EXPECT_EQ(t.at(0, 1), "1");
     }},
    {"Paste", [](OpenEditTest&) { setClipboardText("x\ty"); }, [](OpenEditTest& t) { t.run(ID_PASTE); },
     [](OpenEditTest& t) {
         EXPECT_EQ(t.at(0, 0), "x");
         EXPECT_EQ(t.at(0, 1), "y");
         EXPECT_EQ(t.title(), "tarnel [t.csv]*");  // the typing changed the document first
         // Undoes only the paste: the cell returns to the typed text, not to the text from the
         // file.
         t.run(ID_UNDO);
         EXPECT_EQ(t.at(0, 0), "neu");
     }},
    {"RestoreOfAnEarlierClear",
     [](OpenEditTest& t) {
         // Clears "2" before the editor is opened, so there is something to restore that lies
         // apart from the typing.
         t.select(1, 1, 1, 1);
         t.run(ID_DELETE);
     },
     [](OpenEditTest& t) { t.run(ID_UNDO); },
     [](OpenEditTest& t) {
         // Taking in the typing does not replace what the earlier clear set aside.
         EXPECT_EQ(t.at(1, 1), "2");
         EXPECT_EQ(t.at(0, 0), "neu");
     }},
    {"SumAndPasteSum",
     [](OpenEditTest& t) {
         t.grid()->SetCellValue(0, 1, "1,5");
         t.select(0, 0, 0, 1);
     },
     [](OpenEditTest& t) {
         // Replaces "neu" in the open editor with a number. The sum is then 2 + 1,5 = 3,5, which
         // can only come out if the typing is counted.
         t.editorControl(0, 0)->SetValue("2");
         t.run(ID_SUM);
     },
     [](OpenEditTest& t) {
         t.grid()->SetGridCursor(1, 0);
         t.typeWithoutEnter(1, 0, "typed");
         t.run(ID_PASTE_SUM);
         EXPECT_EQ(t.at(1, 0), "3,500000");  // the typing went in first, the total over it
         EXPECT_EQ(t.at(0, 0), "2");
     }},
    {"InsertRow", nullptr,
     [](OpenEditTest& t) { wxTEST_DIALOG(t.run(ID_INS_ROWS), EnterLines<xqInsDia>(1, 1)); },
     [](OpenEditTest& t) {
         // The new row takes the first place, and the typed row moves down whole, from row 0 to
         // row 1.
         EXPECT_EQ(t.at(0, 0), "");
         EXPECT_EQ(t.at(1, 0), "neu");
         EXPECT_EQ(t.at(1, 1), "1");
     }},
    {"DeleteRow", nullptr,
     [](OpenEditTest& t) { wxTEST_DIALOG(t.run(ID_DEL_ROWS), EnterLines<xqDelDia>(2, 2)); },
     [](OpenEditTest& t) {
         // The second row, "zwei;2", is gone, and the typed one stays where it was.
         EXPECT_EQ(t.at(0, 0), "neu");
         EXPECT_EQ(t.at(1, 0), "");
     }},
    {"InsertColumn", nullptr,
     [](OpenEditTest& t) { wxTEST_DIALOG(t.run(ID_INS_COLS), EnterLines<xqInsDia>(1, 1)); },
     [](OpenEditTest& t) {
         // The same as for rows: the typed text moves from column 0 to column 1.
         EXPECT_EQ(t.at(0, 0), "");
         EXPECT_EQ(t.at(0, 1), "neu");
     }},
    {"DeleteColumn", nullptr,
     [](OpenEditTest& t) { wxTEST_DIALOG(t.run(ID_DEL_COLS), EnterLines<xqDelDia>(2, 2)); },
     [](OpenEditTest& t) {
         EXPECT_EQ(t.at(0, 0), "neu");
         EXPECT_EQ(t.at(0, 1), "");
     }},
    {"AppendRows", nullptr, [](OpenEditTest& t) { t.run(ID_ADD_ROWS); },
     [](OpenEditTest& t) {
         // The appended rows are empty and add no lines to the saved file.
         t.run(ID_SAVE);
         EXPECT_EQ(t.onDisk(), "neu;1\r\nzwei;2\r\n");
     }},
    {"Separator", nullptr, [](OpenEditTest& t) { t.run(ID_SEP_COMMA); },
     [](OpenEditTest& t) {
         // A separator choice alone leaves the title as it is, as the menu tests show, so the star
         // comes from the typing.
         EXPECT_EQ(t.title(), "tarnel [t.csv]*");
         t.run(ID_SAVE);
         EXPECT_EQ(t.onDisk(), "neu,1\r\nzwei,2\r\n");
     }},
    {"Font", nullptr, [](OpenEditTest& t) { t.run(ID_FONT_UP); },
     [](OpenEditTest& t) {
         EXPECT_EQ(t.at(0, 0), "neu");
         // The star again stands for the typing, since a font step does not mark the document as
         // changed.
         EXPECT_EQ(t.title(), "tarnel [t.csv]*");
     }},
    {"Colour", nullptr, [](OpenEditTest& t) { t.run(ID_COLOUR); },
     [](OpenEditTest& t) {
         EXPECT_EQ(t.at(0, 0), "neu");
         EXPECT_EQ(t.title(), "tarnel [t.csv]*");
     }},
};

// The last argument takes the test suffix from the case's name, so a failure shows the command and
// not a number.
INSTANTIATE_TEST_SUITE_P(EveryCommand, OpenEditTest, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<OpenEditCase>& info) { return std::string(info.param.name); });

// Opening the editor and leaving it by a command without typing changes
// nothing: no marker, nothing to ask on Quit.
TEST_F(DocumentTest, AnUntouchedEditorChangesNothing)
{
    load("alt;1\r\n");
    grid()->SetGridCursor(0, 1);
    grid()->EnableCellEditControl();
    ASSERT_TRUE(grid()->IsCellEditControlEnabled());
    // A font step changes no cell, so a star in the title could only come from closing the editor.
    command(ID_FONT_DOWN);
    EXPECT_FALSE(grid()->IsCellEditControlEnabled());
    EXPECT_EQ(frame->GetTitle(), "tarnel [t.csv]");
    EXPECT_EQ(grid()->GetCellValue(0, 1), "1");
}

// Escape still throws the typing away; a later command finds nothing open.
TEST_F(DocumentTest, EscapeStillDiscards)
{
    load("alt;1\r\n");
    grid()->SetGridCursor(0, 0);
    grid()->EnableCellEditControl();
    wxTextCtrl* control = editorControl(0, 0);
    ASSERT_TRUE(control);
    control->SetValue("neu");
    // The key as the toolkit hands it to the editor's control, through every
    // handler the control has.
    wxKeyEvent escape(wxEVT_KEY_DOWN);
    escape.m_keyCode = WXK_ESCAPE;
    escape.SetEventObject(control);
    // Sent to the top of the control's handler chain, because the grid puts its own handler for
    // Escape in front of the control.
    control->GetEventHandler()->ProcessEvent(escape);
    // The grid closes the editor in a later round of the event loop.
    for (int round = 0; round < 50 && grid()->IsCellEditControlEnabled(); ++round) {
        // Lets pending events run. The loop waits at least half a second in all (50 rounds of 10
        // ms) before giving up, so an editor that stays open fails the check below instead of
        // hanging the test.
        wxYield();
        wxMilliSleep(10);
    }
    EXPECT_FALSE(grid()->IsCellEditControlEnabled());
    EXPECT_EQ(grid()->GetCellValue(0, 0), "alt");
    // With no editor open the save has nothing to take in, so the file keeps "alt".
    command(ID_SAVE);
    EXPECT_EQ(readFile(tmp.path("t.csv")), "alt;1\r\n");
    EXPECT_EQ(frame->GetTitle(), "tarnel [t.csv]");
}
}  // namespace
