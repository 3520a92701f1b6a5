// The cell editor on cells of every length: opened and closed without
// typing it leaves the cell as it was and the document unchanged; a cell it
// cannot edit is refused with the reason, never emptied or cut.
#include "filetest.h"
#include "message.h"

#include "grid/xqCellEditor.h"
#include "grid/xqClipboard.h"

#include <wx/msgdlg.h>
#include <wx/testing.h>
#include <wx/uiaction.h>

#include <ostream>
#include <string>

namespace
{
struct LengthCase
{
    const char* name;
    std::string field;  // UTF-8, the file's only field
    bool opens;         // else the editor is refused
};

void PrintTo(const LengthCase& c, std::ostream* out) { *out << c.name; }

std::string repeat(const std::string& piece, size_t times)
{
    std::string result;
    result.reserve(piece.size() * times);
    for (size_t i = 0; i < times; ++i)
        result += piece;
    return result;
}

class EditorLengthTest : public DocumentTest, public ::testing::WithParamInterface<LengthCase>
{
};

// F2 opens the editor on the current cell and Enter closes it, as the grid's
// own key handling does.
TEST_P(EditorLengthTest, OpenedAndClosedLeavesTheCell)
{
    const LengthCase& c = GetParam();
    const wxString path = writeFile(tmp.path("lang.csv"), c.field + "\r\nnach\r\n");
    restart(args({"tarnel", path}));
    ASSERT_EQ(frame->GetTitle(), "tarnel [lang.csv]");
    const wxString text = wxString::FromUTF8(c.field);
    ASSERT_EQ(grid()->GetCellValue(0, 0).length(), text.length());

    grid()->SetGridCursor(0, 0);
    if (c.opens) {
        grid()->EnableCellEditControl();
        ASSERT_TRUE(grid()->IsCellEditControlShown());
        wxTextCtrl* control = editorControl(0, 0);
        ASSERT_TRUE(control);
        EXPECT_EQ(control->GetValue().length(), text.length());
        EXPECT_TRUE(control->GetValue() == text);
    } else {
        wxString message;
        wxTEST_DIALOG(grid()->EnableCellEditControl(), ExpectMessage(wxID_OK, &message));
        EXPECT_EQ(message, refusedEditMessage());
        EXPECT_FALSE(grid()->IsCellEditControlEnabled());
    }
    grid()->DisableCellEditControl();

    EXPECT_TRUE(grid()->GetCellValue(0, 0) == text);
    EXPECT_EQ(grid()->GetCellValue(1, 0), "nach");
    EXPECT_FALSE(frame->isChanged());
    EXPECT_EQ(frame->GetTitle(), "tarnel [lang.csv]");
}

INSTANTIATE_TEST_SUITE_P(
    Lengths, EditorLengthTest,
    ::testing::Values(LengthCase{"Short", "Müller", true},
                      LengthCase{"LongestForTheEntry", std::string(lineEditorChars, 'm'), true},
                      LengthCase{"ShortestForTheArea", std::string(lineEditorChars + 1, 'm'), true},
                      LengthCase{"EntryMaximumOfUmlauts", repeat("ü", 65535), true},
                      LengthCase{"PastTheEntry", std::string(65536, 'x'), true},
                      LengthCase{"LongestForTheArea", repeat("ß", areaEditorChars), true},
                      LengthCase{"PastTheArea", std::string(areaEditorChars + 1, 'x'), false},
                      LengthCase{"TenMegabytes", std::string(10 << 20, 'x'), false}),
    [](const ::testing::TestParamInfo<LengthCase>& info) { return std::string(info.param.name); });

// GTK's text fields hold UTF-8 up to its first NUL: a cell with a NUL (or
// with what no UTF-8 can say) would come back cut, or empty, from any
// editor. It is only shown, with a message, and never changes; Speichern
// writes it back as it was read.
TEST_F(DocumentTest, ACellTheEditorCannotHoldIsOnlyShown)
{
    const std::string bytes("ab\0cd;x\r\nz;y\r\n", 14);
    const wxString path = writeFile(tmp.path("nul.csv"), bytes);
    restart(args({"tarnel", path}));
    const wxString cell = grid()->GetCellValue(0, 0);
    ASSERT_EQ(cell.length(), 5u);

    grid()->SetGridCursor(0, 0);
    wxString message;
    wxTEST_DIALOG(grid()->EnableCellEditControl(), ExpectMessage(wxID_OK, &message));
    EXPECT_EQ(message, unholdableEditMessage());
    EXPECT_FALSE(grid()->IsCellEditControlEnabled());
    grid()->DisableCellEditControl();
    EXPECT_TRUE(grid()->GetCellValue(0, 0) == cell);
    EXPECT_FALSE(frame->isChanged());
    EXPECT_EQ(frame->GetTitle(), "tarnel [nul.csv]");

    command(ID_SAVE);
    EXPECT_EQ(readFile(path), bytes);
}

TEST(CellEditor, HoldsWhatGtkTakesWhole)
{
    EXPECT_TRUE(editorCanHold(wxString::FromUTF8("Müller \xF0\x9F\x98\x80 \t;")));
    EXPECT_TRUE(editorCanHold(wxString()));
    EXPECT_FALSE(editorCanHold(wxString("a\0b", 3)));
    EXPECT_FALSE(editorCanHold(wxString(wxUniChar(0xD800))));
    EXPECT_FALSE(editorCanHold(wxString(wxUniChar(0xDFFF))));
}

// A text with a line break, which the one-line entry would not show as it
// is, opens in the area and comes back unchanged.
TEST_F(FrameTest, LineBreakInACellSurvivesTheEditor)
{
    const wxString text = "erste\nzweite\r\ndritte";
    grid()->SetCellValue(0, 0, text);
    grid()->SetGridCursor(0, 0);
    grid()->EnableCellEditControl();
    wxTextCtrl* control = editorControl(0, 0);
    ASSERT_TRUE(control);
    EXPECT_TRUE(control->IsMultiLine());
    grid()->DisableCellEditControl();
    EXPECT_EQ(grid()->GetCellValue(0, 0), text);
    EXPECT_FALSE(frame->isChanged());
}

// After a long cell the editor is the one-line entry again, with its limit
// for new text.
TEST_F(FrameTest, EntryComesBackAfterTheArea)
{
    grid()->SetCellValue(0, 0, wxString('x', 70000));
    grid()->SetGridCursor(0, 0);
    grid()->EnableCellEditControl();
    ASSERT_TRUE(editorControl(0, 0));
    EXPECT_TRUE(editorControl(0, 0)->IsMultiLine());
    grid()->DisableCellEditControl();

    grid()->SetGridCursor(1, 0);
    grid()->EnableCellEditControl();
    wxTextCtrl* control = editorControl(1, 0);
    ASSERT_TRUE(control);
    EXPECT_FALSE(control->IsMultiLine());
    for (int i = 0; i < 120; ++i)  // typed one by one
        control->AppendText("z");
    grid()->DisableCellEditControl();
    EXPECT_EQ(grid()->GetCellValue(1, 0), wxString('z', 100));
    EXPECT_EQ(grid()->GetCellValue(0, 0), wxString('x', 70000));
}
}  // namespace

namespace
{
// Keys typed into the open editor as the user types them.
void typeKeys(const char* keys)
{
    wxUIActionSimulator sim;
    for (const char* k = keys; *k; ++k) {
        sim.Char(*k);
        wxYield();
    }
    for (int i = 0; i < 20; ++i)
        wxYield();
}
}  // namespace

// The text area takes typed text up to what it can open again, no further.
TEST_F(FrameTest, AreaTakesTypedTextUpToItsLimit)
{
    grid()->SetCellValue(0, 0, wxString('x', areaEditorChars - 1));
    grid()->SetGridCursor(0, 0);
    // The window first: a focus that moves after the editor opened closes
    // it, and the keys would start a new edit that replaces the text.
    focusForKeys(grid()->GetGridWindow());
    grid()->EnableCellEditControl();
    wxTextCtrl* control = editorControl(0, 0);
    ASSERT_TRUE(control);
    ASSERT_TRUE(control->IsMultiLine());
    control->SetFocus();
    typeKeys("");
    ASSERT_TRUE(grid()->IsCellEditControlEnabled());
    typeKeys("yz");
    grid()->DisableCellEditControl();
    EXPECT_EQ(grid()->GetCellValue(0, 0), "y" + wxString('x', areaEditorChars - 1));
    EXPECT_TRUE(frame->isChanged());
}

// A paste that would take the area past its limit puts nothing in, rather
// than a cut piece; one that fits goes in whole.
TEST_F(FrameTest, AreaRefusesAPasteTooLongForIt)
{
    grid()->SetCellValue(0, 0, wxString('x', areaEditorChars - 3));
    grid()->SetGridCursor(0, 0);
    grid()->EnableCellEditControl();
    wxTextCtrl* control = editorControl(0, 0);
    ASSERT_TRUE(control);
    focusForKeys(control);
    wxUIActionSimulator sim;
    ASSERT_TRUE(putClipboardText("abcd"));
    sim.Char('v', wxMOD_CONTROL);
    typeKeys("");
    EXPECT_EQ(control->GetLastPosition(), long(areaEditorChars - 3));
    ASSERT_TRUE(putClipboardText("abc"));
    sim.Char('v', wxMOD_CONTROL);
    typeKeys("");
    grid()->DisableCellEditControl();
    EXPECT_EQ(grid()->GetCellValue(0, 0), "abc" + wxString('x', areaEditorChars - 3));
}

// A key typed on a cell replaces its text, whatever it holds: a long one
// (opened in the text area), one of several lines, a short one.
TEST_F(FrameTest, KeyOnACellReplacesItsText)
{
    grid()->SetCellValue(0, 0, wxString('x', 2000));
    grid()->SetCellValue(1, 0, wxString::FromUTF8("Hauptstr. 1\nHinterhaus"));
    grid()->SetCellValue(2, 0, "alt");
    for (int row : {0, 1, 2}) {
        grid()->SetGridCursor(row, 0);
        focusForKeys(grid()->GetGridWindow());
        typeKeys("neu");
        ASSERT_TRUE(grid()->IsCellEditControlShown());
        grid()->DisableCellEditControl();
        EXPECT_EQ(grid()->GetCellValue(row, 0), "neu") << row;
    }
}

struct BreakCase
{
    const char* cell;  // UTF-8
    long caret;        // where the caret stands when the break is typed
    int modifier;
    const char* after;
};

// Alt+Return and Ctrl+Return type a line break at the caret, which then
// stands after it; Return still takes the text in.
TEST_F(FrameTest, LineBreakGoesInAtTheCaret)
{
    const BreakCase cases[] = {
        {"K\xC3\xB6ln", 4, wxMOD_CONTROL, "K\xC3\xB6ln\nz2"},
        {"K\xC3\xB6ln", 4, wxMOD_ALT, "K\xC3\xB6ln\nz2"},
        {"K\xC3\xB6ln", 2, wxMOD_ALT, "K\xC3\xB6\nz2ln"},
        {"a\nb", 3, wxMOD_ALT, "a\nb\nz2"},
        {"a\nb", 1, wxMOD_CONTROL, "a\nz2\nb"},
    };
    for (const BreakCase& c : cases) {
        SCOPED_TRACE(c.cell + std::string(c.modifier == wxMOD_ALT ? " Alt " : " Ctrl ") + std::to_string(c.caret));
        grid()->SetCellValue(0, 0, wxString::FromUTF8(c.cell));
        grid()->SetGridCursor(0, 0);
        focusForKeys(grid()->GetGridWindow());
        grid()->EnableCellEditControl();
        wxTextCtrl* control = editorControl(0, 0);
        ASSERT_TRUE(control);
        control->SetFocus();
        typeKeys("");
        ASSERT_TRUE(grid()->IsCellEditControlEnabled());
        // GTK's entry selects its whole text when it gets the focus.
        control->SetSelection(c.caret, c.caret);
        wxUIActionSimulator sim;
        sim.Char(WXK_RETURN, c.modifier);
        typeKeys("z2");
        ASSERT_TRUE(grid()->IsCellEditControlEnabled());
        sim.Char(WXK_RETURN);
        typeKeys("");
        EXPECT_FALSE(grid()->IsCellEditControlEnabled());
        EXPECT_EQ(grid()->GetCellValue(0, 0), wxString::FromUTF8(c.after));
    }
}
