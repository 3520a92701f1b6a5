// Document record: file naming, and the delimited-file reader and writer.
#include "document/xqFileDB.h"

#include <wx/convauto.h>
#include <wx/file.h>
#include <wx/filefn.h>
#include <wx/grid.h>
#include <wx/textfile.h>

#include <filesystem>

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

int scanField(const wxString& line, int start, wxUniChar sep)
{
    const size_t n = line.length();
    bDP = false;
    size_t i = static_cast<size_t>(start);
    size_t p = wxString::npos;
    bool haveSep = false;
    for (;;) {
        // The separator found in an earlier pass still is the first one
        // after a closing quote that lies before it; no need to look again.
        if (!haveSep || p < i) {
            p = line.find(sep, i);
            haveSep = true;
        }
        if (p == wxString::npos)
            return static_cast<int>(n);
        if (p == i || line[i] != '"')
            return static_cast<int>(p);
        const size_t q = line.find('"', i + 1);
        bDP = true;
        if (q == wxString::npos)
            return static_cast<int>(p);
        i = q + 1;
        if (i >= n)
            return static_cast<int>(n);
    }
}

wxString cellText(const wxString& field)
{
    const size_t k = field.length();
    if (bDP && k > 2 && field[k - 1] == '"')
        return field.Mid(1, k - 2);
    return field;
}

std::vector<xqField> splitLine(const wxString& line, wxUniChar sep)
{
    std::vector<xqField> fields;
    const int n = static_cast<int>(line.length());
    if (n == 0)
        return fields;
    int start = 0;
    for (;;) {
        // A separator that ends the line leaves one more, empty, field.
        const int end = start < n ? scanField(line, start, sep) : n;
        const int length = end - start;
        fields.push_back({length > 0 ? cellText(line.Mid(start, length)) : wxString(), length});
        if (end >= n)
            return fields;
        start = end + 1;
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

void prepareGrid(wxGrid& grid)
{
    grid.ClearGrid();
    grid.SetDefaultColSize(120, false);
    grid.AutoSizeRows(true);
    grid.AutoSizeColumns(true);
    grid.SetDefaultCellFitMode(wxGridFitMode::Clip());
}

// Fills the emptied grid from the lines. It grows but never shrinks: one row
// per line, and one spare column to the right of the longest line's last
// field. Columns only ever get wider.
void fillGrid(wxGrid& grid, const wxTextFile& text, wxUniChar sep)
{
    const int lines = static_cast<int>(text.GetLineCount());
    if (grid.GetNumberRows() < lines)
        grid.AppendRows(lines - grid.GetNumberRows());
    for (int r = 0; r < lines; ++r) {
        const std::vector<xqField> fields = splitLine(text.GetLine(r), sep);
        const int count = static_cast<int>(fields.size());
        if (count == 0)
            continue;
        if (grid.GetNumberCols() <= count)
            grid.AppendCols(count + 1 - grid.GetNumberCols());
        for (int c = 0; c < count; ++c) {
            const xqField& field = fields[c];
            if (field.length == 0)
                continue;
            if (pixelsPerChar * field.length > grid.GetColSize(c))
                grid.SetColSize(c, pixelsPerChar * field.length);
            grid.SetCellValue(r, c, field.text);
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

    // The whole file is read and decoded before anything changes: one that
    // cannot be read leaves the table, the names and the working folder as
    // they were, so the user keeps the table and a later save cannot put it
    // over the unreadable file.
    if (xqFileSeams.beforeRead)
        xqFileSeams.beforeRead(path);
    wxTextFile text(path);
    if (!text.Open() || lostInDecoding(path, text))
        return wxString();

    fullPath = path;
    const wxString dir = file.GetPath(wxPATH_GET_VOLUME);
    if (!dir.empty())
        wxSetWorkingDirectory(dir);

    {
        wxGridUpdateLocker lock(grid);
        prepareGrid(*grid);
        fillGrid(*grid, text, separatorChar(separator));
    }
    text.Close();

    fileName = file.GetFullName();
    grid->ForceRefresh();
    return fileName;
}

// Writing.

wxString buildLine(const std::vector<wxString>& cells, wxUniChar sep)
{
    size_t count = cells.size();
    while (count > 0 && cells[count - 1].empty())
        --count;
    wxString line;
    for (size_t c = 0; c < count; ++c) {
        const wxString& text = cells[c];
        // Quotes inside are left as they are: the reader keeps them too.
        if (text.find(sep) != wxString::npos)
            line << '"' << text << '"';
        else
            line << text;
        if (c + 1 != count)
            line << sep;
    }
    line << "\r\n";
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

// The file a path ends at when its symbolic links are followed, whether or
// not that file exists yet; the path itself when it is no link.
wxString linkTarget(const wxString& path)
{
    namespace fs = std::filesystem;
    std::error_code error;
    fs::path at(static_cast<const char*>(path.fn_str()));
    for (int hop = 0; hop < 40 && fs::is_symlink(fs::symlink_status(at, error)); ++hop) {
        const fs::path to = fs::read_symlink(at, error);
        if (error)
            break;
        at = to.is_absolute() ? to : at.parent_path() / to;
    }
    return wxString(at.c_str(), *wxConvFileName);
}

bool writeText(wxTempFile& out, const wxString& text)
{
    if (xqFileSeams.allowWrite && !xqFileSeams.allowWrite())
        return false;
    // UTF-8 without byte-order mark.
    return text.empty() || out.Write(text, wxConvAuto());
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

    // A link is written through and stays a link; the copy of the old
    // content lies beside the name the user gave.
    const wxString target = linkTarget(path);
    // A folder, a device or a pipe under the name is not replaced.
    if (wxFileName::Exists(target) && !wxFile::Exists(target))
        return wxString();
    // Without its copy, the old content would be gone once the new one is in
    // place: no copy, no save.
    if (wxFile::Exists(path) && !wxCopyFile(path, path + ".bak", true))
        return wxString();

    // The new content goes to a temporary file beside the target, which
    // replaces the target only once it is complete and on disk: a save that
    // fails halfway never costs the old file. The temporary file takes over
    // the target's permissions.
    wxTempFile out;
    if (!out.Open(target))
        return wxString();
    wxString chunk;
    std::vector<wxString> cells;
    for (int r = 0; r < rows; ++r) {
        cells.clear();
        const int count = usedCols(table, r, cols);
        for (int c = 0; c < count; ++c)
            cells.push_back(table.IsEmptyCell(r, c) ? wxString() : grid->GetCellValue(r, c));
        chunk << buildLine(cells, sep);
        if (chunk.length() >= chunkChars) {
            if (!writeText(out, chunk))
                return wxString();  // the temporary file goes with `out`
            chunk.clear();
        }
    }
    if (!writeText(out, chunk) || !out.Flush() || !out.Commit())
        return wxString();

    fileName = file.GetFullName();
    fullPath = path;
    return fileName;
}
