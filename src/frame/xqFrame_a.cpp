// Main window, second part: capture of the selected block, the paste routine
// shared by paste and restore, the sum, and the about window.
// The plain functions they stand on are in document/table/xqBlockText.cpp and
// document/table/xqBlock.cpp.
#include "frame/xqFrame.h"
#include "frame/xqProgress.h"
#include "document/sums/xqSums.h"

#include "document/table/xqBlockText.h"
#include "document/table/xqCount.h"
#include "document/xqFileDB.h"

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/msgdlg.h>
#include <wx/grid.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <memory>

// Turns the grid's selection, its cursor and pasted text into calls on the table model, then
// redraws and sets the change marker. The selection capture leaves its result in four shared
// corner fields that selectedBlock and CalcSum read, so it has to succeed first. A paste runs from
// pasteOf, which cuts the text to the room at the cell, to pasteBlockAt, which stores the fields
// and fills the restore record; pasteFunk with restore set plays that record back.
bool xqFrame::coordSelection()
{
    wxGrid* grid = xqCoFi->grid;
    const wxGridBlocks blocks = grid->GetSelectedBlocks();
    const auto first = blocks.begin();
    if (first == blocks.end())
        return false;
    const wxGridBlockCoords& block = *first;
    // Indices count from zero: in a table of 10 columns a right edge of 9 passes and 10 is
    // refused. On refusal the corner fields keep the values of the earlier capture.
    if (block.GetRightCol() >= grid->GetNumberCols() || block.GetBottomRow() >= grid->GetNumberRows())
        return false;
    selLeftCol = block.GetLeftCol();
    selRightCol = block.GetRightCol();
    selTopRow = block.GetTopRow();
    selBottomRow = block.GetBottomRow();
    return true;
}

xqBlock xqFrame::selectedBlock() const
{
    // The order is top, left, bottom, right, not that of the field declarations; swapped ints
    // would still compile.
    return xqBlock{selTopRow, selLeftCol, selBottomRow, selRightCol};
}

int xqFrame::pasteFunk(wxString& text, bool restore, xqPasteExtent* whole)
{
    if (!restore) {
        const int row = xqCoFi->grid->GetGridCursorRow();
        const int col = xqCoFi->grid->GetGridCursorCol();
        // wxGrid reports -1 without a cursor cell; then the table, the restore record and `whole`
        // stay untouched.
        if (row < 0 || col < 0)
            return 0;
        const std::shared_ptr<const xqPasteBlock> block = pasteOf(text, row, col, whole);
        pasteBlockAt(row, col, block);
        return static_cast<int>(block->lines());
    }
    // Read before the restore, which is handed undoText itself, so the result does not depend on
    // what that call leaves there.
    const int lines = undoText.rows();
    const bool changed = xqCoFi->table()->restore(undoText, undoRow, undoCol);
    xqCoFi->grid->ForceRefresh();
    if (changed)
        setChange(true);
    return lines;
}

std::shared_ptr<const xqPasteBlock> xqFrame::pasteOf(const wxString& text, int row, int col, xqPasteExtent* whole)
{
    // Only what lands inside the table is read.
    wxGrid* grid = xqCoFi->grid;
    // With 100 rows and row 97 there is room for 3 lines. The cell must lie inside the table, as a
    // negative difference would turn into a huge size_t.
    return std::make_shared<const xqPasteBlock>(readPasteBlock(text, static_cast<size_t>(grid->GetNumberRows() - row),
                                                               static_cast<size_t>(grid->GetNumberCols() - col),
                                                               whole));
}

void xqFrame::pasteBlockAt(int row, int col, const std::shared_ptr<const xqPasteBlock>& block)
{
    // The new record replaces the one in undoText, so its anchor must be set along with it, or a
    // restore would land elsewhere.
    const bool changed = xqCoFi->table()->pasteBlock(row, col, block, undoText);
    undoRow = row;
    undoCol = col;
    xqCoFi->grid->ForceRefresh();
    if (changed)
        setChange(true);
}

void xqFrame::tellPasteLeftOut(int row, int col, const xqPasteExtent& whole)
{
    const size_t roomRows = static_cast<size_t>(xqCoFi->grid->GetNumberRows() - row);
    const size_t roomCols = static_cast<size_t>(xqCoFi->grid->GetNumberCols() - col);
    // The sizes are unsigned, hence the comparison before subtracting: 5 lines into 3 rows leave
    // out 2, while 2 lines leave out 0.
    const size_t rows = whole.lines > roomRows ? whole.lines - roomRows : 0;
    const size_t cols = whole.widest > roomCols ? whole.widest - roomCols : 0;
    if (rows == 0 && cols == 0)
        return;
    wxString what;
    if (rows > 0)
        what = countedGerman(static_cast<long long>(rows), L"Zeile", L"Zeilen");
    if (rows > 0 && cols > 0)
        what += L" und ";
    if (cols > 0)
        what += countedGerman(static_cast<long long>(cols), L"Spalte", L"Spalten");
    wxMessageBox(wxString::Format(L"Die Zwischenablage reicht \u00FCber den Rand der Tabelle hinaus. Nicht "
                                  L"eingef\u00FCgt: %s.\n\nPlatz schaffen \u201E+ 100 Zeilen\u201C, \u201E+ 10 "
                                  L"Spalten\u201C und \u201EZeile einf\u00FCgen ..\u201C im Men\u00FC "
                                  L"Zeilen/Spalten; \u201EAuswahl Wiederherstellen\u201C nimmt das Eingef\u00FCgte "
                                  L"zur\u00FCck.",
                                  what),
                 L"Auswahl einf\u00FCgen", wxOK | wxICON_INFORMATION, this);
}

void xqFrame::CalcSum()
{
    // Without a usable selection selSum keeps the last total.
    if (!coordSelection())
        return;
    wxGrid* grid = xqCoFi->grid;
    const xqBlock block = selectedBlock();
    {
        // Busy cursor, and a progress dialog once it takes a while: only
        // after the delay, as a dialog shown at once would cost about as
        // long as the sum of ten million rows itself.
        std::unique_ptr<xqWork> report;
        // For a smaller block the pointer stays null, which the callback checks at each call.
        if (isLargeBlock(block))
            report = std::make_unique<xqProgress>(this, L"Summe Auswahl", xqCoFi->fileName, xqProgress::rowsAreQuick);
        selSum = sumTableBlock(*xqCoFi->table(), block, 0, [&report](int done, int total) {
            if (report)
                report->writing(done, total);
        });
    }
    // Only the highlight goes; the corner fields still hold the summed block.
    grid->ClearSelection();
}

void xqFrame::OnInfo(wxCommandEvent& WXUNUSED(event))
{
    class NN : public wxDialog
    {
    public:
        explicit NN(wxWindow* parent)
            : wxDialog(parent, wxID_ANY, "tarnel CSV", wxPoint(-1, -1), wxSize(200, 130),
                       wxDEFAULT_DIALOG_STYLE, "dialog")
        {
            // SetSizer hands the sizer to the dialog, which deletes it; the text and button belong
            // to the dialog as their parent.
            wxBoxSizer* sizer = new wxBoxSizer(wxVERTICAL);
            sizer->Add(new wxStaticText(this, wxID_ANY,
                                        "tarnel CSV\n"
                                        "Version: 1.02, 2023\n"
                                        "Autor:tarnel-Team\n"
                                        "tarnel@example.org\n"
                                        "Using library: wxWidgets "),
                       0, wxALIGN_CENTER_HORIZONTAL);
            sizer->AddSpacer(5);
            sizer->Add(new wxButton(this, wxID_OK, "OK"), 0, wxALIGN_CENTER);
            SetSizer(sizer);
        }
        ~NN() override = default;
    };

    // The dialog can live on the stack because ShowModal returns only once it is closed.
    NN dialog(this);
    dialog.ShowModal();
}
