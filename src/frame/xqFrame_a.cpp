// Main window, second part: capture of the selected block and its text, the
// paste routine shared by paste and restore, the sum, and the about window;
// with the grid's side of the cell table and the clipboard calls. The plain
// functions they stand on are in xqEditText.cpp.
#include "frame/xqFrame.h"
#include "frame/xqFrame_a.h"

#include "document/xqFileDB.h"
#include "document/xqFileDB.h"
#include "document/xqTextCodec.h"

#include <wx/button.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/dialog.h>
#include <wx/grid.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

int xqGridCells::rowCount() const
{
    return grid->GetNumberRows();
}

int xqGridCells::colCount() const
{
    return grid->GetNumberCols();
}

wxString xqGridCells::cell(int row, int col) const
{
    return grid->GetCellValue(row, col);
}

void xqGridCells::setCell(int row, int col, const wxString& text)
{
    grid->SetCellValue(row, col, text);
}

bool putClipboardText(const wxString& text)
{
    if (!wxTheClipboard->Open())
        return false;
    wxTheClipboard->SetData(new wxTextDataObject(text));
    wxTheClipboard->Close();
    return true;
}

wxString takeClipboardText()
{
    wxString text;
    if (!wxTheClipboard->Open())
        return text;
    // Some programs offer only UTF-8 text, which GTK does not count as the
    // plain text format.
    if (wxTheClipboard->IsSupported(wxDF_UNICODETEXT) || wxTheClipboard->IsSupported(wxDF_TEXT)) {
        wxTextDataObject data;
        if (wxTheClipboard->GetData(data))
            text = data.GetText();
#if !defined(__WXMSW__)
        // Text that is not valid UTF-8 comes out of the toolkit empty: its
        // bytes are read as a file's are, a stray byte changing only itself.
        // Only the first format on offer is asked for: asking for one that
        // holds nothing is an error of the toolkit's. (Windows hands text
        // over in UTF-16, which always converts.)
        for (const wxDataFormat format : {wxDataFormat(wxDF_UNICODETEXT), wxDataFormat(wxDF_TEXT)}) {
            if (!text.empty() || !wxTheClipboard->IsSupported(format))
                continue;
            wxCustomDataObject raw(format);
            if (wxTheClipboard->GetData(raw)) {
                const char* const bytes = static_cast<const char*>(raw.GetData());
                size_t size = raw.GetSize();
                while (size > 0 && bytes[size - 1] == '\0')
                    --size;
                text = lenientText(bytes, bytes + size);
            }
            break;
        }
#endif
    }
    wxTheClipboard->Close();
    return text;
}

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

bool xqFrame::GetSelection(wxString& text, bool clear)
{
    text.clear();
    if (!coordSelection())
        return false;
    wxGrid* grid = xqCoFi->grid;
    if (clear)
        grid->ClearSelection();
    xqGridCells cells(grid);
    wxGridUpdateLocker lock(grid);
    text = blockText(cells, xqBlock{selTopRow, selLeftCol, selBottomRow, selRightCol}, clear);
    return true;
}

int xqFrame::pasteFunk(wxString& text, bool restore)
{
    wxGrid* grid = xqCoFi->grid;
    const int row = restore ? undoRow : grid->GetGridCursorRow();
    const int col = restore ? undoCol : grid->GetGridCursorCol();
    if (row < 0 || col < 0)
        return 0;
    xqGridCells cells(grid);
    xqPasteResult result;
    {
        wxGridUpdateLocker lock(grid);
        // A restore writes the record's cells, kept beside its text: read
        // back from the text, an empty last field or a lone empty cell would
        // be lost.
        result = restore ? placeLines(cells, undoCells, row, col, true) : pasteText(cells, text, row, col);
    }
    // `text` may be the record itself: it is done with only now.
    if (restore) {
        undoText.clear();
        undoCells.clear();
    } else {
        undoRow = row;
        undoCol = col;
        undoText = result.undo;
        undoCells = result.former;
    }
    if (result.changed)
        setChange(true);
    return result.lines;
}

void xqFrame::CalcSum()
{
    if (!coordSelection())
        return;
    wxGrid* grid = xqCoFi->grid;
    selSum = sumBlock(xqGridCells(grid), xqBlock{selTopRow, selLeftCol, selBottomRow, selRightCol});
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
