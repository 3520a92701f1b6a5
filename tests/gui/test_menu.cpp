// The menu bar as the user sees it, and the view commands behind it: grid
// size, font, colours, separator, and the about window.
#include "gui.h"

#include <wx/button.h>
#include <wx/stattext.h>
#include <wx/testing.h>

namespace
{
// One expected menu entry. BarHoldsTheMenusInTheirStartState compares it with the real item at the
// same position, so the order in the table counts as much as the texts.
struct Item
{
    const wchar_t* label;  // empty for a separator
    wxItemKind kind;
    bool enabled;
    // Compared for check and radio items only; for a normal entry the value is a filler.
    bool checked;
};

struct Menu
{
    const wchar_t* title;
    std::vector<Item> items;
};

// Builds the expected bar, menus and entries in display order. The flag moves only the radio mark
// in the CSV menu: with eng true, "&englisch" is marked and "&deutsch" is not, with false the
// other way round. SeparatorChoiceDecidesTheSavedSeparatorOnly takes the CSV menu by its index 3,
// so a menu put before it would break that test.
std::vector<Menu> startState(bool eng)
{
    // Of a separator only the kind is compared, so the label and both flags here have no effect.
    const Item sep{L"", wxITEM_SEPARATOR, true, false};
    return {
        {L"&Datei",
         {{L"&Datei Öffnen...", wxITEM_NORMAL, true, false},
          sep,
          {L"&Speichern", wxITEM_NORMAL, true, false},
          {L"&Speichern als..", wxITEM_NORMAL, true, false},
          sep,
          {L"&Beenden", wxITEM_NORMAL, true, false}}},
        {L"&Bearbeiten",
         {{L"Auswahl Wiederherstellen", wxITEM_NORMAL, false, false},
          {L"Auswahl löschen", wxITEM_NORMAL, true, false},
          {L"Auswahl &kopieren", wxITEM_NORMAL, true, false},
          {L"Auswahl &einfügen", wxITEM_NORMAL, false, false},
          {L"&Summe Auswahl", wxITEM_NORMAL, true, false},
          {L"Summe einf.", wxITEM_NORMAL, true, false}}},
        {L"&Zeilen/Spalten",
         {{L"&Zeile einfügen ..", wxITEM_NORMAL, true, false},
          {L"&Spalte einfügen..", wxITEM_NORMAL, true, false},
          sep,
          {L"&Zeilen löschen..", wxITEM_NORMAL, true, false},
          {L"&Spalten löschen..", wxITEM_NORMAL, true, false},
          sep,
          {L"&+ 100 Zeilen", wxITEM_NORMAL, true, false},
          {L"&+ 10 Spalten", wxITEM_NORMAL, true, false}}},
        {L"&CSV Typ",
         {{L"&deutsch", wxITEM_RADIO, true, !eng},
          {L"&englisch", wxITEM_RADIO, true, eng},
          {L"&Text mit Tabs", wxITEM_RADIO, true, false},
          {L"&Text mit ':'", wxITEM_RADIO, true, false},
          {L"&Text mit '|'", wxITEM_RADIO, true, false},
          {L"&Text mit ' '", wxITEM_RADIO, true, false},
          {L"Text mit '='", wxITEM_RADIO, true, false}}},
        {L"&Info/Ansicht",
         {{L"&Schrift größer", wxITEM_CHECK, true, false},
          {L"&Schrift kleiner", wxITEM_CHECK, true, false},
          sep,
          {L"&Farbe schwarz", wxITEM_CHECK, true, true},
          {L"&Ueber...", wxITEM_NORMAL, true, false}}},
    };
}

// These repeat labels of the startState table, so an entry that is renamed has to be changed in
// both places.
const wchar_t* const editMenu = L"&Bearbeiten";
const wchar_t* const rowsMenu = L"&Zeilen/Spalten";
const wchar_t* const csvMenu = L"&CSV Typ";
const wchar_t* const viewMenu = L"&Info/Ansicht";
const wchar_t* const restoreItem = L"Auswahl Wiederherstellen";
const wchar_t* const clearItem = L"Auswahl löschen";
const wchar_t* const copyItem = L"Auswahl &kopieren";
const wchar_t* const pasteItem = L"Auswahl &einfügen";
const wchar_t* const biggerItem = L"&Schrift größer";
const wchar_t* const smallerItem = L"&Schrift kleiner";
const wchar_t* const colourItem = L"&Farbe schwarz";

// The menus as the user reaches them: items found by their labels, chosen
// as a click on them is handled (a disabled item does nothing, a check
// item's mark is toggled before the command runs).
class MenuTest : public FrameTest
{
protected:
    // Looks the entry up in the current frame's bar on each call, so it still works after a
    // restart. The result is null when no entry has that label, and the callers check for it.
    wxMenuItem* item(const wxString& menu, const wxString& label) const
    {
        wxMenuBar* bar = frame->GetMenuBar();
        const int id = bar->FindMenuItem(menu, label);
        return id == wxNOT_FOUND ? nullptr : bar->FindItem(id);
    }

    // An ASSERT here leaves only this helper, so the calling test goes on after the failure is
    // recorded.
    void choose(const wxString& menu, const wxString& label)
    {
        wxMenuItem* chosen = item(menu, label);
        ASSERT_TRUE(chosen) << label.utf8_string();
        // Handling a disabled item also counts as success, which is why the paste test can choose
        // an entry that is off and then check that nothing happened.
        ASSERT_TRUE(frame->ProcessCommand(chosen));
    }

    // A missing entry is reported as a failure of its own, because the false returned for it would
    // otherwise satisfy an EXPECT_FALSE. It is EXPECT and not ASSERT since a function with a
    // return value cannot use ASSERT.
    bool enabled(const wxString& menu, const wxString& label) const
    {
        wxMenuItem* found = item(menu, label);
        EXPECT_TRUE(found) << label.utf8_string();
        return found && found->IsEnabled();
    }

    // Treats a missing entry as enabled() does: a recorded failure, then false.
    bool checked(const wxString& menu, const wxString& label) const
    {
        wxMenuItem* found = item(menu, label);
        EXPECT_TRUE(found) << label.utf8_string();
        return found && found->IsChecked();
    }

    // The height is in pixels and depends on the platform's font, so the tests compare it with a
    // value read at their start and not with fixed numbers.
    int fontHeight() const { return grid()->GetDefaultCellFont().GetPixelSize().GetHeight(); }
};

// The parameter is the flag given both to restart() and to startState().
class StartStateTest : public MenuTest, public ::testing::WithParamInterface<bool>
{
};

TEST_P(StartStateTest, BarHoldsTheMenusInTheirStartState)
{
    const bool eng = GetParam();
    restart(args({"tarnel"}), eng);
    // Fetched after the restart, so that it is the bar of the frame that was started with the
    // flag.
    wxMenuBar* bar = frame->GetMenuBar();
    const std::vector<Menu> table = startState(eng);
    // Has to stop the test on a mismatch, because the loop uses the table's index on the bar.
    ASSERT_EQ(bar->GetMenuCount(), table.size());
    for (size_t m = 0; m < table.size(); ++m) {
        EXPECT_EQ(bar->GetMenuLabel(m), wxString(table[m].title));
        const wxMenuItemList& items = bar->GetMenu(m)->GetMenuItems();
        // Stops here too, since the inner loop reads the table once for each real item and would
        // run past its end.
        ASSERT_EQ(items.size(), table[m].items.size()) << wxString(table[m].title);
        size_t i = 0;
        for (const wxMenuItem* item : items) {
            // The index advances here, before the separator's continue, so that table and menu
            // stay in step.
            const Item& want = table[m].items[i++];
            SCOPED_TRACE(wxString(want.label).utf8_string());
            EXPECT_EQ(item->GetKind(), want.kind);
            if (want.kind == wxITEM_SEPARATOR)
                continue;
            EXPECT_EQ(item->GetItemLabel(), wxString(want.label));
            // GetAccel gives null when an item has no keyboard shortcut, and no entry is expected
            // to have one.
            EXPECT_FALSE(item->GetAccel());
            EXPECT_EQ(item->IsEnabled(), want.enabled);
            if (want.kind != wxITEM_NORMAL) {
                EXPECT_EQ(item->IsChecked(), want.checked);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EngFlag, StartStateTest, ::testing::Values(false, true));

// Copy turns the paste entry on for good; a paste or a clear turns the
// restore entry on, a restore turns it off. While off, an entry does nothing.
TEST_F(MenuTest, PasteAndRestoreEntriesFollowTheCommands)
{
    // Two different texts, so that (3, 3) shows whether it was pasted over ("a") or restored
    // ("x").
    grid()->SetCellValue(0, 0, "a");
    grid()->SetCellValue(3, 3, "x");
    EXPECT_FALSE(enabled(editMenu, pasteItem));
    EXPECT_FALSE(enabled(editMenu, restoreItem));

    grid()->SetGridCursor(3, 3);
    choose(editMenu, pasteItem);
    EXPECT_EQ(grid()->GetCellValue(3, 3), "x");  // the entry is off

    grid()->SetGridCursor(0, 0);  // a current cell alone is no block
    choose(editMenu, copyItem);
    EXPECT_FALSE(enabled(editMenu, pasteItem));

    // A selected block of one cell is enough for a copy, unlike the bare cursor on the same cell
    // above.
    grid()->SelectBlock(0, 0, 0, 0);
    choose(editMenu, copyItem);
    EXPECT_TRUE(enabled(editMenu, pasteItem));
    EXPECT_FALSE(enabled(editMenu, restoreItem));

    // With no selection left, the paste goes to the cursor cell.
    grid()->ClearSelection();
    grid()->SetGridCursor(3, 3);
    choose(editMenu, pasteItem);
    EXPECT_EQ(grid()->GetCellValue(3, 3), "a");
    EXPECT_TRUE(enabled(editMenu, restoreItem));

    // The restore brings back what the paste overwrote and uses itself up, while the paste entry
    // stays on.
    choose(editMenu, restoreItem);
    EXPECT_EQ(grid()->GetCellValue(3, 3), "x");
    EXPECT_FALSE(enabled(editMenu, restoreItem));
    EXPECT_TRUE(enabled(editMenu, pasteItem));

    grid()->SelectBlock(3, 3, 3, 3);
    // Clear keeps the old text for the restore entry in the same way as a paste does.
    choose(editMenu, clearItem);
    EXPECT_EQ(grid()->GetCellValue(3, 3), "");
    EXPECT_TRUE(enabled(editMenu, restoreItem));

    choose(editMenu, restoreItem);
    EXPECT_EQ(grid()->GetCellValue(3, 3), "x");
    EXPECT_FALSE(enabled(editMenu, restoreItem));

    grid()->SelectBlock(3, 3, 3, 3);
    choose(editMenu, L"&Summe Auswahl");  // nothing else turns them off
    EXPECT_TRUE(enabled(editMenu, pasteItem));
    // The new text makes a restore visible: if the command ran after all, the cell would go back
    // to "x".
    grid()->SetCellValue(3, 3, "y");
    choose(editMenu, restoreItem);  // off: the cell keeps its new text
    EXPECT_EQ(grid()->GetCellValue(3, 3), "y");
}

TEST_F(MenuTest, AppendRowsAndColumnsWithoutMarking)
{
    // This is the last cell of the starting grid of 100 rows and 26 columns, so the new sizes are
    // 100 + 100 = 200 and 26 + 10 = 36.
    grid()->SetCellValue(99, 25, "letzte");
    choose(rowsMenu, L"&+ 100 Zeilen");
    EXPECT_EQ(grid()->GetNumberRows(), 200);
    choose(rowsMenu, L"&+ 10 Spalten");
    EXPECT_EQ(grid()->GetNumberCols(), 36);
    EXPECT_EQ(grid()->GetCellValue(99, 25), "letzte");
    // The last cell of the enlarged grid exists and is empty.
    EXPECT_EQ(grid()->GetCellValue(199, 35), "");
    EXPECT_EQ(grid()->GetRowLabelValue(199), "200");
    // No star after the name: added rows and columns do not count as a change to the document.
    EXPECT_EQ(frame->GetTitle(), "tarnel");
}

TEST_F(MenuTest, FontGrowsByFourAndEightShrinksByTwoAndTwo)
{
    const int h = fontHeight();
    const int r = grid()->GetDefaultRowSize();
    // Shows that a font step sets every row to the new default: the height r + 40 is replaced by r
    // + 8 and not raised to r + 48.
    grid()->SetRowSize(3, r + 40);  // a row the user made taller
    choose(viewMenu, biggerItem);
    EXPECT_EQ(fontHeight(), h + 4);
    EXPECT_EQ(grid()->GetDefaultRowSize(), r + 8);
    EXPECT_EQ(grid()->GetRowSize(3), r + 8);
    EXPECT_EQ(grid()->GetRowSize(99), r + 8);
    // One step up and one down do not cancel out: the font ends at h + 4 - 2 = h + 2, the rows at
    // r + 8 - 2 = r + 6.
    choose(viewMenu, smallerItem);
    EXPECT_EQ(fontHeight(), h + 2);
    EXPECT_EQ(grid()->GetDefaultRowSize(), r + 6);
    EXPECT_EQ(grid()->GetRowSize(3), r + 6);
    EXPECT_EQ(frame->GetTitle(), "tarnel");
}

TEST_F(MenuTest, RepeatedShrinkingStopsAtTheLimits)
{
    for (int i = 0; i < 40; ++i)
        choose(viewMenu, smallerItem);
    // Steps of two keep an even height even and an odd one odd, so the last height above zero can
    // be 2 or 1, and both are accepted.
    EXPECT_GE(fontHeight(), 1);
    EXPECT_LE(fontHeight(), 2);
    // Rows stop at the smallest height the grid accepts. The next line checks that an existing row
    // follows the default.
    EXPECT_EQ(grid()->GetDefaultRowSize(), grid()->GetRowMinimalAcceptableHeight());
    EXPECT_EQ(grid()->GetRowSize(50), grid()->GetRowMinimalAcceptableHeight());
}

TEST_F(MenuTest, CheckMarksOfFontItemsAlternate)
{
    // Each choice toggles only its own item's mark, and the handler leaves
    // the marks as they are; the step follows the item, never its mark.
    const int h = fontHeight();
    // The heights add up from the start: 4, 4 + 4 = 8, 8 - 2 = 6, 6 + 4 = 10, 10 - 2 = 8, 8 - 2 =
    // 6. The second step clears the mark of the bigger entry and still makes the font grow.
    const struct
    {
        const wchar_t* label;
        int height;  // above the start
        bool up, down;
    } steps[] = {
        {biggerItem, 4, true, false},  {biggerItem, 8, false, false}, {smallerItem, 6, false, true},
        {biggerItem, 10, true, true},  {smallerItem, 8, true, false}, {smallerItem, 6, true, true},
    };
    for (const auto& s : steps) {
        choose(viewMenu, s.label);
        EXPECT_EQ(fontHeight(), h + s.height);
        EXPECT_EQ(checked(viewMenu, biggerItem), s.up);
        EXPECT_EQ(checked(viewMenu, smallerItem), s.down);
    }
}

TEST_F(MenuTest, ColourToggleFollowsTheCheckMark)
{
    const wxColour lines = grid()->GetGridLineColour();
    grid()->SetCellValue(0, 0, "x");
    // The entry starts marked, so the first choice clears the mark. The command sees the mark
    // already toggled and switches to black on white.
    choose(viewMenu, colourItem);
    EXPECT_FALSE(checked(viewMenu, colourItem));
    EXPECT_EQ(grid()->GetDefaultCellBackgroundColour(), *wxWHITE);
    EXPECT_EQ(grid()->GetDefaultCellTextColour(), *wxBLACK);
    // The grid lines keep the colour they had before the switch.
    EXPECT_EQ(grid()->GetGridLineColour(), lines);
    choose(viewMenu, colourItem);
    EXPECT_TRUE(checked(viewMenu, colourItem));
    EXPECT_EQ(grid()->GetDefaultCellBackgroundColour(), *wxBLACK);
    EXPECT_EQ(grid()->GetDefaultCellTextColour(), *wxWHITE);
    EXPECT_EQ(frame->GetTitle(), "tarnel");
}

// Each choice moves the mark to itself and makes the next save write its
// separator; the cells stay as they are.
TEST_F(MenuTest, SeparatorChoiceDecidesTheSavedSeparatorOnly)
{
    // A field is quoted only if it contains the separator in use. "a;b,c" therefore gets quotes
    // with the comma and the semicolon, and none with the others. "&deutsch" comes last, when
    // another entry holds the mark, so that choosing it is a real change.
    const struct
    {
        const wchar_t* label;
        const char* line;
    } cases[] = {
        {L"&englisch", "\"a;b,c\",d\r\n"},  {L"&Text mit Tabs", "a;b,c\td\r\n"}, {L"&Text mit ':'", "a;b,c:d\r\n"},
        {L"&Text mit '|'", "a;b,c|d\r\n"}, {L"&Text mit ' '", "a;b,c d\r\n"}, {L"Text mit '='", "a;b,c=d\r\n"},
        {L"&deutsch", "\"a;b,c\";d\r\n"},
    };
    grid()->SetCellValue(0, 0, "a;b,c");
    grid()->SetCellValue(0, 1, "d");
    const wxString path = tmp.path("t.csv");
    // Only the labels are used, so the flag passed here makes no difference.
    const std::vector<Item> group = startState(false)[3].items;
    for (const auto& c : cases) {
        SCOPED_TRACE(wxString(c.label).utf8_string());
        choose(csvMenu, c.label);
        // Goes through the whole group, since the choice must also take the mark away from the
        // entry that had it.
        for (const Item& other : group)
            EXPECT_EQ(checked(csvMenu, other.label), wxString(other.label) == c.label) << wxString(other.label);
        wxFileName file(path);
        // Each round writes the same file, so a failed save must end the test before the previous
        // round's content is compared.
        ASSERT_EQ(xqCoFi->saveGrFile(file), "t.csv");
        EXPECT_EQ(readFile(path), c.line);
        EXPECT_EQ(grid()->GetCellValue(0, 0), "a;b,c");
        EXPECT_EQ(grid()->GetCellValue(0, 1), "d");
        // The text with separators in it was not split into further cells.
        EXPECT_EQ(grid()->GetCellValue(0, 2), "");
    }
    EXPECT_EQ(frame->GetTitle(), "tarnel");
}

TEST_F(MenuTest, AboutWindowShowsFixedText)
{
    // wxTEST_DIALOG calls OnInvoked in place of showing the dialog modally, and the value returned
    // becomes the result of ShowModal.
    class ExpectAbout : public wxExpectModalBase<wxDialog>
    {
    protected:
        int OnInvoked(wxDialog* dialog) const override
        {
            EXPECT_EQ(dialog->GetTitle(), "tarnel CSV");
            wxStaticText* text = nullptr;
            wxButton* button = nullptr;
            // Takes the first static text and the first button among the direct children, whatever
            // their order.
            for (wxWindow* child : dialog->GetChildren()) {
                if (!text)
                    text = dynamic_cast<wxStaticText*>(child);
                if (!button)
                    button = dynamic_cast<wxButton*>(child);
            }
            // OnInvoked returns a value, so ASSERT is not possible here, and the checks below need
            // their own null tests.
            EXPECT_TRUE(text && button);
            if (text) {
                EXPECT_EQ(text->GetLabel(), "tarnel CSV\nVersion: 1.02, 2023\nAutor:tarnel-Team\n"
                                            "tarnel@example.org\nUsing library: wxWidgets ");
            }
            if (button) {
                EXPECT_EQ(button->GetLabel(), "OK");
            }
            return wxID_OK;
        }
    };
    // The second round shows that the window can be opened again after it was closed.
    for (int i = 0; i < 2; ++i)
        wxTEST_DIALOG(choose(viewMenu, L"&Ueber..."), ExpectAbout());
    EXPECT_EQ(frame->GetTitle(), "tarnel");
}
}  // namespace
