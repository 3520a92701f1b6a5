// Document record: file naming, and the delimited-file reader and writer.
#include "document/xqFileDB.h"

#include "document/xqProgress.h"
#include "document/xqSafeSave.h"

#include <wx/convauto.h>
#include <wx/dcclient.h>
#include <wx/file.h>
#include <wx/filefn.h>
#include <wx/grid.h>
#include <wx/textfile.h>
#include <wx/wupdlock.h>

#include <algorithm>
#include <cwchar>


bool bDP = false;
xqFileHooks xqFileSeams;

namespace
{
// Naming a file also moves the working folder into the file's folder. A
// relative path with a folder part would name a different file after that
// move, so such a path is made absolute first. Bare names and absolute paths
// stay as they were given.
wxFileName anchored(const wxFileName& file)
{
    wxFileName name(file);
    if (name.IsRelative() && name.GetDirCount() > 0)
        name.MakeAbsolute();
    return name;
}
}  // namespace

wxString xqFile::setFile(wxString& path)
{
    const wxFileName name = anchored(wxFileName(path));
    const wxString dir = name.GetPath(wxPATH_GET_VOLUME);
    if (!dir.empty())
        wxSetWorkingDirectory(dir);
    fullPath = name.GetFullPath();
    fileName = name.GetFullName();
    return fileName;
}

wxUniChar separatorChar(int code)
{
    return wxUniChar(static_cast<unsigned>(code) & 0xFFu);
}

// Reading.

const wxChar* scanField(const wxChar* start, const wxChar* end, wxChar sep)
{
    bDP = false;
    const wxChar* i = start;
    const wxChar* p = nullptr;
    for (;;) {
        // The separator found in an earlier pass still is the first one
        // after a closing quote that lies before it; no need to look again.
        if (!p || p < i) {
            p = wmemchr(i, sep, static_cast<size_t>(end - i));
            if (!p)
                return end;
        }
        if (p == i || *i != '"')
            return p;
        const wxChar* q = wmemchr(i + 1, '"', static_cast<size_t>(end - i - 1));
        bDP = true;
        if (!q)
            return p;
        i = q + 1;
        if (i >= end)
            return end;
    }
}

int scanField(const wxString& line, int start, wxUniChar sep)
{
    const wxChar* begin = line.wx_str();
    return static_cast<int>(scanField(begin + start, begin + line.length(), static_cast<wxChar>(sep)) - begin);
}

void cellText(const wxChar* start, const wxChar* stop, wxString& cell)
{
    if (bDP && stop - start > 2 && stop[-1] == '"') {
        ++start;
        --stop;
    }
    cell.assign(start, static_cast<size_t>(stop - start));
}

wxString cellText(const wxString& field)
{
    wxString cell;
    cellText(field.wx_str(), field.wx_str() + field.length(), cell);
    return cell;
}

std::vector<xqField> splitLine(const wxString& line, wxUniChar sep)
{
    std::vector<xqField> fields;
    const wxChar* start = line.wx_str();
    const wxChar* const end = start + line.length();
    if (start == end)
        return fields;
    for (;;) {
        // A separator that ends the line leaves one more, empty, field.
        const wxChar* stop = start < end ? scanField(start, end, static_cast<wxChar>(sep)) : end;
        fields.push_back({wxString(), static_cast<int>(stop - start)});
        if (stop > start)
            cellText(start, stop, fields.back().text);
        if (stop >= end)
            return fields;
        start = stop + 1;
    }
}

namespace
{
// Each character of a field asks for 7 pixels of its column.
const int pixelsPerChar = 7;

// The text-file class reports no error for a file whose bytes do not fit the
// encoding that its byte-order mark names: it delivers no lines at all. Any
// file that holds more than a byte-order mark gives at least one line.
bool lostInDecoding(const wxString& path, const wxTextFile& text)
{
    if (text.GetLineCount() > 0)
        return false;
    wxFile file(path);
    if (!file.IsOpened())
        return true;
    char head[5];
    const ssize_t got = file.Read(head, sizeof head);
    if (got == wxInvalidOffset)
        return true;
    ssize_t mark = 0;
    switch (wxConvAuto::DetectBOM(head, static_cast<size_t>(got))) {
    case wxBOM_UTF8: mark = 3; break;
    case wxBOM_UTF16BE:
    case wxBOM_UTF16LE: mark = 2; break;
    case wxBOM_UTF32BE:
    case wxBOM_UTF32LE: mark = 4; break;
    case wxBOM_Unknown: mark = got; break;  // too short to tell: a mark at most
    case wxBOM_None: break;
    }
    return got > mark;
}

// What auto-sizing gives a row or a column whose cells are all empty, as they
// are right after ClearGrid. wxGrid measures every cell for it, which on a
// grid left large by an earlier file means millions of measurements of
// nothing (tens of seconds for 100,000 rows), and it sets the sizes one at a
// time, each setting moving every row below. Here the measuring is done once
// and the sizes and minimums set as wxGrid would set them.

// Every row measures the same: its cells are empty in the default font, and
// its label is a number, one line high. Row 0 is measured for real.
void autoSizeEmptyRows(wxGrid& grid)
{
    const int rows = grid.GetNumberRows();
    if (rows == 0)
        return;
    grid.AutoSizeRow(0, true);
    const int height = grid.GetRowSize(0);
    // Making it the default for a moment sets all rows at once; setting a
    // row afterwards makes the grid keep each row's height of its own, so
    // the old default can come back for rows appended later.
    const int oldDefault = grid.GetDefaultRowSize();
    grid.SetDefaultRowSize(height, true);
    grid.SetRowSize(0, height + 1);
    grid.SetRowSize(0, height);
    grid.SetDefaultRowSize(oldDefault, false);
    for (int r = 1; r < rows; ++r)
        grid.SetRowMinimalHeight(r, height);
}

// An empty column is as wide as its label's text plus wxGrid's margin of 10
// pixels. Whatever this does not cover (a header control, labels turned on
// their side, a label without text) is left to wxGrid.
void autoSizeEmptyColumns(wxGrid& grid)
{
    const int cols = grid.GetNumberCols();
    if (grid.IsUsingNativeHeader() || grid.GetColLabelTextOrientation() != wxHORIZONTAL) {
        grid.AutoSizeColumns(true);
        return;
    }
    wxClientDC dc(grid.GetGridWindow());
    dc.SetFont(grid.GetLabelFont());
    for (int c = 0; c < cols; ++c) {
        wxCoord width = 0;
        wxCoord height = 0;
        dc.GetMultiLineTextExtent(grid.GetColLabelValue(c), &width, &height);
        if (width <= 0) {
            grid.AutoSizeColumn(c, true);
            continue;
        }
        grid.SetColSize(c, width + 10);
        grid.SetColMinimalWidth(c, width + 10);
    }
}

// Empties the cells and sizes rows and columns to them, as ClearGrid,
// AutoSizeRows(true) and AutoSizeColumns(true) would.
void prepareGrid(wxGrid& grid)
{
    grid.ClearGrid();
    grid.SetDefaultColSize(120, false);
    autoSizeEmptyRows(grid);
    autoSizeEmptyColumns(grid);
    grid.SetDefaultCellFitMode(wxGridFitMode::Clip());
}

// The fields of the line.
int fieldCount(const wxString& line, wxChar sep)
{
    const wxChar* start = line.wx_str();
    const wxChar* const end = start + line.length();
    if (start == end)
        return 0;
    int count = 1;
    while ((start = scanField(start, end, sep)) < end) {
        ++count;
        ++start;
        if (start == end)
            break;
    }
    return count;
}

// Fills the emptied grid from the lines. It grows but never shrinks: one row
// per line, and one spare column to the right of the longest line's last
// field. Columns only ever get wider.
void fillGrid(wxGrid& grid, const wxTextFile& text, wxChar sep, xqProgress& progress)
{
    const int lines = static_cast<int>(text.GetLineCount());
    if (grid.GetNumberRows() < lines)
        grid.AppendRows(lines - grid.GetNumberRows());
    int cols = grid.GetNumberCols();
    // Straight into the table: the grid's own setter would look for an open
    // editor and a place to refresh with every cell. The editor was closed
    // by ClearGrid, and the grid is refreshed once at the end.
    wxGridTableBase& table = *grid.GetTable();
    wxString cell;
    for (int r = 0; r < lines; ++r) {
        progress.step(r, lines);
        const wxString& line = text.GetLine(r);
        const wxChar* start = line.wx_str();
        const wxChar* const end = start + line.length();
        if (start == end)
            continue;
        for (int c = 0;; ++c) {
            if (cols <= c + 1) {
                // Columns are added to every row of the table: grow once,
                // for the widest line from here on.
                int widest = 0;
                for (int below = r; below < lines; ++below)
                    widest = std::max(widest, fieldCount(text.GetLine(below), sep));
                grid.AppendCols(widest + 1 - cols);
                cols = grid.GetNumberCols();
            }
            // A separator that ends the line leaves one more, empty, field.
            const wxChar* stop = start < end ? scanField(start, end, sep) : end;
            const int length = static_cast<int>(stop - start);
            if (length > 0) {
                if (pixelsPerChar * length > grid.GetColSize(c))
                    grid.SetColSize(c, pixelsPerChar * length);
                cellText(start, stop, cell);
                table.SetValue(r, c, cell);
            }
            if (stop >= end)
                break;
            start = stop + 1;
        }
    }
}
}  // namespace

wxString xqFile::readGrFile(wxFileName& given)
{
    const wxFileName file = anchored(given);
    // Regular files only: a pipe would wait for a writer, a device might
    // never end.
    if (!file.FileExists())
        return wxString();
    const wxString path = file.GetFullPath();
    xqProgress progress(wxGetTopLevelParent(grid), L"Öffnen", file.GetFullName());

    // The whole file is read and decoded before anything changes: one that
    // cannot be read leaves the table, the names and the working folder as
    // they were, so the user keeps the table and a later save cannot put it
    // over the unreadable file.
    if (xqFileSeams.beforeRead)
        xqFileSeams.beforeRead(path);
    progress.decoding(file.GetSize());
    wxTextFile text(path);
    if (!text.Open() || lostInDecoding(path, text))
        return wxString();

    fullPath = path;
    const wxString dir = file.GetPath(wxPATH_GET_VOLUME);
    if (!dir.empty())
        wxSetWorkingDirectory(dir);

    {
        // Not painted while it fills, not even when the progress dialog
        // lets the window system ask for it.
        wxWindowUpdateLocker frozen(grid);
        wxGridUpdateLocker lock(grid);
        prepareGrid(*grid);
        fillGrid(*grid, text, static_cast<wxChar>(separatorChar(separator)), progress);
    }
    text.Close();

    fileName = file.GetFullName();
    grid->ForceRefresh();
    return fileName;
}

// Writing.

namespace
{
// A cell text as a field of a written line: between double quotes when it
// holds the separator. Quotes inside are left as they are: the reader keeps
// them too.
void appendField(wxString& line, const wxString& text, wxUniChar sep)
{
    if (text.find(sep) != wxString::npos)
        line << '"' << text << '"';
    else
        line << text;
}
}  // namespace

wxString buildLine(const std::vector<wxString>& cells, wxUniChar sep)
{
    size_t count = cells.size();
    while (count > 0 && cells[count - 1].empty())
        --count;
    wxString line;
    for (size_t c = 0; c < count; ++c) {
        appendField(line, cells[c], sep);
        if (c + 1 != count)
            line << sep;
    }
    line << wxS("\r\n");
    return line;
}

namespace
{
// The row's last non-empty cell plus one; 0 for a row without text.
int usedCols(wxGridTableBase& table, int row, int cols)
{
    for (int c = cols; c > 0; --c) {
        if (!table.IsEmptyCell(row, c - 1))
            return c;
    }
    return 0;
}

// The last row with text plus one; 0 for a grid without text.
int usedRows(wxGridTableBase& table, int rows, int cols)
{
    for (int r = rows; r > 0; --r) {
        if (usedCols(table, r - 1, cols) > 0)
            return r;
    }
    return 0;
}

// Lines go out in pieces of about this many characters rather than one
// write per row.
const size_t chunkChars = 1 << 20;

bool writeText(xqSafeSave& out, const wxString& text)
{
    // UTF-8 without byte-order mark.
    const wxScopedCharBuffer bytes = text.utf8_str();
    return out.write(bytes.data(), bytes.length());
}
}  // namespace

wxString xqFile::saveGrFile(wxFileName& file)
{
    const wxString path = file.GetFullPath();
    const wxUniChar sep = separatorChar(separator);
    wxGridTableBase& table = *grid->GetTable();
    const int cols = grid->GetNumberCols();
    const int rows = usedRows(table, grid->GetNumberRows(), cols);
    if (rows == 0)
        return wxString();
    xqProgress progress(wxGetTopLevelParent(grid), L"Speichern", file.GetFullName());

    xqSafeSave out;
    if (!out.begin(path))
        return wxString();
    // Each line as buildLine makes it, put straight into the chunk. The
    // table hands out copies of its texts, and IsEmptyCell is one of them
    // tested for emptiness: each cell's text is fetched once and tested here.
    // The separators before a non-empty cell go in only when it comes, so
    // that nothing follows the row's last one.
    wxString chunk;
    chunk.reserve(chunkChars + chunkChars / 8);
    for (int r = 0; r < rows; ++r) {
        progress.step(r, rows);
        int written = 0;  // fields of the row in the chunk
        for (int c = 0; c < cols; ++c) {
            const wxString text = table.GetValue(r, c);
            if (text.empty())
                continue;
            chunk.append(static_cast<size_t>(c - written + (written > 0 ? 1 : 0)), sep);
            appendField(chunk, text, sep);
            written = c + 1;
        }
        chunk << wxS("\r\n");
        if (chunk.length() >= chunkChars) {
            if (!writeText(out, chunk))
                return wxString();  // the temporary file goes with `out`
            chunk.clear();
        }
    }
    if (!writeText(out, chunk) || !out.commit())
        return wxString();

    fileName = file.GetFullName();
    fullPath = path;
    return fileName;
}
