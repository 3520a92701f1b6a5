// Grid panel: the grid's set-up and the change marker for in-place edits.
#include "grid/xqPanel.h"

#include "app/dedez.h"
#include "document/xqFileDB.h"
#include "document/xqTableModel.h"
#include "frame/xqFrame.h"
#include "grid/xqCellView.h"

#include <wx/file.h>
#include <wx/grid.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include <algorithm>

namespace
{
// New text stops at 100 characters. A cell that already holds more (from a
// file or a paste) must not be cut when it is opened for editing: GTK trims
// the control's text to its maximum length, so the limit grows to the text.
class xqTextEditor : public wxGridCellTextEditor
{
public:
    explicit xqTextEditor(size_t limit) : wxGridCellTextEditor(limit), limit(limit) {}

    void BeginEdit(int row, int col, wxGrid* grid) override
    {
        const size_t length = grid->GetTable()->GetValue(row, col).length();
        Text()->SetMaxLength(std::max(limit, length));
        wxGridCellTextEditor::BeginEdit(row, col, grid);
    }

    wxGridCellEditor* Clone() const override { return new xqTextEditor(limit); }

private:
    size_t limit;
};
}  // namespace

wxBEGIN_EVENT_TABLE(xqPanel, wxPanel)
    EVT_GRID_CMD_CELL_CHANGING(ID_GRID, xqPanel::OnGChanging)
wxEND_EVENT_TABLE()

xqPanel::xqPanel(xqFrame* frame)
    : wxPanel(frame, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER, "panel"),
      frame(frame)
{
    wxBoxSizer* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->AddSpacer(2);

    wxGrid* grid = new wxGrid(this, ID_GRID, wxDefaultPosition, wxDefaultSize, wxWANTS_CHARS, "grid");
    grid->EnableGridLines(true);
    grid->SetGridLineColour(*wxLIGHT_GREY);
    grid->SetDefaultColSize(120, false);
    // The document owns the table; the grid only shows it.
    grid->SetTable(xqCoFi->makeTable(100, 26), false, wxGrid::wxGridSelectCells);
    grid->SetDefaultRenderer(new xqCellRenderer);
    grid->SetDefaultCellBackgroundColour(*wxBLACK);
    xqCoFi->grid = grid;

    sizer->Add(grid, wxSizerFlags(1).Expand());
    SetSizer(sizer);
    sizeRows(*grid);
    grid->SetDefaultEditor(new xqTextEditor(100));
    grid->SetDefaultCellFitMode(wxGridFitMode::Clip());
    grid->SetDefaultCellTextColour(*wxWHITE);
    Refresh();
    Show(true);

    if (!xqCoFi->fileName.empty() && wxFileName::Exists(xqCoFi->fullPath))
        frame->setFile(xqCoFi->fullPath);
}

xqPanel::~xqPanel() = default;

void xqPanel::OnGChanging(wxGridEvent& WXUNUSED(event))
{
    frame->setChange(true);
}
