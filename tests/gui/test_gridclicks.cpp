// Clicks on the grid after its rows or columns moved under a pointer that
// stood still on a border between them: the lines that a command deleted,
// inserted or scrolled away, or a bigger font. The click lands on the cell
// under it and resizes nothing; wxGrid would try to resize the line that had
// been there, and assert.
#include "filetest.h"
#include "linesdialog.h"

#include "dialogs/xqDelDia.h"
#include "dialogs/xqInsDia.h"

#include <wx/stopwatch.h>
#include <wx/uiaction.h>

#include <functional>
#include <ostream>

namespace
{
// Lets the server hand the simulated input to the window and the window
// handle it.
void settle()
{
    wxStopWatch watch;
    while (watch.Time() < 100) {
        wxTheApp->Yield(true);
        wxMilliSleep(5);
    }
}

void menu(xqFrame* frame, int id)
{
    wxCommandEvent event(wxEVT_MENU, id);
    event.SetEventObject(frame);
    frame->ProcessWindowEvent(event);
}

enum class Border
{
    rightOfCell,   // between two columns, in the cells
    belowCell,     // between two rows, in the cells
    belowRowLabel  // between two rows, in the row labels
};

struct ClickCase
{
    const char* name;
    Border border;
    int row;
    int col;
    bool scrolledToEnd;  // the table scrolled to its last row first
    bool held;           // the button goes down before the change, up after it
    std::function<void(xqFrame*, wxGrid*)> change;
};

void PrintTo(const ClickCase& c, std::ostream* out)
{
    *out << c.name;
}

class GridClickTest : public DocumentTest, public ::testing::WithParamInterface<ClickCase>
{};

TEST_P(GridClickTest, LandsOnTheCellUnderThePointer)
{
    const ClickCase& c = GetParam();
    // A wide second column: its neighbours' borders move when it goes.
    ASSERT_FALSE(load("a;" + std::string(40, 'b') + ";c\r\n1;2;3\r\n").empty());
    wxGrid* g = grid();
    focusForKeys(g->GetGridWindow());
    if (c.scrolledToEnd)
        g->MakeCellVisible(g->GetNumberRows() - 1, 0);
    settle();

    // The pointer on the border, in the window it belongs to.
    const wxRect cell = g->CellToRect(c.row, c.col);
    const wxPoint onBorder = c.border == Border::rightOfCell
                                 ? wxPoint(cell.x + cell.width + 1, cell.y + cell.height / 2)
                                 : wxPoint(cell.x + cell.width / 2, cell.y + cell.height + 1);
    const wxPoint inGrid = g->CalcScrolledPosition(onBorder);
    wxWindow* window = c.border == Border::belowRowLabel ? g->GetGridRowLabelWindow() : g->GetGridWindow();
    const wxPoint inWindow = c.border == Border::belowRowLabel ? wxPoint(g->GetRowLabelSize() / 2, inGrid.y) : inGrid;
    const bool colBorder = c.border == Border::rightOfCell;
    ASSERT_EQ(colBorder ? g->XToEdgeOfCol(onBorder.x) : g->YToEdgeOfRow(onBorder.y), colBorder ? c.col : c.row);
    wxUIActionSimulator sim;
    sim.MouseMove(window->ClientToScreen(inWindow));
    settle();
    if (c.held) {
        sim.MouseDown();
        settle();
    }

    c.change(frame, g);
    settle();
    // What stands under the pointer now: no border where it was.
    const wxPoint now = g->CalcUnscrolledPosition(inGrid);
    ASSERT_EQ(colBorder ? g->XToEdgeOfCol(now.x) : g->YToEdgeOfRow(now.y), wxNOT_FOUND);
    const wxGridCellCoords under = g->XYToCell(now);

    if (!c.held)
        sim.MouseDown();
    sim.MouseUp();
    settle();
    for (int r = 0; r < g->GetNumberRows(); ++r) {
        ASSERT_EQ(g->GetRowSize(r), g->GetDefaultRowSize()) << "row " << r;
    }
    if (!c.held && window == g->GetGridWindow() && under != wxGridNoCellCoords) {
        EXPECT_EQ(g->GetGridCursorCoords(), under);
    }
}

const ClickCase clickCases[] = {
    {"ColumnDeleted", Border::rightOfCell, 1, 2, false, false,
     [](xqFrame* frame, wxGrid* g) {
         g->SetGridCursor(1, 1);
         wxTEST_DIALOG(menu(frame, ID_DEL_COLS), EnterLines<xqDelDia>(2, 2));
     }},
    {"ColumnInserted", Border::rightOfCell, 1, 2, false, false,
     [](xqFrame* frame, wxGrid* g) {
         g->SetGridCursor(1, 0);
         wxTEST_DIALOG(menu(frame, ID_INS_COLS), EnterLines<xqInsDia>(1, 1));
     }},
    // The table gets shorter than it was scrolled: it scrolls back.
    {"LastRowsDeleted", Border::belowCell, 97, 1, true, false,
     [](xqFrame* frame, wxGrid* g) {
         g->SetGridCursor(90, 1);
         wxTEST_DIALOG(menu(frame, ID_DEL_ROWS), EnterLines<xqDelDia>(91, 97));
     }},
    {"ScrolledByAPage", Border::belowCell, 5, 1, false, false,
     [](xqFrame*, wxGrid*) { wxUIActionSimulator().Char(WXK_PAGEDOWN); }},
    {"FontBigger", Border::belowCell, 5, 1, false, false, [](xqFrame* frame, wxGrid*) { menu(frame, ID_FONT_UP); }},
    // What is left of the table ends above the pointer.
    {"RowLabelsDeleted", Border::belowRowLabel, 10, 1, false, false,
     [](xqFrame* frame, wxGrid* g) {
         g->SetGridCursor(1, 1);
         wxTEST_DIALOG(menu(frame, ID_DEL_ROWS), EnterLines<xqDelDia>(5, 100));
     }},
    // The row that the press began to resize is deleted before the release.
    {"ResizedRowDeleted", Border::belowCell, 10, 1, false, true,
     [](xqFrame* frame, wxGrid* g) {
         g->SetGridCursor(1, 1);
         wxTEST_DIALOG(menu(frame, ID_DEL_ROWS), EnterLines<xqDelDia>(5, 100));
     }},
};

INSTANTIATE_TEST_SUITE_P(Changes, GridClickTest, ::testing::ValuesIn(clickCases),
                         [](const ::testing::TestParamInfo<ClickCase>& info) { return std::string(info.param.name); });
}  // namespace
