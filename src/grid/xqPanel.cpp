// Grid panel: the grid's set-up and the change marker for in-place edits.
#include "grid/xqPanel.h"

#include "document/xqFileDB.h"
#include "document/table/xqTableModel.h"
#include "grid/xqCellEditor.h"
#include "grid/xqCellView.h"
#include "grid/xqGrid.h"
#include "grid/xqGridTable.h"

#include <wx/file.h>
#include <wx/grid.h>
#include <wx/sizer.h>

wxBEGIN_EVENT_TABLE(xqPanel, wxPanel)
    EVT_GRID_CMD_CELL_CHANGING(ID_GRID, xqPanel::OnGChanging)
wxEND_EVENT_TABLE()

xqPanel::xqPanel(wxWindow* parent, xqPanelHost* frame)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER, "panel"),
      frame(frame)
{
    wxBoxSizer* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->AddSpacer(2);

    xqGrid* grid = new xqGrid(this, ID_GRID, wxDefaultPosition, wxDefaultSize, wxWANTS_CHARS, "grid");
    grid->EnableGridLines(true);
    grid->SetGridLineColour(*wxLIGHT_GREY);
    grid->SetDefaultColSize(defaultColumnWidth, false);
    // The document owns the table; the grid owns the adapter it reads the
    // table through, which goes with the grid, before the document's table.
    grid->SetTable(new xqGridTable(*xqCoFi->makeTable(100, 26)), true, wxGrid::wxGridSelectCells);
    grid->SetDefaultRenderer(new xqCellRenderer);
    xqCoFi->grid = grid;

    sizer->Add(grid, wxSizerFlags(1).Expand());
    SetSizer(sizer);
    sizeRows(*grid);
    grid->SetDefaultEditor(new xqTextEditor(100));
    grid->SetDefaultCellFitMode(wxGridFitMode::Clip());
    grid->showScheme(true);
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
