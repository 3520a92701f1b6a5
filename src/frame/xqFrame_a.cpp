// Main window, second part: capture of the selected block and its text, the
// paste routine shared by paste and restore, the sum, and the about window.
#include "frame/xqFrame.h"

#include "app/dedez.h"
#include "document/xqFileDB.h"

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/grid.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

bool xqFrame::coordSelection()
{
    wxGrid* grid = xqCoFi->grid;
    const wxGridBlocks blocks = grid->GetSelectedBlocks();
    const auto block = blocks.begin();  // only the first block counts
    if (block == blocks.end())
        return false;
    if (block->GetRightCol() >= grid->GetNumberCols() || block->GetBottomRow() >= grid->GetNumberRows())
        return false;
    selLeftCol = block->GetLeftCol();
    selRightCol = block->GetRightCol();
    selTopRow = block->GetTopRow();
    selBottomRow = block->GetBottomRow();
    return true;
}

bool xqFrame::GetSelection(wxString& text, bool WXUNUSED(clear))
{
    text.clear();
    return false;
}

int xqFrame::pasteFunk(wxString& WXUNUSED(text), bool WXUNUSED(restore))
{
    return 0;
}

void xqFrame::CalcSum()
{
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
