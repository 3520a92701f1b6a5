// The menu bar as the user sees it, and the view commands behind it: grid
// size, font, colours, separator, and the about window.
#include "gui.h"

#include <wx/button.h>
#include <wx/stattext.h>
#include <wx/stockitem.h>
#include <wx/testing.h>

namespace
{
// Compares the menu bar entry by entry with an expected table, then runs the view commands and
// checks the grid, the menu marks and the separator afterwards. commandTable supplies the expected
// bar and MenuTest walks it once for each value of the eng flag. The other tests trigger entries
// by the same numeric ids, through command or, where the check mark matters, through choose. An id
// that changes therefore has to change in the table and in those tests alike.
struct Item
{
    int id;  // 0 for a separator
    const wchar_t* label;
    wxItemKind kind;
    bool enabled;
    // Compared only for check and radio entries; for the others it is a filler.
    bool checked;
};

struct Menu
{
    const wchar_t* title;
    std::vector<Item> items;
};

// Builds each table on first use and keeps it in a static array indexed by the flag, false as 0
// and true as 1, so the returned reference stays valid. The two tables differ only in which of 333
// and 334 is marked.
const std::vector<Menu>& commandTable(bool eng)
{
    static std::vector<Menu> tables[2];
    std::vector<Menu>& t = tables[eng];
    if (t.empty()) {
        const Item sep{0, L"", wxITEM_SEPARATOR, true, false};
        t = {
            {L"&Datei",
             {{897, L"&Datei Öffnen...", wxITEM_NORMAL, true, false},
              sep,
              {899, L"&Speichern", wxITEM_NORMAL, true, false},
              {900, L"&Speichern als..", wxITEM_NORMAL, true, false},
              sep,
              {wxID_EXIT, L"&Beenden", wxITEM_NORMAL, true, false}}},
            {L"&Bearbeiten",
             {{901, L"Auswahl Wiederherstellen", wxITEM_NORMAL, false, false},
              {902, L"Auswahl löschen", wxITEM_NORMAL, true, false},
              {903, L"Auswahl &kopieren", wxITEM_NORMAL, true, false},
              {904, L"Auswahl &einfügen", wxITEM_NORMAL, false, false},
              {905, L"&Summe Auswahl", wxITEM_NORMAL, true, false},
              {906, L"Summe einf.", wxITEM_NORMAL, true, false}}},
            {L"&Zeilen/Spalten",
             {{907, L"&Zeile einfügen ..", wxITEM_NORMAL, true, false},
              {908, L"&Spalte einfügen..", wxITEM_NORMAL, true, false},
              sep,
              {909, L"&Zeilen löschen..", wxITEM_NORMAL, true, false},
              {910, L"&Spalten löschen..", wxITEM_NORMAL, true, false},
              sep,
              {911, L"&+ 100 Zeilen", wxITEM_NORMAL, true, false},
              {912, L"&+ 10 Spalten", wxITEM_NORMAL, true, false}}},
            {L"&CSV Typ",
             {{333, L"&deutsch", wxITEM_RADIO, true, !eng},
              {334, L"&englisch", wxITEM_RADIO, true, eng},
              {335, L"&Text mit Tabs", wxITEM_RADIO, true, false},
              {336, L"&Text mit ':'", wxITEM_RADIO, true, false},
              {337, L"&Text mit '|'", wxITEM_RADIO, true, false},
              {338, L"&Text mit ' '", wxITEM_RADIO, true, false},
              {339, L"Text mit '='", wxITEM_RADIO, true, false}}},
            {L"&Info/Ansicht",
             {{913, L"&Schrift größer", wxITEM_CHECK, true, false},
              {914, L"&Schrift kleiner", wxITEM_CHECK, true, false},
              sep,
              {915, L"&Farbe schwarz", wxITEM_CHECK, true, true},
              {wxID_ABOUT, L"&Ueber...", wxITEM_NORMAL, true, false}}},
        };
    }
    return t;
}

class MenuTest : public FrameTest, public ::testing::WithParamInterface<bool>
{
};

TEST_P(MenuTest, BarHoldsTheCommandTableInItsStartState)
{
    const bool eng = GetParam();
    // The frame is started again with the flag under test before the bar is fetched, because a
    // pointer to the earlier frame's bar would be stale.
    restart(args({"tarnel"}), eng);
    wxMenuBar* bar = frame->GetMenuBar();
    ASSERT_EQ(bar, frame->menuBar);
    const std::vector<Menu>& table = commandTable(eng);
    ASSERT_EQ(bar->GetMenuCount(), table.size());
    for (size_t m = 0; m < table.size(); ++m) {
        EXPECT_EQ(bar->GetMenuLabel(m), wxString(table[m].title));
        const wxMenuItemList& items = bar->GetMenu(m)->GetMenuItems();
        // ASSERT rather than EXPECT: with more entries in the menu than in the table, the index
        // below would run past the end.
        ASSERT_EQ(items.size(), table[m].items.size()) << wxString(table[m].title);
        size_t i = 0;
        for (const wxMenuItem* item : items) {
            // The index moves on for separators too, before the continue, so both lists stay in
            // step.
            const Item& want = table[m].items[i++];
            SCOPED_TRACE(wxString(want.label).utf8_string());
            EXPECT_EQ(item->GetKind(), want.kind);
            if (want.kind == wxITEM_SEPARATOR)
                continue;
            EXPECT_EQ(item->GetId(), want.id);
            // GetItemLabel keeps the "&" of the mnemonic, so its position is checked as well.
            EXPECT_EQ(item->GetItemLabel(), wxString(want.label));
            // wx fills in its own help for stock identifiers; with no status
            // bar it is never shown.
            if (!wxIsStockID(want.id)) {
                EXPECT_EQ(item->GetHelp(), "");
            }
            EXPECT_FALSE(item->GetAccel());
            EXPECT_EQ(item->IsEnabled(), want.enabled);
            // Only check and radio entries have a mark to ask for; IsChecked is not meant for
            // plain ones.
            if (want.kind != wxITEM_NORMAL) {
                EXPECT_EQ(item->IsChecked(), want.checked);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EngFlag, MenuTest, ::testing::Values(false, true));

TEST_F(FrameTest, PasteAndRestoreEntriesFollowTheirSwitches)
{
    xqMenuBar* bar = frame->menuBar;
    // Both entries start disabled, as the command table says, so the switches have something to
    // change.
    bar->enablePaste(true);
    bar->enableUndo(true);
    EXPECT_TRUE(bar->IsEnabled(904));
    EXPECT_TRUE(bar->IsEnabled(901));
    bar->enableUndo(false);
    EXPECT_FALSE(bar->IsEnabled(901));
    // Turning restore off must leave paste as it was.
    EXPECT_TRUE(bar->IsEnabled(904));
}

TEST_F(FrameTest, AppendRowsAndColumnsWithoutMarking)
{
    // The last cell of the 100 by 26 start grid shows that appending moves and loses nothing. 100
    // more rows and 10 more columns put the new last cell at (199, 35), which is empty.
    grid()->SetCellValue(99, 25, "letzte");
    command(911);
    EXPECT_EQ(grid()->GetNumberRows(), 200);
    command(912);
    EXPECT_EQ(grid()->GetNumberCols(), 36);
    EXPECT_EQ(grid()->GetCellValue(99, 25), "letzte");
    EXPECT_EQ(grid()->GetCellValue(199, 35), "");
    EXPECT_EQ(grid()->GetRowLabelValue(199), "200");
    EXPECT_FALSE(frame->isChanged());
}

TEST_F(FrameTest, FontGrowsByFourAndEightShrinksByTwoAndTwo)
{
    // The start sizes depend on the system's font, so they are read here and only the steps are
    // checked.
    const int h = grid()->GetDefaultCellFont().GetPixelSize().GetHeight();
    const int r = grid()->GetDefaultRowSize();
    grid()->SetRowSize(3, r + 40);  // a row the user made taller
    command(913);
    EXPECT_EQ(grid()->GetDefaultCellFont().GetPixelSize().GetHeight(), h + 4);
    EXPECT_EQ(grid()->GetDefaultRowSize(), r + 8);
    // Row 3 stood at r + 40; the font step sets it to the new default like any other row, so a
    // height set by hand is lost.
    EXPECT_EQ(grid()->GetRowSize(3), r + 8);
    EXPECT_EQ(grid()->GetRowSize(99), r + 8);
    // Shrinking does not undo growing: the font goes from h + 4 to h + 2, the rows from r + 8 to r
    // + 6.
    command(914);
    EXPECT_EQ(grid()->GetDefaultCellFont().GetPixelSize().GetHeight(), h + 2);
    EXPECT_EQ(grid()->GetDefaultRowSize(), r + 6);
    EXPECT_EQ(grid()->GetRowSize(3), r + 6);
    EXPECT_FALSE(frame->isChanged());
}

TEST_F(FrameTest, RepeatedShrinkingStopsAtTheLimits)
{
    // Forty steps of two ask for 80 pixels less, enough to reach the limits from an ordinary start
    // size.
    for (int i = 0; i < 40; ++i)
        command(914);
    const int h = grid()->GetDefaultCellFont().GetPixelSize().GetHeight();
    EXPECT_GE(h, 1);
    // Steps of two keep the height odd or even, so it ends at 1 or at 2 depending on where it
    // started.
    EXPECT_LE(h, 2);
    EXPECT_EQ(grid()->GetDefaultRowSize(), grid()->GetRowMinimalAcceptableHeight());
    EXPECT_EQ(grid()->GetRowSize(50), grid()->GetRowMinimalAcceptableHeight());
}

// A choice in the menu as the user makes it: the toolkit toggles the mark of
// a check item, then the command runs the program's handler.
void choose(wxFrame* frame, int id)
{
    // ProcessCommand returns false when no menu entry has the id. A failed ASSERT leaves only this
    // helper, and the calling test goes on.
    ASSERT_TRUE(frame->ProcessCommand(id));
}

TEST_F(FrameTest, CheckMarksOfFontItemsAlternate)
{
    // Each choice toggles only its own item's mark, and the handler leaves
    // the marks as they are; the step follows the item, never its mark.
    wxMenuBar* bar = frame->GetMenuBar();
    const int h = grid()->GetDefaultCellFont().GetPixelSize().GetHeight();
    const struct
    {
        int id;
        int height;  // above the start
        // The expected marks after the step: up for entry 913, down for 914. Both start unmarked.
        bool up, down;
    } steps[] = {
        {913, 4, true, false}, {913, 8, false, false}, {914, 6, false, true},
        {913, 10, true, true}, {914, 8, true, false},  {914, 6, true, true},
    };
    // The heights add up over the steps. The fifth one takes the mark off 914 and still shrinks
    // the font, from 10 to 8 above the start.
    for (const auto& s : steps) {
        choose(frame, s.id);
        EXPECT_EQ(grid()->GetDefaultCellFont().GetPixelSize().GetHeight(), h + s.height);
        EXPECT_EQ(bar->IsChecked(913), s.up);
        EXPECT_EQ(bar->IsChecked(914), s.down);
    }
}

TEST_F(FrameTest, ColourToggleFollowsTheCheckMark)
{
    wxMenuBar* bar = frame->GetMenuBar();
    grid()->SetCellValue(0, 0, "x");
    // The entry starts marked, with black cells. The toggle clears the mark first and the handler
    // then sets the colours to match, so this first choice gives white.
    choose(frame, 915);
    EXPECT_FALSE(bar->IsChecked(915));
    EXPECT_EQ(grid()->GetDefaultCellBackgroundColour(), *wxWHITE);
    EXPECT_EQ(grid()->GetDefaultCellTextColour(), *wxBLACK);
    EXPECT_EQ(grid()->GetGridLineColour(), wxColour(192, 192, 192));
    choose(frame, 915);
    EXPECT_TRUE(bar->IsChecked(915));
    EXPECT_EQ(grid()->GetDefaultCellBackgroundColour(), *wxBLACK);
    EXPECT_EQ(grid()->GetDefaultCellTextColour(), *wxWHITE);
    EXPECT_FALSE(frame->isChanged());
}

TEST_F(FrameTest, SeparatorChoiceSetsSeparatorOnly)
{
    const std::pair<int, int> cases[] = {{333, ';'}, {334, ','}, {335, '\t'}, {336, ':'},
                                         {337, '|'}, {338, ' '}, {339, '='}};
    // The text holds both a semicolon and a comma, so a choice that split existing cells again
    // would show up as text in the second column.
    grid()->SetCellValue(0, 0, "a;b,c");
    for (const auto& c : cases) {
        command(c.first);
        // The separator is compared as a number, so a failure prints the entry's id with it.
        EXPECT_EQ(xqCoFi->separator, c.second) << c.first;
        EXPECT_EQ(grid()->GetCellValue(0, 0), "a;b,c");
        EXPECT_EQ(grid()->GetCellValue(0, 1), "");
    }
    EXPECT_FALSE(frame->isChanged());
}

TEST_F(FrameTest, AboutWindowShowsFixedText)
{
    class ExpectAbout : public wxExpectModalBase<wxDialog>
    {
    protected:
        int OnInvoked(wxDialog* dialog) const override
        {
            EXPECT_EQ(dialog->GetTitle(), "tarnel CSV");
            EXPECT_EQ(dialog->GetSize(), wxSize(200, 130));
            EXPECT_EQ(dialog->GetName(), "dialog");
            wxStaticText* text = nullptr;
            wxButton* button = nullptr;
            // The children are searched by type, so their order in the dialog does not matter; the
            // first text and the first button count.
            for (wxWindow* child : dialog->GetChildren()) {
                if (!text)
                    text = dynamic_cast<wxStaticText*>(child);
                if (!button)
                    button = dynamic_cast<wxButton*>(child);
            }
            // ASSERT cannot be used in a function that returns a value, so the checks below guard
            // against null themselves.
            EXPECT_TRUE(text && button);
            if (text) {
                EXPECT_EQ(text->GetLabel(), "tarnel CSV\nVersion: 1.02, 2023\nAutor:tarnel-Team\n"
                                            "tarnel@example.org\nUsing library: wxWidgets ");
            }
            if (button) {
                EXPECT_EQ(button->GetLabel(), "OK");
                EXPECT_EQ(button->GetId(), wxID_OK);
            }
            return wxID_OK;
        }
    };
    // Opened twice, to show that the window comes up complete again after it was closed once.
    for (int i = 0; i < 2; ++i)
        wxTEST_DIALOG(command(wxID_ABOUT), ExpectAbout());
    EXPECT_FALSE(frame->isChanged());
}
}  // namespace
