// Inserting and deleting rows and columns through the two range dialogs:
// what the dialogs show, what they propose, and what confirming does to the
// grid's texts, its size, the change marker and the restore record.
#include "filetest.h"
#include "message.h"

#include "dialogs/xqDelDia.h"
#include "dialogs/xqInsDia.h"
#include "grid/xqClipboard.h"

#include <wx/button.h>
#include <wx/msgdlg.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/testing.h>

#include <climits>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace
{
// What a range dialog showed when it came up.
struct Shown
{
    wxString title;
    wxString bottom;  // the line below the spin controls
    int a = 0;
    int b = 0;
};

wxString bottomText(wxDialog* dialog)
{
    wxString last;
    for (wxWindow* child : dialog->GetChildren())
        if (wxStaticText* text = dynamic_cast<wxStaticText*>(child))
            last = text->GetLabel();
    return last;
}

std::vector<wxSpinCtrl*> spins(wxDialog* dialog)
{
    std::vector<wxSpinCtrl*> result;
    for (wxWindow* child : dialog->GetChildren())
        if (wxSpinCtrl* spin = dynamic_cast<wxSpinCtrl*>(child))
            result.push_back(spin);
    return result;
}

// Two numbers as the user types them into the fields, replacing what they
// held.
struct Typed
{
    wxString a;
    wxString b;
};

// Answers an insert or delete dialog as a user: records what it showed,
// then types each pair of numbers into the two fields and confirms, as "Ok"
// does, until a pair is taken. A refused pair brings a message, which the
// test expects after this dialog; when every pair is refused the user gives
// up with "Abbruch". Without pairs the proposal is confirmed, or the dialog
// ended with `id`.
template <class D>
class LinesAnswer : public wxExpectModalBase<D>
{
public:
    explicit LinesAnswer(Shown* shown = nullptr, int id = wxID_OK) : shown(shown), id(id) {}
    LinesAnswer(int a, int b, Shown* shown = nullptr)
        : shown(shown), id(wxID_OK), typed{{wxString::Format("%d", a), wxString::Format("%d", b)}}
    {
    }
    explicit LinesAnswer(std::vector<Typed> typed) : shown(nullptr), id(wxID_OK), typed(std::move(typed)) {}

protected:
    int OnInvoked(D* dialog) const override
    {
        if (shown) {
            shown->title = dialog->GetTitle();
            shown->bottom = bottomText(dialog);
            dialog->getLines(shown->a, shown->b);
        }
        if (typed.empty())
            return id;
        const std::vector<wxSpinCtrl*> fields = spins(dialog);
        for (const Typed& pair : typed) {
            fields[0]->SetValue(pair.a);
            fields[1]->SetValue(pair.b);
            if (dialog->Validate())
                return wxID_OK;
        }
        return wxID_CANCEL;
    }

private:
    Shown* shown;
    int id;
    std::vector<Typed> typed;
};

}  // namespace

template <>
class wxExpectModal<xqInsDia> : public LinesAnswer<xqInsDia>
{
public:
    using LinesAnswer<xqInsDia>::LinesAnswer;
};

template <>
class wxExpectModal<xqDelDia> : public LinesAnswer<xqDelDia>
{
public:
    using LinesAnswer<xqDelDia>::LinesAnswer;
};

namespace
{
// Each row carries its 1-based number in column A, each column its letter in
// row 1 from column B on, so that every move shows in the texts.
class RowColTest : public FrameTest
{
protected:
    void label(int rows)
    {
        if (rows > grid()->GetNumberRows())
            grid()->AppendRows(rows - grid()->GetNumberRows());
        for (int r = 0; r < rows; ++r)
            grid()->SetCellValue(r, 0, wxString::Format("%d", r + 1));
        for (int c = 1; c < grid()->GetNumberCols(); ++c)
            grid()->SetCellValue(0, c, wxString(wxUniChar('A' + c)));
    }

    std::string rowText(int row) const { return grid()->GetCellValue(row, 0).utf8_string(); }
    std::string colText(int col) const { return grid()->GetCellValue(0, col).utf8_string(); }
};

// The texts of a dialog in the order they stand: labels, bottom line,
// buttons.
std::vector<std::string> texts(wxDialog* dialog)
{
    std::vector<std::string> result;
    for (wxWindow* child : dialog->GetChildren())
        if (dynamic_cast<wxStaticText*>(child) || dynamic_cast<wxButton*>(child))
            result.push_back(child->GetLabel().utf8_string());
    return result;
}

struct DialogCase
{
    const char* name;
    bool insert;
    bool rows;
    std::vector<std::string> texts;
    int value1;
    int value2;
};

void PrintTo(const DialogCase& c, std::ostream* out) { *out << c.name; }

class RangeDialogTest : public FrameTest, public ::testing::WithParamInterface<DialogCase>
{
};

TEST_P(RangeDialogTest, ShowsItsTextsAndValues)
{
    const DialogCase& c = GetParam();
    wxDialog* dialog = c.insert ? static_cast<wxDialog*>(new xqInsDia(frame, 7, c.rows, 1000))
                                : static_cast<wxDialog*>(new xqDelDia(frame, 7, 9, c.rows));
    EXPECT_EQ(dialog->GetTitle(), c.insert ? L"Einfügen" : L"Löschen");
    // Nothing is cut off or squeezed once the dialog is laid out as shown.
    dialog->Layout();
    for (wxWindow* child : dialog->GetChildren()) {
        const wxRect rect = child->GetRect();
        EXPECT_GE(rect.GetLeft(), 0) << child->GetLabel();
        EXPECT_GE(rect.GetTop(), 0) << child->GetLabel();
        EXPECT_LE(rect.GetRight(), dialog->GetClientSize().x) << child->GetLabel();
        EXPECT_LE(rect.GetBottom(), dialog->GetClientSize().y) << child->GetLabel();
        EXPECT_GE(rect.width, child->GetBestSize().x) << child->GetLabel();
        EXPECT_GE(rect.height, child->GetBestSize().y) << child->GetLabel();
    }
    EXPECT_EQ(texts(dialog), c.texts);
    EXPECT_EQ(dialog->FindWindow(wxID_OK)->GetLabel(), "Ok");
    EXPECT_EQ(dialog->FindWindow(wxID_CANCEL)->GetLabel(), "Abbruch");
    const std::vector<wxSpinCtrl*> controls = spins(dialog);
    ASSERT_EQ(controls.size(), 2u);
    EXPECT_EQ(controls[0]->GetValue(), c.value1);
    EXPECT_EQ(controls[1]->GetValue(), c.value2);
    destroyNow(dialog);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, RangeDialogTest,
    ::testing::Values(
        DialogCase{"InsRows", true, true, {"ab", "Anzahl", "Zeilen einfügen", "Ok", "Abbruch"}, 7, 1},
        DialogCase{"InsCols", true, false, {"ab", "Anzahl", "Spalten einfügen", "Ok", "Abbruch"}, 7, 1},
        DialogCase{"DelRows", false, true, {"von", "bis", "Zeilen löschen", "Ok", "Abbruch"}, 7, 9},
        DialogCase{"DelCols", false, false, {"von", "bis", "Spalten löschen", "Ok", "Abbruch"}, 7, 9}),
    [](const ::testing::TestParamInfo<DialogCase>& info) { return std::string(info.param.name); });

// What each command proposes, from the current cell or the first selected
// block; cancelled, it leaves everything as it was.
struct ProposalCase
{
    const char* name;
    int command;
    void (*select)(wxGrid*);
    const char* title;
    const char* bottom;
    int a;
    int b;
};

void currentCell(wxGrid* grid) { grid->SetGridCursor(4, 2); }
void columnsCtoE(wxGrid* grid)
{
    currentCell(grid);
    grid->SelectBlock(1, 2, 3, 4);
}
void wholeColumn(wxGrid* grid)
{
    currentCell(grid);
    grid->SelectCol(3);
}
void twoBlocks(wxGrid* grid)
{
    currentCell(grid);
    grid->SelectBlock(10, 3, 12, 4);
    grid->SelectBlock(5, 1, 6, 1, true);
}

void PrintTo(const ProposalCase& c, std::ostream* out) { *out << c.name; }

class ProposalTest : public RowColTest, public ::testing::WithParamInterface<ProposalCase>
{
};

TEST_P(ProposalTest, ComesFromCurrentCellOrFirstBlock)
{
    const ProposalCase& c = GetParam();
    label(100);
    c.select(grid());
    Shown shown;
    if (c.command == ID_INS_ROWS || c.command == ID_INS_COLS) {
        wxTEST_DIALOG(command(c.command), wxExpectModal<xqInsDia>(&shown, wxID_CANCEL));
    } else {
        wxTEST_DIALOG(command(c.command), wxExpectModal<xqDelDia>(&shown, wxID_CANCEL));
    }
    EXPECT_EQ(shown.title, wxString::FromUTF8(c.title));
    EXPECT_EQ(shown.bottom, wxString::FromUTF8(c.bottom));
    EXPECT_EQ(shown.a, c.a);
    EXPECT_EQ(shown.b, c.b);

    EXPECT_EQ(grid()->GetNumberRows(), 100);
    EXPECT_EQ(grid()->GetNumberCols(), 26);
    EXPECT_EQ(rowText(4), "5");
    EXPECT_EQ(colText(2), "C");
    EXPECT_FALSE(frame->isChanged());
    EXPECT_EQ(frame->GetTitle(), "tarnel");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProposalTest,
    ::testing::Values(
        ProposalCase{"InsRowAtCell", ID_INS_ROWS, currentCell, "Einfügen", "Zeilen einfügen", 5, 1},
        ProposalCase{"InsColAtCell", ID_INS_COLS, currentCell, "Einfügen", "Spalten einfügen", 3, 1},
        ProposalCase{"DelRowAtCell", ID_DEL_ROWS, currentCell, "Löschen", "Zeilen löschen", 5, 5},
        ProposalCase{"DelColAtCell", ID_DEL_COLS, currentCell, "Löschen", "Spalten löschen", 3, 3},
        ProposalCase{"DelColsCtoE", ID_DEL_COLS, columnsCtoE, "Löschen", "Spalten löschen", 3, 5},
        ProposalCase{"DelRowsOfBlock", ID_DEL_ROWS, columnsCtoE, "Löschen", "Zeilen löschen", 2, 4},
        ProposalCase{"WholeColumn", ID_DEL_ROWS, wholeColumn, "Löschen", "Zeilen löschen", 1, 100},
        ProposalCase{"FirstOfTwoBlocks", ID_DEL_ROWS, twoBlocks, "Löschen", "Zeilen löschen", 11, 13},
        // Insertion always starts from the current cell.
        ProposalCase{"InsIgnoresBlock", ID_INS_ROWS, columnsCtoE, "Einfügen", "Zeilen einfügen", 5, 1}),
    [](const ::testing::TestParamInfo<ProposalCase>& info) { return std::string(info.param.name); });

// Confirmed ranges: where the rows and columns go, and how the texts move.
struct EffectCase
{
    const char* name;
    int command;
    int a;
    int b;
    int rows;  // afterwards
    int cols;
    std::vector<std::pair<int, const char*>> rowTexts;  // column A, by row
    std::vector<std::pair<int, const char*>> colTexts;  // row 1, by column
};

void PrintTo(const EffectCase& c, std::ostream* out) { *out << c.name; }

class EffectTest : public RowColTest, public ::testing::WithParamInterface<EffectCase>
{
};

TEST_P(EffectTest, MovesTextsWithTheirRowsAndColumns)
{
    const EffectCase& c = GetParam();
    label(100);
    grid()->SetGridCursor(4, 2);
    if (c.command == ID_INS_ROWS || c.command == ID_INS_COLS) {
        wxTEST_DIALOG(command(c.command), wxExpectModal<xqInsDia>(c.a, c.b));
    } else {
        wxTEST_DIALOG(command(c.command), wxExpectModal<xqDelDia>(c.a, c.b));
    }
    EXPECT_EQ(grid()->GetNumberRows(), c.rows);
    EXPECT_EQ(grid()->GetNumberCols(), c.cols);
    for (const auto& [row, text] : c.rowTexts)
        EXPECT_EQ(rowText(row), text) << "row " << row + 1;
    for (const auto& [col, text] : c.colTexts)
        EXPECT_EQ(colText(col), text) << "column " << col + 1;
    const bool changed = c.rows != 100 || c.cols != 26;
    EXPECT_EQ(frame->isChanged(), changed);
    EXPECT_EQ(frame->GetTitle(), changed ? "tarnel*" : "tarnel");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EffectTest,
    ::testing::Values(
        EffectCase{"InsertRowBefore5", ID_INS_ROWS, 5, 1, 101, 26, {{3, "4"}, {4, ""}, {5, "5"}, {100, "100"}}, {}},
        EffectCase{"InsertTwoColsBeforeC", ID_INS_COLS, 3, 2, 100, 28, {}, {{1, "B"}, {2, ""}, {3, ""}, {4, "C"}, {27, "Z"}}},
        EffectCase{"InsertPastEndAppends", ID_INS_ROWS, 500, 3, 103, 26, {{99, "100"}, {100, ""}, {101, ""}, {102, ""}}, {}},
        EffectCase{"InsertRightAfterEnd", ID_INS_COLS, 27, 1, 100, 27, {}, {{25, "Z"}, {26, ""}}},
        EffectCase{"DeleteBothEnds", ID_DEL_ROWS, 3, 5, 97, 26, {{1, "2"}, {2, "6"}, {96, "100"}}, {}},
        EffectCase{"DeleteColsCtoE", ID_DEL_COLS, 3, 5, 100, 23, {}, {{1, "B"}, {2, "F"}, {22, "Z"}}},
        EffectCase{"DeletePastEndIsCut", ID_DEL_ROWS, 99, 200, 98, 26, {{97, "98"}}, {}},
        EffectCase{"DeleteStartingPastEnd", ID_DEL_ROWS, 101, 120, 100, 26, {{99, "100"}}, {}},
        EffectCase{"DeleteBackwardsRange", ID_DEL_ROWS, 4, 2, 100, 26, {{1, "2"}, {3, "4"}}, {}}),
    [](const ::testing::TestParamInfo<EffectCase>& info) { return std::string(info.param.name); });

TEST_F(RowColTest, CancelledDialogChangesNothing)
{
    label(100);
    grid()->SetGridCursor(4, 2);
    wxTEST_DIALOG(command(ID_INS_COLS), wxExpectModal<xqInsDia>(nullptr, wxID_CANCEL));
    wxTEST_DIALOG(command(ID_DEL_ROWS), wxExpectModal<xqDelDia>(nullptr, wxID_CANCEL));
    EXPECT_EQ(grid()->GetNumberRows(), 100);
    EXPECT_EQ(grid()->GetNumberCols(), 26);
    EXPECT_EQ(rowText(4), "5");
    EXPECT_FALSE(frame->isChanged());
}

TEST_F(RowColTest, WithoutCurrentCellNoDialogComes)
{
    label(100);
    ASSERT_LT(grid()->GetGridCursorRow(), 0);  // a grid never shown has none
    for (int id : {ID_INS_ROWS, ID_INS_COLS, ID_DEL_ROWS, ID_DEL_COLS})
        command(id);  // a dialog here would fail the test
    EXPECT_EQ(grid()->GetNumberRows(), 100);
    EXPECT_EQ(grid()->GetNumberCols(), 26);
}

// A proposal above 1000 must survive the spin control: confirming it deletes
// exactly the row of the current cell.
TEST_F(RowColTest, ProposalAboveThousandDeletesThatRow)
{
    label(6000);
    grid()->SetGridCursor(4999, 0);
    Shown shown;
    wxTEST_DIALOG(command(ID_DEL_ROWS), wxExpectModal<xqDelDia>(&shown));
    EXPECT_EQ(shown.a, 5000);
    EXPECT_EQ(shown.b, 5000);
    EXPECT_EQ(grid()->GetNumberRows(), 5999);
    EXPECT_EQ(rowText(998), "999");
    EXPECT_EQ(rowText(999), "1000");
    EXPECT_EQ(rowText(4998), "4999");
    EXPECT_EQ(rowText(4999), "5001");
}

TEST_F(RowColTest, BigTableTakesRowsPastThousand)
{
    label(1500);
    grid()->SetGridCursor(0, 0);
    grid()->SelectBlock(1199, 0, 1201, 2);
    Shown shown;
    wxTEST_DIALOG(command(ID_DEL_ROWS), wxExpectModal<xqDelDia>(&shown));
    EXPECT_EQ(shown.a, 1200);
    EXPECT_EQ(shown.b, 1202);
    EXPECT_EQ(grid()->GetNumberRows(), 1497);
    EXPECT_EQ(rowText(1198), "1199");
    EXPECT_EQ(rowText(1199), "1203");

    // One past the last row appends.
    wxTEST_DIALOG(command(ID_INS_ROWS), wxExpectModal<xqInsDia>(1498, 2));
    EXPECT_EQ(grid()->GetNumberRows(), 1499);
    EXPECT_EQ(rowText(1496), "1500");
    EXPECT_EQ(rowText(1497), "");
}

// What the user types is what the command acts on: positions past the end
// and counts above a thousand are taken as they are; a number that no
// command can act on is refused with its range shown, and the dialog stays
// open for another try (or the user gives up).
struct TypedCase
{
    const char* name;
    int command;
    std::vector<Typed> typed;  // tried in turn until one is taken
    const char* refusal;       // the message the first pair brings, or none
    int rows;                  // afterwards
    int cols;
    std::vector<std::pair<int, const char*>> rowTexts;  // column A, by row
};

void PrintTo(const TypedCase& c, std::ostream* out) { *out << c.name; }

class TypedTest : public RowColTest, public ::testing::WithParamInterface<TypedCase>
{
};

const char* const badFrom = "„von“: bitte eine Zahl von 1 bis 1.000.000.000 eingeben.";
const char* const badRowCount = "„Anzahl“: bitte eine Zahl von 1 bis 1.000.000 eingeben.";

TEST_P(TypedTest, TypedNumbersAreTakenOrRefusedNeverReplaced)
{
    const TypedCase& c = GetParam();
    label(1500);
    grid()->SetGridCursor(4, 2);
    const bool insert = c.command == ID_INS_ROWS || c.command == ID_INS_COLS;
    wxString message;
    if (!*c.refusal && insert) {
        wxTEST_DIALOG(command(c.command), wxExpectModal<xqInsDia>(c.typed));
    } else if (!*c.refusal) {
        wxTEST_DIALOG(command(c.command), wxExpectModal<xqDelDia>(c.typed));
    } else if (insert) {
        wxTEST_DIALOG(command(c.command), wxExpectModal<xqInsDia>(c.typed), ExpectMessage(wxID_OK, &message));
    } else {
        wxTEST_DIALOG(command(c.command), wxExpectModal<xqDelDia>(c.typed), ExpectMessage(wxID_OK, &message));
    }
    EXPECT_EQ(message, wxString::FromUTF8(c.refusal));
    EXPECT_EQ(grid()->GetNumberRows(), c.rows);
    EXPECT_EQ(grid()->GetNumberCols(), c.cols);
    for (const auto& [row, text] : c.rowTexts)
        EXPECT_EQ(rowText(row), text) << "row " << row + 1;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TypedTest,
    ::testing::Values(
        TypedCase{"DeleteFarPastEnd", ID_DEL_ROWS, {{"5000", "6000"}}, "", 1500, 26, {{1499, "1500"}}},
        TypedCase{"DeleteRunningPastEnd", ID_DEL_ROWS, {{"1499", "6000"}}, "", 1498, 26, {{1497, "1498"}}},
        TypedCase{"InsertFiveThousand", ID_INS_ROWS, {{"3", "5000"}}, "", 6500, 26,
                  {{1, "2"}, {2, ""}, {5001, ""}, {5002, "3"}, {6499, "1500"}}},
        TypedCase{"InsertFarPastEndAppends", ID_INS_ROWS, {{"9999", "2"}}, "", 1502, 26,
                  {{1499, "1500"}, {1500, ""}, {1501, ""}}},
        TypedCase{"FromZeroRefused", ID_DEL_ROWS, {{"0", "3"}}, badFrom, 1500, 26, {{0, "1"}, {2, "3"}}},
        TypedCase{"FromZeroThenCorrected", ID_DEL_ROWS, {{"0", "3"}, {"2", "3"}}, badFrom, 1498, 26,
                  {{0, "1"}, {1, "4"}}},
        TypedCase{"NegativeRefused", ID_DEL_COLS, {{"-1", "2"}}, badFrom, 1500, 26, {{0, "1"}}},
        TypedCase{"BeyondIntRefused", ID_DEL_ROWS, {{"3000000000", "3000000000"}}, badFrom, 1500, 26,
                  {{1499, "1500"}}},
        TypedCase{"CountZeroRefused", ID_INS_ROWS, {{"5", "0"}}, badRowCount, 1500, 26, {{4, "5"}}},
        TypedCase{"CountAboveLimitRefused", ID_INS_ROWS, {{"5", "1000001"}}, badRowCount, 1500, 26, {{4, "5"}}},
        TypedCase{"ColumnsPastEnd", ID_DEL_COLS, {{"100", "200"}}, "", 1500, 26, {}},
        TypedCase{"ColumnCountAboveLimitRefused", ID_INS_COLS, {{"3", "10001"}},
                  "„Anzahl“: bitte eine Zahl von 1 bis 10.000 eingeben.", 1500, 26, {}},
        TypedCase{"ColumnsTwoThousand", ID_INS_COLS, {{"27", "2000"}}, "", 1500, 2026, {}}),
    [](const ::testing::TestParamInfo<TypedCase>& info) { return std::string(info.param.name); });

// A negative number is refused as it was typed: the field keeps it, rather
// than putting the nearest number it takes in its place (which the user
// might confirm next without a look).
class NegativeKept : public wxExpectModalBase<xqDelDia>
{
public:
    explicit NegativeKept(int* kept) : kept(kept) {}

protected:
    int OnInvoked(xqDelDia* dialog) const override
    {
        const std::vector<wxSpinCtrl*> fields = spins(dialog);
        fields[0]->SetValue("-3");
        fields[1]->SetValue("4");
        const bool taken = dialog->Validate();
        int b = 0;
        dialog->getLines(*kept, b);
        return taken ? wxID_OK : wxID_CANCEL;
    }

private:
    int* kept;
};

TEST_F(RowColTest, NegativeNumberIsRefusedAsTyped)
{
    label(10);
    grid()->SetGridCursor(4, 0);
    int kept = 0;
    wxString message;
    wxTEST_DIALOG(command(ID_DEL_ROWS), NegativeKept(&kept), ExpectMessage(wxID_OK, &message));
    EXPECT_EQ(message, wxString::FromUTF8(badFrom));
    EXPECT_EQ(kept, -3);
    EXPECT_EQ(grid()->GetNumberRows(), 100);
    EXPECT_EQ(rowText(0), "1");
}

// After an insertion or a deletion Quit asks, so the change is not lost.
TEST_F(RowColTest, QuitAsksAfterRowsChanged)
{
    label(100);
    grid()->SetGridCursor(4, 2);
    wxTEST_DIALOG(command(ID_DEL_COLS), wxExpectModal<xqDelDia>());
    EXPECT_EQ(frame->GetTitle(), "tarnel*");
    wxTEST_DIALOG(command(wxID_EXIT), wxExpectModal<wxMessageDialog>(wxID_CANCEL));
    EXPECT_TRUE(frame->IsShown());
    EXPECT_EQ(grid()->GetNumberCols(), 25);
}

// A selection the capture cannot take (the grid leaves a block one past its
// end after rows under it went) must not propose some older block.
TEST_F(RowColTest, UncapturableSelectionProposesCurrentCell)
{
    label(100);
    grid()->SelectBlock(2, 1, 3, 1);
    ASSERT_TRUE(frame->coordSelection());  // rows 3 to 4 are now on record
    grid()->ClearSelection();
    grid()->SelectBlock(90, 1, 99, 2);
    grid()->DeleteRows(95, 5);
    ASSERT_TRUE(grid()->IsSelection());
    ASSERT_FALSE(frame->coordSelection());
    grid()->SetGridCursor(6, 1);
    Shown shown;
    wxTEST_DIALOG(command(ID_DEL_ROWS), wxExpectModal<xqDelDia>(&shown));
    EXPECT_EQ(shown.a, 7);
    EXPECT_EQ(shown.b, 7);
    EXPECT_EQ(grid()->GetNumberRows(), 94);
    EXPECT_EQ(rowText(6), "8");
    grid()->AppendRows(1);  // the stale block lies inside again and can go
    grid()->ClearSelection();
}

// Deleting the end of the selected block leaves no block behind that a
// later click would trip over.
TEST_F(RowColTest, DeletingEndOfSelectedBlockLeavesNoStaleSelection)
{
    label(100);
    grid()->SetGridCursor(0, 0);
    grid()->SelectBlock(90, 1, 99, 2);
    wxTEST_DIALOG(command(ID_DEL_ROWS), wxExpectModal<xqDelDia>(96, 100));
    EXPECT_EQ(grid()->GetNumberRows(), 95);
    EXPECT_EQ(rowText(94), "95");
    EXPECT_NO_THROW(grid()->SetGridCursor(3, 3));
    EXPECT_NO_THROW(grid()->ClearSelection());
}

// A block captured once and then let go is no proposal: without a
// selection the range comes from the current cell again.
TEST_F(RowColTest, ReleasedBlockIsNoLongerProposed)
{
    label(100);
    grid()->SetGridCursor(4, 2);
    grid()->SelectBlock(10, 3, 12, 4);
    command(ID_COPY);
    grid()->ClearSelection();
    Shown shown;
    wxTEST_DIALOG(command(ID_DEL_ROWS), wxExpectModal<xqDelDia>(&shown, wxID_CANCEL));
    EXPECT_EQ(shown.a, 5);
    EXPECT_EQ(shown.b, 5);
}
}  // namespace

// The restore record through inserted and deleted rows and columns: it
// follows its cells, and it is given up when a change cuts into them.
namespace
{
// A document test, since the user's example opens a file and so moves the
// process into the file's folder.
class RestoreTest : public DocumentTest
{
protected:
    struct Cell
    {
        int row, col;
        const char* text;
    };

    void put(std::initializer_list<Cell> cells)
    {
        for (const Cell& c : cells)
            grid()->SetCellValue(c.row, c.col, wxString::FromUTF8(c.text));
    }

    // Every cell that holds text, as "row,col=text", row by row.
    std::vector<std::string> texts() const
    {
        std::vector<std::string> result;
        for (int r = 0; r < grid()->GetNumberRows(); ++r)
            for (int c = 0; c < grid()->GetNumberCols(); ++c)
                if (!grid()->GetCellValue(r, c).empty())
                    result.push_back(std::to_string(r) + "," + std::to_string(c) + "=" +
                                     grid()->GetCellValue(r, c).utf8_string());
        return result;
    }

    bool restorable() const { return frame->GetMenuBar()->IsEnabled(ID_UNDO); }

    // Runs an insert or delete command with its dialog answered by these
    // values, or the proposal when none are given.
    void change(int id, int a = 0, int b = 0)
    {
        const bool insert = id == ID_INS_ROWS || id == ID_INS_COLS;
        if (insert && a) {
            wxTEST_DIALOG(command(id), wxExpectModal<xqInsDia>(a, b));
        } else if (insert) {
            wxTEST_DIALOG(command(id), wxExpectModal<xqInsDia>());
        } else if (a) {
            wxTEST_DIALOG(command(id), wxExpectModal<xqDelDia>(a, b));
        } else {
            command(id);  // appending asks nothing
        }
    }
};

// The user's own example: a paste into row 3, a row inserted above, then
// restore must take back the paste where it went, and leave "b" alone.
TEST_F(RestoreTest, RestoreAfterInsertedRowTakesBackOnlyThePaste)
{
    const wxString path = writeFile(tmp.path("t.csv"), "a\r\nb\r\n\r\n\r\n\r\np\r\n");
    restart(args({"tarnel", path}));
    grid()->SetGridCursor(5, 0);
    grid()->SelectBlock(5, 0, 5, 0);
    command(ID_COPY);
    grid()->ClearSelection();
    grid()->SetGridCursor(2, 0);
    command(ID_PASTE);
    command(ID_SAVE);
    EXPECT_EQ(readFile(path), "a\r\nb\r\np\r\n\r\n\r\np\r\n");

    grid()->SetGridCursor(0, 0);
    change(ID_INS_ROWS);  // the proposed values: one row at row 1
    command(ID_SAVE);
    EXPECT_EQ(readFile(path), "\r\na\r\nb\r\np\r\n\r\n\r\np\r\n");
    EXPECT_TRUE(restorable());

    command(ID_UNDO);
    EXPECT_FALSE(restorable());
    command(ID_SAVE);
    EXPECT_EQ(readFile(path), "\r\na\r\nb\r\n\r\n\r\n\r\np\r\n");
}

// A block at rows 3 to 4, columns C to D (1-based) holding a, -, c, d, with
// a neighbour on each side of it; the record is taken by clearing the block
// or by pasting P Q / R S over it.
const std::vector<std::string> layout = {"1,2=n", "2,1=w", "2,2=a", "3,2=c", "3,3=d", "3,4=e", "4,3=s"};

enum class Record
{
    Clear,
    Paste
};

struct FollowCase
{
    const char* name;
    int command;
    int a, b;  // the dialog's values, 1-based
    // The layout after the change and restore; empty when the change cuts
    // into the block and restore must not write at all.
    std::vector<std::string> restored;
};

void PrintTo(const FollowCase& c, std::ostream* out) { *out << c.name; }

class RestoreFollowTest : public RestoreTest, public ::testing::WithParamInterface<std::tuple<Record, FollowCase>>
{
};

TEST_P(RestoreFollowTest, PutsBackItsCellsWhereTheyAreOrNothing)
{
    const auto& [record, c] = GetParam();
    put({{1, 2, "n"}, {2, 1, "w"}, {2, 2, "a"}, {3, 2, "c"}, {3, 3, "d"}, {3, 4, "e"}, {4, 3, "s"}});
    ASSERT_EQ(texts(), layout);
    grid()->SetGridCursor(2, 2);
    if (record == Record::Clear) {
        grid()->SelectBlock(2, 2, 3, 3);
        command(ID_DELETE);
    } else {
        ASSERT_TRUE(putClipboardText("P\tQ\r\nR\tS"));
        command(ID_PASTE);
    }
    ASSERT_TRUE(restorable());

    change(c.command, c.a, c.b);
    EXPECT_EQ(restorable(), !c.restored.empty());
    const std::vector<std::string> before = texts();
    command(ID_UNDO);
    EXPECT_FALSE(restorable());
    EXPECT_EQ(texts(), c.restored.empty() ? before : c.restored);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RestoreFollowTest,
    ::testing::Combine(
        ::testing::Values(Record::Clear, Record::Paste),
        ::testing::Values(
            FollowCase{"RowsInsertedAbove", ID_INS_ROWS, 1, 2,
                       {"3,2=n", "4,1=w", "4,2=a", "5,2=c", "5,3=d", "5,4=e", "6,3=s"}},
            FollowCase{"RowInsertedAtFirstRow", ID_INS_ROWS, 3, 1,
                       {"1,2=n", "3,1=w", "3,2=a", "4,2=c", "4,3=d", "4,4=e", "5,3=s"}},
            FollowCase{"RowInsertedInside", ID_INS_ROWS, 4, 1, {}},
            FollowCase{"RowInsertedBelow", ID_INS_ROWS, 5, 1,
                       {"1,2=n", "2,1=w", "2,2=a", "3,2=c", "3,3=d", "3,4=e", "5,3=s"}},
            FollowCase{"RowsAppendedPastEnd", ID_INS_ROWS, 500, 3, layout},
            FollowCase{"RowsDeletedAbove", ID_DEL_ROWS, 1, 2,
                       {"0,1=w", "0,2=a", "1,2=c", "1,3=d", "1,4=e", "2,3=s"}},
            FollowCase{"RowsDeletedIntoFirstRow", ID_DEL_ROWS, 2, 3, {}},
            FollowCase{"LastRowDeleted", ID_DEL_ROWS, 4, 4, {}},
            FollowCase{"BlockRowsDeleted", ID_DEL_ROWS, 3, 4, {}},
            FollowCase{"RowDeletedBelow", ID_DEL_ROWS, 5, 5,
                       {"1,2=n", "2,1=w", "2,2=a", "3,2=c", "3,3=d", "3,4=e"}},
            FollowCase{"ColInsertedLeft", ID_INS_COLS, 1, 1,
                       {"1,3=n", "2,2=w", "2,3=a", "3,3=c", "3,4=d", "3,5=e", "4,4=s"}},
            FollowCase{"ColsInsertedAtFirstCol", ID_INS_COLS, 3, 2,
                       {"1,4=n", "2,1=w", "2,4=a", "3,4=c", "3,5=d", "3,6=e", "4,5=s"}},
            FollowCase{"ColInsertedInside", ID_INS_COLS, 4, 1, {}},
            FollowCase{"ColInsertedRight", ID_INS_COLS, 5, 1,
                       {"1,2=n", "2,1=w", "2,2=a", "3,2=c", "3,3=d", "3,5=e", "4,3=s"}},
            FollowCase{"ColDeletedLeft", ID_DEL_COLS, 2, 2,
                       {"1,1=n", "2,1=a", "3,1=c", "3,2=d", "3,3=e", "4,2=s"}},
            FollowCase{"FirstColDeleted", ID_DEL_COLS, 3, 3, {}},
            FollowCase{"ColsDeletedFromLastCol", ID_DEL_COLS, 4, 5, {}},
            FollowCase{"ColDeletedRight", ID_DEL_COLS, 5, 5,
                       {"1,2=n", "2,1=w", "2,2=a", "3,2=c", "3,3=d", "4,3=s"}},
            FollowCase{"HundredRowsAppended", ID_ADD_ROWS, 0, 0, layout},
            FollowCase{"TenColsAppended", ID_ADD_COLS, 0, 0, layout})),
    [](const ::testing::TestParamInfo<std::tuple<Record, FollowCase>>& info) {
        return std::string(std::get<0>(info.param) == Record::Clear ? "Clear_" : "Paste_") +
               std::get<1>(info.param).name;
    });
}  // namespace

namespace
{
// A grid whose columns already reach nearly as far as the grid can draw
// takes no more: the insertion says so instead of offering a count, and
// the append command says so instead of nothing.
TEST_F(RowColTest, FullWidthTakesNoMoreColumns)
{
    label(100);
    grid()->SetGridCursor(4, 2);
    const int last = grid()->GetNumberCols() - 1;
    const int others = grid()->CellToRect(0, last).x;
    grid()->SetColSize(last, INT_MAX - others - 60);
    wxString message;
    wxTEST_DIALOG(command(ID_INS_COLS), ExpectMessage(wxID_OK, &message));
    EXPECT_EQ(message, L"Die Tabelle kann keine weiteren Spalten aufnehmen: mehr kann das Fenster nicht anzeigen.");
    EXPECT_EQ(grid()->GetNumberCols(), 26);
    // "+ 10 Spalten" says the same rather than nothing.
    message.clear();
    wxTEST_DIALOG(command(ID_ADD_COLS), ExpectMessage(wxID_OK, &message));
    EXPECT_EQ(message, L"Die Tabelle kann keine weiteren Spalten aufnehmen: mehr kann das Fenster nicht anzeigen.");
    EXPECT_EQ(grid()->GetNumberCols(), 26);
    EXPECT_EQ(frame->GetTitle(), "tarnel");
    // Rows still have room.
    wxTEST_DIALOG(command(ID_INS_ROWS), wxExpectModal<xqInsDia>(5, 2));
    EXPECT_EQ(grid()->GetNumberRows(), 102);
}
}  // namespace
