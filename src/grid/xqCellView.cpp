// Cell rendering and the grid's sizes after a load.
#include "grid/xqCellView.h"

#include "document/table/xqTableModel.h"
#include "grid/xqGrid.h"
#include "grid/xqGridTable.h"

#include <wx/dcclient.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <unordered_map>

namespace
{
// The cell's text, or as much of it as `count` characters.
wxString textOf(wxGrid& grid, int row, int col, size_t count)
{
    if (xqGridTable* table = dynamic_cast<xqGridTable*>(grid.GetTable()))
        return table->model().contains(row, col) ? table->model().valuePrefix(row, col, count) : wxString();
    return grid.GetCellValue(row, col);
}

// Characters that a measurement needs: a cell is one line, and nothing
// decides its height after the first of them.
const size_t measuredChars = 1000;
}  // namespace

void xqCellRenderer::Draw(wxGrid& grid, wxGridCellAttr& attr, wxDC& dc, const wxRect& rectCell, int row,
                          int col, bool isSelected)
{
    wxRect rect = rectCell;
    rect.Inflate(-1);
    // Erases the background.
    wxGridCellRenderer::Draw(grid, attr, dc, rectCell, row, col, isSelected);
    // No character is narrower than a pixel: beyond the window's right edge
    // nothing more can show.
    int width = 0;
    int height = 0;
    grid.GetGridWindow()->GetClientSize(&width, &height);
    int visibleRight = 0;
    int unused = 0;
    grid.CalcUnscrolledPosition(width, 0, &visibleRight, &unused);
    const int room = std::max(0, std::min(rect.GetRight(), visibleRight) - rect.x + 1);
    SetTextColoursAndFont(grid, attr, dc, isSelected);
    // Enough characters to find a line break that a wide first line does
    // not hide, and no more than a measurement would look at.
    const size_t wanted = std::max(static_cast<size_t>(room), measuredChars);
    const wxString text = textOf(grid, row, col, wanted);
    const size_t lineEnd = text.find_first_of("\r\n");
    if (lineEnd == wxString::npos) {
        grid.DrawTextRectangle(dc, text.length() > static_cast<size_t>(room) ? text.Left(room) : text, rect, attr);
        return;
    }
    drawFirstLine(grid, attr, dc, rect, text.Left(std::min(lineEnd, static_cast<size_t>(room))));
}

void xqCellRenderer::drawFirstLine(wxGrid& grid, wxGridCellAttr& attr, wxDC& dc, const wxRect& rect,
                                   const wxString& line)
{
    // The first line, then a dimmer mark that more lines follow: right
    // after the line where it fits, else at the cell's right edge over it.
    static const wxString mark = wxString::FromUTF8("\xE2\x8F\x8E");  // ⏎
    const wxSize markSize = dc.GetTextExtent(mark);
    const int gap = grid.FromDIP(3);
    wxRect lineRect(rect);
    lineRect.width = std::max(0, rect.width - markSize.x - gap);
    grid.DrawTextRectangle(dc, line, lineRect, attr);
    const int lineWidth = line.empty() ? 0 : dc.GetTextExtent(line).GetWidth();
    const int x = std::min(rect.x + lineWidth + gap, rect.GetRight() - markSize.x);
    const wxColour text = dc.GetTextForeground();
    const wxColour back = dc.GetTextBackground();
    dc.SetTextForeground(
        wxColour((text.Red() + back.Red()) / 2, (text.Green() + back.Green()) / 2, (text.Blue() + back.Blue()) / 2));
    wxRect markRect(x, rect.y, std::max(0, rect.GetRight() - x + 1), rect.height);
    grid.DrawTextRectangle(dc, mark, markRect, attr);
    dc.SetTextForeground(text);
}

wxSize xqCellRenderer::GetBestSize(wxGrid& grid, wxGridCellAttr& attr, wxDC& dc, int row, int col)
{
    return DoGetBestSize(attr, dc, textOf(grid, row, col, measuredChars));
}

namespace
{
// What auto-sizing gives a row whose cells are all empty: one empty line of
// the cell font or the row's label, whichever is higher, with wxGrid's
// margin of 6 pixels. Every row measures the same, so one measurement does
// for all, without a look at the cells.
int emptyRowHeight(wxGrid& grid)
{
    wxClientDC dc(grid.GetGridWindow());
    dc.SetFont(grid.GetDefaultCellFont());
    const int margin = grid.FromDIP(6);
    const int cells = dc.GetMultiLineTextExtent(wxString()).GetHeight() + margin;
    dc.SetFont(grid.GetLabelFont());
    const int label = dc.GetMultiLineTextExtent(grid.GetRowLabelValue(0)).GetHeight() + margin;
    return std::max(cells, label);
}

// Widths of texts in the dc's font. Measuring a text whole costs some 16 µs,
// a million of them a quarter of a minute; the sum of its characters'
// advances, each measured once, costs next to nothing. Kerning and
// ligatures only narrow a run of letters, so the sum, rounded up, never
// clips the text.
class TextWidths
{
public:
    explicit TextWidths(wxDC& dc) : dc(dc) {}

    // A column label: up to two characters (the first 702 columns) measured
    // whole, as wxGrid measures it, a longer one by its advances.
    int operator()(const wxString& label)
    {
        if (label.length() <= 2 || label.find('\n') != wxString::npos)
            return dc.GetMultiLineTextExtent(label).GetWidth();
        return advances(label, INT_MAX);
    }

    // The label that wxGrid's own tables give column `col` ("A" to "Z",
    // "AA" to "ZZ", "AAA"...), measured as operator() measures it but made
    // without a string: a line of a million fields has a million of them.
    int defaultColLabel(int col)
    {
        char letters[8];
        int count = 0;
        for (int rest = col;; ++count) {
            letters[count] = static_cast<char>('A' + rest % 26);
            rest = rest / 26 - 1;
            if (rest < 0)
                break;
        }
        if (count < 2)
            return (*this)(wxString(letters[count]) + (count ? wxString(letters[0]) : wxString()));
        double sum = 0;
        for (int i = count; i >= 0; --i)
            sum += advance(wxUniChar(letters[i]));
        return static_cast<int>(std::min<double>(std::ceil(sum), INT_MAX));
    }

    // The sum of the text's advances; once past `enough`, no more.
    int advances(const wxString& text, int enough)
    {
        double sum = 0;
        for (auto it = text.begin(); it != text.end() && sum <= enough; ++it)
            sum += advance(*it);
        return static_cast<int>(std::min<double>(std::ceil(sum), INT_MAX));
    }

private:
    double advance(wxUniChar ch)
    {
        // Latin letters, looked up without hashing: a line of a million
        // fields asks for some ten million of them.
        const wxUniChar::value_type code = ch.GetValue();
        if (code < latin.size()) {
            if (latin[code] < 0)
                latin[code] = measure(ch);
            return latin[code];
        }
        auto found = known.find(code);
        if (found != known.end())
            return found->second;
        return known.emplace(code, measure(ch)).first->second;
    }

    double measure(wxUniChar ch)
    {
        const int run = 16;  // a run gives the advance below a pixel
        return dc.GetTextExtent(wxString(ch, run)).GetWidth() / double(run);
    }

    wxDC& dc;
    std::vector<double> latin = std::vector<double>(0x250, -1);
    std::unordered_map<wxUniChar::value_type, double> known;
};

// An empty column is as wide as its label's text plus wxGrid's margin of 10
// pixels, and that is its minimum. Whatever this does not cover (a header
// control, labels turned on their side, a label without text) is left to
// wxGrid. Returns the widths of the first `cols` columns.
std::vector<int> emptyColumnWidths(wxGrid& grid, int cols)
{
    std::vector<int> sizes(static_cast<size_t>(cols));
    if (grid.IsUsingNativeHeader() || grid.GetColLabelTextOrientation() != wxHORIZONTAL) {
        for (int c = 0; c < cols; ++c) {
            grid.AutoSizeColLabelSize(c);
            sizes[c] = grid.GetColSize(c);
        }
        return sizes;
    }
    wxClientDC dc(grid.GetGridWindow());
    dc.SetFont(grid.GetLabelFont());
    TextWidths labelWidth(dc);
    const int margin = grid.FromDIP(10);
    // The program's table keeps the labels of wxGrid's own tables.
    const bool defaultLabels = dynamic_cast<xqGridTable*>(grid.GetTable()) != nullptr;
    for (int c = 0; c < cols; ++c) {
        const int width = defaultLabels ? labelWidth.defaultColLabel(c) : labelWidth(grid.GetColLabelValue(c));
        sizes[c] = width > 0 ? width + margin : grid.GetDefaultColSize();
        // wxGrid ignores a width below its least, and so its auto-sizing
        // leaves such a column as it was.
        if (sizes[c] < grid.GetColMinimalAcceptableWidth())
            sizes[c] = grid.GetColSize(c);
        else
            grid.SetColMinimalWidth(c, sizes[c]);
    }
    return sizes;
}

// Columns whose fields are measured whole; those after them, only ever in a
// line of thousands of fields, by the advances of their characters.
const size_t wholeMeasured = 1000;

// The candidates for the columns' widest fields (the model's, a few per
// column), in the order of the rows they stand in: the table keeps a few
// lines cut into fields, and the columns of a line then take their fields
// from one cut. In the columns' order a line of 40,000 fields would be cut
// again for every column whose candidate lies in another line than the
// last one's.
struct Candidate
{
    uint64_t row;
    size_t col;
};

std::vector<Candidate> candidatesByRow(const xqTableModel& model, size_t cols)
{
    std::vector<Candidate> order;
    order.reserve(cols);
    for (size_t c = 0; c < cols; ++c) {
        for (size_t place = 0; place < xqWidthCandidates; ++place) {
            const xqWidthCandidate field = model.loadedWidest(c, place);
            if (field.chars == 0)
                break;
            if (field.line < static_cast<uint64_t>(model.rows()))
                order.push_back({field.line, c});
        }
    }
    const auto byRow = [](const Candidate& a, const Candidate& b) {
        return a.row < b.row || (a.row == b.row && a.col < b.col);
    };
    // Most files have them in order already (a line of a million fields
    // has all of them in one): no order is made then.
    if (std::is_sorted(order.begin(), order.end(), byRow))
        return order;
    // Many candidates in few rows (40,000 columns in 9 lines) are put in
    // order by counting those of each row: they come in the order of their
    // columns, and a column has one field in a row.
    const uint64_t rows = static_cast<uint64_t>(model.rows());
    if (order.size() < 4096 || rows > 4 * static_cast<uint64_t>(order.size())) {
        std::sort(order.begin(), order.end(), byRow);
        return order;
    }
    std::vector<size_t> from(static_cast<size_t>(rows) + 1, 0);
    for (const Candidate& field : order)
        ++from[static_cast<size_t>(field.row) + 1];
    for (size_t r = 1; r < from.size(); ++r)
        from[r] += from[r - 1];
    std::vector<Candidate> sorted(order.size());
    for (const Candidate& field : order)
        sorted[from[static_cast<size_t>(field.row)]++] = field;
    return sorted;
}

// Widens each column to its widest field as the cell font draws it, plus
// the margin wxGrid's auto-sizing gives a cell's text. Only the column's
// candidates are measured, a few texts per column whatever the number of
// rows: by the sum of their characters' advances, which is never less
// than the text's width, and those of the first columns whole where that
// sum could still beat the widest so far. Of a long field only the
// characters that can reach the widest column are laid out, none being
// narrower than a pixel.
void widenToFields(wxGrid& grid, xqTableModel& model, std::vector<int>& sizes)
{
    const size_t cols = std::min(model.loadedColumns(), sizes.size());
    wxClientDC dc(grid.GetGridWindow());
    dc.SetFont(grid.GetDefaultCellFont());
    TextWidths widths(dc);
    const int margin = grid.FromDIP(10);
    std::vector<int> shown(cols, 0);
    for (const Candidate& field : candidatesByRow(model, cols)) {
        const size_t c = field.col;
        const wxString text = model.valuePrefix(static_cast<int>(field.row), static_cast<int>(c), maxFieldWidth);
        int width = widths.advances(text, maxFieldWidth);
        if (width <= shown[c])
            continue;
        if (c < wholeMeasured)
            width = dc.GetTextExtent(text).GetWidth();
        shown[c] = std::max(shown[c], width);
    }
    for (size_t c = 0; c < cols; ++c) {
        if (shown[c] == 0)
            continue;
        const int wanted = std::min(shown[c], maxFieldWidth - margin) + margin;
        sizes[c] = std::max(sizes[c], wanted);  // columns only ever get wider
    }
}

// How much wider than in `before` the characters are in `after`, for the
// character that widened most: a text that fit before fits after once it
// gets that factor, since its width is the sum of its characters' widths.
double widening(wxGrid& grid, const wxFont& before, const wxFont& after)
{
    static const wchar_t sample[] = L"0123456789,.;:-+/ abcdefghijklmnopqrstuvwxyz"
                                    L"ABCDEFGHIJKLMNOPQRSTUVWXYZ\u00e4\u00f6\u00fc\u00df\u00c4\u00d6\u00dc\u20ac";
    wxClientDC dc(grid.GetGridWindow());
    double most = 0;
    for (const wchar_t* ch = sample; *ch; ++ch) {
        const wxString run(*ch, 16);
        dc.SetFont(before);
        const int old = dc.GetTextExtent(run).GetWidth();
        dc.SetFont(after);
        if (old > 0)
            most = std::max(most, dc.GetTextExtent(run).GetWidth() / double(old));
    }
    return most;
}
}  // namespace

void widenForFont(xqGrid& grid, const wxFont& before, xqTableModel& model)
{
    const double factor = widening(grid, before, grid.GetDefaultCellFont());
    const int margin = grid.FromDIP(10);
    std::vector<int> sizes(static_cast<size_t>(grid.GetNumberCols()));
    for (size_t c = 0; c < sizes.size(); ++c) {
        const int old = grid.GetColSize(static_cast<int>(c));
        sizes[c] = old;
        if (factor > 1 && old > margin) {
            // A pixel more for the rounding of each measurement.
            const double wider = std::ceil((old - margin) * factor) + 1 + margin;
            sizes[c] = std::max(old, static_cast<int>(std::min<double>(wider, std::max(old, maxFieldWidth))));
        }
    }
    widenToFields(grid, model, sizes);
    grid.setColWidths(sizes);
    grid.ForceRefresh();
}

void sizeRows(wxGrid& grid)
{
    // The minimum first: the default height is never set below it.
    const int height = emptyRowHeight(grid);
    grid.SetRowMinimalAcceptableHeight(height);
    grid.SetDefaultRowSize(height, true);
}

void sizeLoadedGrid(wxGrid& grid, int oldCols, xqTableModel& model)
{
    xqGrid* own = dynamic_cast<xqGrid*>(&grid);
    wxCHECK_RET(own, "the program's grid is an xqGrid");
    wxGridUpdateLocker lock(&grid);
    grid.SetDefaultColSize(defaultColumnWidth, false);
    sizeRows(grid);
    grid.SetDefaultCellFitMode(wxGridFitMode::Clip());

    const int cols = grid.GetNumberCols();
    std::vector<int> sizes = emptyColumnWidths(grid, std::min(oldCols, cols));
    sizes.reserve(static_cast<size_t>(cols));
    for (int c = static_cast<int>(sizes.size()); c < cols; ++c)
        sizes.push_back(grid.GetColSize(c));

    widenToFields(grid, model, sizes);
    own->setColWidths(sizes);
    grid.ForceRefresh();
}
