// Main window, second part: capture of the selected block and its text, the
// paste routine shared by paste and restore, the sum, and the about window;
// with the grid's side of the cell table and the clipboard calls. The plain
// functions they stand on are in xqEditText.cpp.
#include "frame/xqFrame.h"
#include "frame/xqFrame_a.h"
#include "frame/xqSums.h"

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

#include <cstring>
#include <string>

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

namespace
{
// Clipboard text kept in UTF-8 and served in the two forms the toolkit's
// own text object offers, with the same bytes: UTF-8 up to the first NUL,
// and the locale's encoding, made only when a program asks for it.
class Utf8TextObject : public wxDataObject
{
public:
    explicit Utf8TextObject(std::string&& text) : text(std::move(text))
    {
        const size_t nul = this->text.find('\0');
        if (nul != std::string::npos)
            this->text.resize(nul);
    }

    wxDataFormat GetPreferredFormat(Direction WXUNUSED(dir) = Get) const override { return wxDF_UNICODETEXT; }
    size_t GetFormatCount(Direction dir = Get) const override { return dir == Get ? 2 : 0; }
    void GetAllFormats(wxDataFormat* formats, Direction WXUNUSED(dir) = Get) const override
    {
        formats[0] = wxDataFormat(wxDF_UNICODETEXT);
        formats[1] = wxDataFormat(wxDF_TEXT);
    }
    size_t GetDataSize(const wxDataFormat& format) const override { return bytes(format).size(); }
    bool GetDataHere(const wxDataFormat& format, void* buf) const override
    {
        if (!buf)
            return false;
        const std::string& served = bytes(format);
        if (served.empty() && !text.empty())
            return false;
        std::memcpy(buf, served.data(), served.size());
        return true;
    }
    bool SetData(const wxDataFormat& WXUNUSED(format), size_t WXUNUSED(len), const void* WXUNUSED(buf)) override
    {
        return false;
    }

private:
    const std::string& bytes(const wxDataFormat& format) const
    {
        if (format == wxDataFormat(wxDF_UNICODETEXT))
            return text;
        if (!localMade) {
            const wxCharBuffer local = wxConvLibc.cWX2MB(wxString::FromUTF8(text).wc_str());
            if (local.data())
                this->local = local.data();
            localMade = true;
        }
        return local;
    }

    std::string text;
    mutable std::string local;
    mutable bool localMade = false;
};
}  // namespace

bool putClipboardUtf8(std::string&& text)
{
    if (!wxTheClipboard->Open())
        return false;
    wxTheClipboard->SetData(new Utf8TextObject(std::move(text)));
    wxTheClipboard->Close();
    return true;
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
        // Busy cursor, and a progress dialog once it takes a while.
        std::unique_ptr<xqWork> report;
        if (isLargeBlock(block) && xqCoFi->startWork)
            report = xqCoFi->startWork(L"Summe Auswahl", xqCoFi->fileName);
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
