// Main window, second part: capture of the selected block, the paste routine
// shared by paste and restore, the sum, and the about window.
// The plain functions they stand on are in document/xqBlockText.cpp and
// document/xqBlock.cpp.
#include "frame/xqFrame.h"
#include "frame/xqProgress.h"
#include "document/xqSums.h"

#include "document/xqBlockText.h"
#include "document/xqFileDB.h"

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/grid.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <memory>

bool xqFrame::coordSelection()
{
    wxGrid* grid = xqCoFi->grid;
    const wxGridBlocks blocks = grid->GetSelectedBlocks();
    const auto first = blocks.begin();
    if (first == blocks.end())
        return false;
    const wxGridBlockCoords& block = *first;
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
    return xqBlock{selTopRow, selLeftCol, selBottomRow, selRightCol};
}

int xqFrame::pasteFunk(wxString& text, bool restore)
{
    wxGrid* grid = xqCoFi->grid;
    xqTableModel* table = xqCoFi->table();
    bool changed = false;
    int lines = 0;
    if (restore) {
        lines = undoText.rows();
        changed = table->restore(undoText, undoRow, undoCol);
    } else {
        const int row = grid->GetGridCursorRow();
        const int col = grid->GetGridCursorCol();
        if (row < 0 || col < 0)
            return 0;
        // Only what lands inside the table is read.
        xqPasteBlock block = readPasteBlock(text, static_cast<size_t>(grid->GetNumberRows() - row),
                                            static_cast<size_t>(grid->GetNumberCols() - col));
        lines = static_cast<int>(block.lines());
        changed = table->pasteBlock(row, col, std::move(block), undoText);
        undoRow = row;
        undoCol = col;
    }
    grid->ForceRefresh();
    if (changed)
        setChange(true);
    return lines;
}

void xqFrame::CalcSum()
{
    if (!coordSelection())
        return;
    wxGrid* grid = xqCoFi->grid;
    const xqBlock block = selectedBlock();
    {
        // Busy cursor, and a progress dialog once it takes a while: only
        // after the delay, as a dialog shown at once would cost about as
        // long as the sum of ten million rows itself.
        std::unique_ptr<xqWork> report;
        if (isLargeBlock(block))
            report = std::make_unique<xqProgress>(this, L"Summe Auswahl", xqCoFi->fileName, xqProgress::rowsAreQuick);
        selSum = sumTableBlock(*xqCoFi->table(), block, 0, [&report](int done, int total) {
            if (report)
                report->writing(done, total);
        });
    }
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

    NN dialog(this);
    dialog.ShowModal();
}
