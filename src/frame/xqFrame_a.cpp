// Main window, second part: capture of the selected block and its text, the
// paste routine shared by paste and restore, the sum, and the about window;
// with the plain functions they stand on and the clipboard calls.
#include "frame/xqFrame.h"
#include "frame/xqFrame_a.h"

#include "app/dedez.h"
#include "document/xqFileDB.h"

#include <wx/button.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/dialog.h>
#include <wx/grid.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <cmath>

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
// C's isspace in the C locale: what strtod skips before a number.
bool isCSpace(wxUniChar ch)
{
    return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\v' || ch == '\f' || ch == '\r';
}

bool isDigit(wxUniChar ch)
{
    return ch >= '0' && ch <= '9';
}

// Leading blanks, a sign, digits with at most one ".", at least one digit,
// and an optional exponent: a number strtod reads in decimal, and nothing
// that it would read as infinity, NaN or hexadecimal.
bool isPlainDecimal(const wxString& text)
{
    size_t i = 0;
    const size_t n = text.length();
    while (i < n && isCSpace(text[i]))
        ++i;
    if (i < n && (text[i] == '+' || text[i] == '-'))
        ++i;
    int digits = 0;
    while (i < n && isDigit(text[i])) {
        ++i;
        ++digits;
    }
    if (i < n && text[i] == '.') {
        ++i;
        while (i < n && isDigit(text[i])) {
            ++i;
            ++digits;
        }
    }
    if (digits == 0)
        return false;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < n && (text[i] == '+' || text[i] == '-'))
            ++i;
        if (i == n || !isDigit(text[i]))
            return false;
        while (i < n && isDigit(text[i]))
            ++i;
    }
    return i == n;
}
}  // namespace

wxString blockText(xqCellTable& table, const xqBlock& block, bool clear)
{
    wxString text;
    for (int r = block.top; r <= block.bottom; ++r) {
        for (int c = block.left; c <= block.right; ++c) {
            if (c != block.left)
                text << '\t';
            else if (r != block.top)
                text << "\r\n";
            const wxString cell = table.cell(r, c);
            if (cell.empty())
                continue;
            text << cell;
            if (clear)
                table.setCell(r, c, wxString());
        }
    }
    return text;
}

xqClipLines blockCells(const xqCellTable& table, const xqBlock& block)
{
    xqClipLines lines;
    for (int r = block.top; r <= block.bottom; ++r) {
        lines.emplace_back();
        for (int c = block.left; c <= block.right; ++c)
            lines.back().push_back(table.cell(r, c));
    }
    return lines;
}

bool holdsText(const xqClipLines& lines)
{
    for (const xqClipLine& line : lines)
        for (const wxString& field : line)
            if (!field.empty())
                return true;
    return false;
}

xqClipLines readClipText(const wxString& text)
{
    xqClipLines lines;
    size_t p = 0;
    while (p < text.length()) {
        size_t end = text.find('\n', p);
        if (end == wxString::npos)
            end = text.length();
        wxString line = text.substr(p, end - p);
        if (!line.empty() && line.Last() == '\r')
            line.RemoveLast();
        xqClipLine fields;
        size_t q = 0;
        while (q < line.length()) {
            size_t stop = line.find('\t', q);
            if (stop == wxString::npos)
                stop = line.length();
            fields.push_back(line.substr(q, stop - q));
            q = stop + 1;
        }
        lines.push_back(std::move(fields));
        p = end + 1;
    }
    return lines;
}

xqPasteResult placeLines(xqCellTable& table, const xqClipLines& lines, int row, int col, bool restore)
{
    xqPasteResult result;
    if (row < 0 || col < 0)
        return result;
    int r = row;
    for (const xqClipLine& line : lines) {
        if (r >= table.rowCount())
            break;
        if (r != row)
            result.undo << '\n';
        result.former.emplace_back();
        int c = col;
        for (const wxString& field : line) {
            if (c >= table.colCount())
                break;
            if (c != col)
                result.undo << '\t';
            const wxString old = table.cell(r, c);
            result.undo << old;
            result.former.back().push_back(old);
            // A restore must also empty what was empty before: its empty
            // fields are the record of empty cells.
            if ((restore || !field.empty()) && field != old) {
                table.setCell(r, c, field);
                result.changed = true;
            }
            ++c;
        }
        ++r;
    }
    result.lines = r - row;
    return result;
}

xqPasteResult pasteText(xqCellTable& table, const wxString& text, int row, int col)
{
    return placeLines(table, readClipText(text), row, col, false);
}

bool readSumNumber(const wxString& text, double& value)
{
    wxString number(text);
    number.Replace(".", "", false);
    number.Replace(",", ".", false);
    double read = 0.0;
    if (!isPlainDecimal(number) || !number.ToCDouble(&read) || !std::isfinite(read))
        return false;
    value = read;
    return true;
}

double sumBlock(const xqCellTable& table, const xqBlock& block)
{
    double total = 0.0;
    for (int r = block.top; r <= block.bottom; ++r) {
        for (int c = block.left; c <= block.right; ++c) {
            double value = 0.0;
            const wxString cell = table.cell(r, c);
            if (!cell.empty() && readSumNumber(cell, value))
                total += value;
        }
    }
    return total;
}

wxString formatSum(double value)
{
    // What "%lf" writes in the C locale, whatever locale the process is in.
    wxString text = wxString::FromCDouble(value, 6);
    text.Replace(".", ",", false);
    return text;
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
