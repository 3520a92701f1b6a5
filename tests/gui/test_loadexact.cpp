// The reader takes shortcuts for speed: it keeps the file's bytes and cuts
// lines only when they are shown, sizes rows and columns without measuring a
// cell, and grows the grid in one step. Here a second grid, on wxGrid's own
// string table, is loaded the straightforward way, one row, one column and
// one cell at a time with the grid's own auto-sizing, and both grids must
// agree in everything the user can see or reach: size, texts, every row
// height and column width, the columns' minimums, and the defaults that rows
// and columns added later will get. The writer, which writes rows straight
// from the file's fields, is held against the plain way of writing too.
// Also: the busy cursor and the progress dialog of long reads and writes.
#include "filetest.h"

#include "frame/xqProgress.h"
#include "grid/xqCellView.h"

#include <wx/dcclient.h>
#include <wx/frame.h>

#include <wx/progdlg.h>
#include <wx/textfile.h>

#include <functional>
#include <map>
#include <set>

namespace
{
// Access to what wxGrid keeps to itself.
struct GridInside : wxGrid
{
    using wxGrid::GetColMinimalWidth;
    using wxGrid::GetRowMinimalHeight;
};

int minHeight(const wxGrid& grid, int row)
{
    return (grid.*static_cast<int (wxGrid::*)(int) const>(&GridInside::GetRowMinimalHeight))(row);
}

int minWidth(const wxGrid& grid, int col)
{
    return (grid.*static_cast<int (wxGrid::*)(int) const>(&GridInside::GetColMinimalWidth))(col);
}

// The field scan as the format states it, on a line that holds no line
// break inside quotes: a field that opens with a double quote is a quoted
// one when its closing quote (the first not doubled) is followed by the
// separator or the line's end; any other field runs to the next separator.
// Returns the field's end; `quoted` tells whether it is a quoted field.
int plainScan(const wxString& line, int a, wxUniChar sep, bool& quoted)
{
    const int n = static_cast<int>(line.length());
    quoted = false;
    if (a < n && line[a] == '"') {
        for (int i = a + 1; i < n; ++i) {
            if (line[i] != '"')
                continue;
            if (i + 1 < n && line[i + 1] == '"') {
                ++i;
                continue;
            }
            if (i + 1 == n || line[i + 1] == sep) {
                quoted = true;
                return i + 1;
            }
            break;
        }
    }
    const size_t p = line.find(sep, a);
    return p == wxString::npos ? n : static_cast<int>(p);
}

// The cell text of a field as plainScan found it.
wxString plainCell(const wxString& field, bool quoted)
{
    if (!quoted)
        return field;
    wxString text = field.Mid(1, field.length() - 2);
    text.Replace("\"\"", "\"");
    return text;
}

// The reader's steps on the grid, one call per row, column and cell.
void referenceRead(wxGrid& grid, const wxString& path, wxUniChar sep)
{
    wxTextFile text(path);
    text.Open();
    grid.ClearGrid();
    grid.SetDefaultColSize(120, false);
    grid.AutoSizeRows(true);
    grid.AutoSizeColumns(true);
    grid.SetDefaultCellFitMode(wxGridFitMode::Clip());
    wxClientDC dc(grid.GetGridWindow());
    dc.SetFont(grid.GetDefaultCellFont());
    std::map<int, int> widest;  // by column, the widest text's pixels
    for (int r = 0; r < static_cast<int>(text.GetLineCount()); ++r) {
        const wxString& line = text.GetLine(r);
        if (grid.GetNumberRows() <= r)
            grid.AppendRows(1);
        const int n = static_cast<int>(line.length());
        if (n == 0)
            continue;
        int a = 0;
        int c = 0;
        for (;;) {
            int e = n;
            if (a < n) {
                bool quoted = false;
                e = plainScan(line, a, sep, quoted);
                const int k = e - a;
                if (k > 0) {
                    const wxString cell = plainCell(line.Mid(a, k), quoted);
                    // The widest field on screen, of a field of several
                    // lines its widest line.
                    int width = 0;
                    for (const wxString& part : wxSplit(cell, '\n', '\0'))
                        width = std::max(width, dc.GetTextExtent(part).GetWidth());
                    widest[c] = std::max(widest[c], width);
                    grid.SetCellValue(r, c, cell);
                }
            }
            ++c;
            if (grid.GetNumberCols() <= c)
                grid.AppendCols(1);
            if (e >= n)
                break;
            a = e + 1;
        }
    }
    // Each column as wide as its widest field's text in the cell font and
    // auto-sizing's margin of 10 pixels, if that is wider.
    for (const auto& [c, width] : widest) {
        const int wanted = std::min(width + grid.FromDIP(10), 30000);
        if (wanted > grid.GetColSize(c))
            grid.SetColSize(c, wanted);
    }
    grid.ForceRefresh();
}

void expectSameGrid(const wxGrid& expected, const wxGrid& actual)
{
    ASSERT_EQ(actual.GetNumberRows(), expected.GetNumberRows());
    ASSERT_EQ(actual.GetNumberCols(), expected.GetNumberCols());
    EXPECT_EQ(actual.GetDefaultColSize(), expected.GetDefaultColSize());
    EXPECT_TRUE(actual.GetDefaultCellFitMode().IsClip());
    // Auto-sizing gives the rows that were there before the load the height
    // of an empty row, and keeps it as their minimum; rows added for the
    // file get the default height. Here every row measures the same, and
    // the grid is given that height once, for all of its rows.
    const int height = expected.GetRowSize(0);
    EXPECT_EQ(actual.GetDefaultRowSize(), height);
    for (int r = 0; r < expected.GetNumberRows(); ++r) {
        EXPECT_EQ(actual.GetRowSize(r), height) << "row " << r;
        EXPECT_EQ(minHeight(actual, r), height) << "row " << r;
        EXPECT_TRUE(expected.GetRowSize(r) == height || expected.GetRowSize(r) == expected.GetDefaultRowSize())
            << "row " << r;
    }
    for (int c = 0; c < expected.GetNumberCols(); ++c) {
        EXPECT_EQ(actual.GetColSize(c), expected.GetColSize(c)) << "column " << c;
        EXPECT_EQ(minWidth(actual, c), minWidth(expected, c)) << "column " << c;
    }
    int differing = 0;
    for (int r = 0; r < expected.GetNumberRows(); ++r)
        for (int c = 0; c < expected.GetNumberCols(); ++c)
            if (actual.GetCellValue(r, c) != expected.GetCellValue(r, c) && ++differing <= 5)
                ADD_FAILURE() << "cell " << r << "," << c << ": " << actual.GetCellValue(r, c).utf8_string()
                              << " instead of " << expected.GetCellValue(r, c).utf8_string();
    EXPECT_EQ(differing, 0);
}

class ExactLoadTest : public DocumentTest
{
protected:
    void SetUp() override
    {
        DocumentTest::SetUp();
        real = grid();
        // A second window with a grid set up as the main window's, on the
        // grid's own table.
        other = new wxFrame(nullptr, wxID_ANY, "reference", wxDefaultPosition, wxSize(800, 480));
        reference = new wxGrid(other, wxID_ANY);
        reference->EnableGridLines(true);
        reference->SetDefaultColSize(120, false);
        reference->CreateGrid(100, 26, wxGrid::wxGridSelectCells);
        reference->SetDefaultCellBackgroundColour(*wxBLACK);
        reference->AutoSizeRows(true);
        reference->SetDefaultCellFitMode(wxGridFitMode::Clip());
        reference->SetDefaultCellTextColour(*wxWHITE);
        other->Show();
    }

    void TearDown() override
    {
        destroyNow(other);
        DocumentTest::TearDown();
    }

    // The same user action on both grids; the main window's commands work
    // on the grid that the document record names.
    void onBoth(const std::function<void(xqFrame*, wxGrid*)>& action)
    {
        xqCoFi->grid = reference;
        action(frame, reference);
        xqCoFi->grid = real;
        action(frame, real);
    }

    // Loads the bytes into both, the real one through the main window.
    void loadBoth(const std::string& bytes)
    {
        const wxString path = writeFile(tmp.path("t.csv"), bytes);
        referenceRead(*reference, path, separatorChar(xqCoFi->separator));
        ASSERT_TRUE(frame->setFile(path));
        expectSameGrid(*reference, *real);
    }

    wxFrame* other = nullptr;
    wxGrid* real = nullptr;
    wxGrid* reference = nullptr;
};

std::string join(const std::vector<std::string>& lines)
{
    std::string bytes;
    for (const std::string& line : lines)
        bytes += line + "\r\n";
    return bytes;
}

// 180 lines: rows beyond the grid's 100; lines that widen columns; quoted
// fields; empty lines and fields; a line ending in a separator; and lines
// far down that need more columns than the grid has, more than once.
std::string growingFile()
{
    std::vector<std::string> lines;
    for (int r = 0; r < 180; ++r) {
        std::string line = "z" + std::to_string(r) + ";\"q;" + std::to_string(r) + "\";;" + std::string(r % 23, 'w');
        if (r % 17 == 5)
            line.clear();
        if (r % 31 == 7)
            line += ";";
        if (r == 120)
            line += std::string(27, ';') + "far";
        if (r == 150)
            line += std::string(33, ';') + "farther";
        if (r == 151)
            line = "\"a\"\"b;c\";\"\";\"ab;c;\"x\"y";
        lines.push_back(line);
    }
    return join(lines);
}

TEST_F(ExactLoadTest, GrowingThenSmallerFilesGiveTheGridOfTheStepByStepReader)
{
    loadBoth(growingFile());
    EXPECT_EQ(real->GetNumberRows(), 180);
    EXPECT_EQ(real->GetNumberCols(), 38);
    EXPECT_EQ(real->GetCellValue(150, 36), "farther");

    // The grid stays large; every row and column of it is sized again.
    loadBoth(join({"a;b;c", "", std::string(40, 'x')}));
    loadBoth("");
}

TEST_F(ExactLoadTest, RowsAndColumnsTheUserResizedOrAddedAreSizedAgain)
{
    loadBoth(growingFile());
    onBoth([](xqFrame*, wxGrid* grid) {
        grid->SetRowSize(3, 60);
        grid->SetRowSize(170, 9);
        grid->SetColSize(2, 300);
        grid->SetColMinimalWidth(4, 200);
        grid->AppendRows(100);
        grid->AppendCols(10);
    });
    loadBoth(join({"klein;1", "2"}));
    EXPECT_EQ(real->GetNumberRows(), 280);
    EXPECT_EQ(real->GetNumberCols(), 48);
}

// The font commands change the cell font and the default row height: the
// emptied rows measure the new font, appended rows get the new default.
TEST_F(ExactLoadTest, AfterTheFontCommandsRowsMeasureTheNewFont)
{
    for (int id : {ID_FONT_UP, ID_FONT_UP, ID_FONT_DOWN}) {
        onBoth([id](xqFrame* window, wxGrid*) {
            wxCommandEvent event(wxEVT_MENU, id);
            event.SetEventObject(window);
            window->ProcessWindowEvent(event);
        });
        loadBoth(growingFile());
        loadBoth(join({"a", "b;c"}));
    }
}

// The records of a file, each the raw bytes of its fields (quotes
// included) and their cell texts, cut the plain way; for files without line
// breaks inside quotes.
struct Records
{
    std::vector<std::vector<wxString>> raw;
    std::vector<std::vector<wxString>> texts;
    std::vector<std::vector<bool>> quoted;  // the field stood in quotes
};

Records plainRecords(const std::string& bytes, wxUniChar sep)
{
    Records records;
    wxString text = wxString::FromUTF8(bytes);
    if (text.empty())
        text = wxString(bytes.data(), wxConvISO8859_1, bytes.size());
    wxString line;
    const auto take = [&] {
        std::vector<wxString> raw, texts;
        std::vector<bool> quotes;
        const int n = static_cast<int>(line.length());
        for (int a = 0; n > 0;) {
            bool quoted = false;
            const int e = a < n ? plainScan(line, a, sep, quoted) : n;
            raw.push_back(line.Mid(a, e - a));
            texts.push_back(plainCell(raw.back(), quoted));
            quotes.push_back(quoted);
            if (e >= n)
                break;
            a = e + 1;
        }
        records.raw.push_back(raw);
        records.texts.push_back(texts);
        records.quoted.push_back(quotes);
        line.clear();
    };
    for (size_t i = 0; i < text.length(); ++i) {
        if (text[i] == '\r' && i + 1 < text.length() && text[i + 1] == '\n')
            continue;
        if (text[i] == '\r' || text[i] == '\n')
            take();
        else
            line += text[i];
    }
    if (!line.empty())
        take();
    return records;
}

// The cell text as the writer's rule writes it; in quotes anyway where it
// replaces a field that stood in quotes.
wxString ruleForm(const wxString& text, wxUniChar sep, bool quoted = false)
{
    if (!quoted && text.find_first_of(wxString(sep) + "\"\r\n") == wxString::npos)
        return text;
    wxString doubled = text;
    doubled.Replace("\"", "\"\"");
    return "\"" + doubled + "\"";
}

// Cells that an edit or a command wrote, by row and column.
using Cells = std::set<std::pair<int, int>>;

// The writer as the format describes it: every cell asked whether it is
// empty and for its text, one line at a time. Rows that are records of the
// file (`origin` gives each row's record, -1 for others; empty when the
// records are written anew) keep the bytes of each field that nothing wrote
// and at least as many fields as they had; and a record that holds no text
// is written when it is not empty and nothing in it changed.
std::string referenceBytes(wxGrid& grid, wxUniChar sep, const Records& file = Records(),
                           const std::vector<int>& origin = std::vector<int>(), const Cells& written = Cells())
{
    wxGridTableBase& table = *grid.GetTable();
    const auto record = [&](int r) { return r < static_cast<int>(origin.size()) ? origin[r] : -1; };
    const auto untouched = [&](int r, int c) {
        const int k = record(r);
        if (k < 0 || written.count({r, c}))
            return false;
        const std::vector<wxString>& texts = file.texts[static_cast<size_t>(k)];
        const wxString was = c < static_cast<int>(texts.size()) ? texts[static_cast<size_t>(c)] : wxString();
        return grid.GetCellValue(r, c) == was;
    };
    int rows = 0;
    for (int r = 0; r < grid.GetNumberRows(); ++r) {
        bool same = record(r) >= 0 && !file.raw[static_cast<size_t>(record(r))].empty();
        for (int c = 0; c < grid.GetNumberCols(); ++c) {
            if (!table.IsEmptyCell(r, c))
                rows = r + 1;
            same = same && untouched(r, c);
        }
        if (same)
            rows = r + 1;
    }
    std::string bytes;
    for (int r = 0; r < rows; ++r) {
        const std::vector<wxString> noFields;
        const std::vector<wxString>& raw = record(r) >= 0 ? file.raw[static_cast<size_t>(record(r))] : noFields;
        int count = static_cast<int>(raw.size());
        for (int c = 0; c < grid.GetNumberCols(); ++c)
            if (!table.IsEmptyCell(r, c))
                count = std::max(count, c + 1);
        wxString line;
        for (int c = 0; c < count; ++c) {
            if (c < static_cast<int>(raw.size()) && untouched(r, c))
                line += raw[static_cast<size_t>(c)];
            else if (!table.IsEmptyCell(r, c))
                line += ruleForm(grid.GetCellValue(r, c), sep,
                                 c < static_cast<int>(raw.size()) && file.quoted[static_cast<size_t>(record(r))][c]);
            if (c != count - 1)
                line += sep;
        }
        line += "\r\n";
        bytes += line.utf8_string();
    }
    return bytes;
}

// The record of each row of the file as loaded: its own.
std::vector<int> ownRecords(const Records& file)
{
    std::vector<int> origin(file.raw.size());
    for (size_t r = 0; r < origin.size(); ++r)
        origin[r] = static_cast<int>(r);
    return origin;
}

// Lines are put together in pieces of a million characters; a grid of more
// than that, with all kinds of cells, is written as the plain way writes the
// reference grid after the same edits.
TEST_F(ExactLoadTest, SavingWritesWhatTheStepByStepWriterWrites)
{
    loadBoth(growingFile());
    const wxString cells[] = {"x;y", "say \"hi\"", wxString::FromUTF8("\xC3\xA4\xE2\x82\xAC"), "  ", "\"q",
                              "1,5", "a\nb"};
    onBoth([&cells](xqFrame*, wxGrid* grid) {
        grid->AppendRows(3000 - grid->GetNumberRows());
        for (int r = 0; r < 3000; ++r)
            grid->SetCellValue(r, r % 37, wxString('v', 400) + cells[r % 7]);
        grid->SetCellValue(2990, 2, "");
    });
    for (char sep : {';', ','}) {
        SCOPED_TRACE(sep);
        xqCoFi->separator = sep;
        xqCoFi->fullPath = tmp.path("out.csv");
        ASSERT_TRUE(frame->saveFile(false));
        const std::string bytes = readFile(tmp.path("out.csv"));
        EXPECT_GT(bytes.size(), 1100000u);
        // With the file's separator, its records keep their fields.
        const Records file = plainRecords(growingFile(), ';');
        Cells written{{2990, 2}};
        for (int r = 0; r < 3000; ++r)
            written.insert({r, r % 37});
        expectSameBytes(bytes, referenceBytes(*reference, sep, file, sep == ';' ? ownRecords(file) : std::vector<int>(),
                                              written));
    }
}

// Rows and columns inserted and deleted among the file's and among edited
// cells: the rows written straight from the file's fields must still be
// what the grid shows, cell by cell, in both grids alike.
TEST_F(ExactLoadTest, InsertedAndDeletedRowsAndColumnsAreWrittenAsTheyShow)
{
    const std::string latin1 = "M\xFCller;\xE4\r\n";
    for (const std::string& file : {growingFile(), latin1 + growingFile()}) {
        loadBoth(file);
        onBoth([](xqFrame*, wxGrid* grid) {
            grid->SetCellValue(2, 1, "neu;1");
            grid->SetCellValue(5, 0, "");
            grid->InsertRows(3, 2);
            grid->SetCellValue(4, 2, "eingef\u00fcgt");
            grid->InsertCols(1, 1);
            grid->SetCellValue(7, 1, "spalte");
            grid->DeleteCols(3, 1);
            grid->DeleteRows(10, 5);
            grid->InsertCols(0, 2);
            grid->DeleteRows(0, 1);
            grid->AppendRows(3);
            grid->SetCellValue(grid->GetNumberRows() - 1, 4, "ganz unten");
            grid->DeleteRows(grid->GetNumberRows() - 2, 2);
        });
        expectSameGrid(*reference, *real);
        // A file the window did not show would not be written over unasked.
        wxRemoveFile(tmp.path("out.csv"));
        xqCoFi->fullPath = tmp.path("out.csv");
        ASSERT_TRUE(frame->saveFile(false));
        expectSameBytes(readFile(tmp.path("out.csv")), referenceBytes(*reference, ';'));
    }
}

// Records that nothing changed go out as the file had them, whatever their
// form: other line ends (which become CR LF), separators at the end, quotes
// of every kind, blanks, an empty line, a last line without its end; in a
// record with an edit, the other fields keep their bytes. After columns
// moved, or with another separator, every record is written anew. Rows
// moved, edits and a cleared block change only their own records.
TEST_F(ExactLoadTest, UnchangedRecordsAreWrittenAsTheyStand)
{
    std::string file;
    for (int r = 0; r < 130; ++r) {
        const std::string plain = "p" + std::to_string(r) + ";x;" + std::to_string(r * 7);
        const char* const forms[] = {"\r\n",         "",           ";\xC3\xA4\r\n",   ";;z\r\n",
                                     "\n",           ";\r\n",      "a\"b;c\r\n",       "\"a;b\";c\r\n",
                                     "\"ab\";c\r\n", "\r",         "\"x;1\";m;\"y;2\"\r\n", " a ; \"b\" ;\"\"\r\n",
                                     "\"\"\"q\"\"\";\"\";x\"\r\n", "\"offen;a\r\n"};
        const std::string form = forms[r % 14];
        file += form.empty() ? "\r\n" : form[0] == '\r' || form[0] == '\n' || form[0] == ';' ? plain + form : form;
    }
    file += "ohne;ende\r\n";
    for (int r = 0; r < 300; ++r)
        file += "\"a;" + std::to_string(r) + "\";b\r\n";
    file += "ohne;ende";
    const Records records = plainRecords(file, ';');
    const auto block = [](int top, int left, int bottom, int right) {
        Cells cells;
        for (int r = top; r <= bottom; ++r)
            for (int c = left; c <= right; ++c)
                cells.insert({r, c});
        return cells;
    };
    const auto same = [](std::vector<int>&) {};
    const struct
    {
        const char* name;
        std::function<void(xqFrame*, wxGrid*)> change;
        std::function<void(std::vector<int>&)> moveRows;  // the same on each row's record
        bool columnsMoved;
        Cells written;
    } cases[] = {
        {"unchanged", [](xqFrame*, wxGrid*) {}, same, false, {}},
        {"an edit", [](xqFrame*, wxGrid* grid) { grid->SetCellValue(40, 1, "neu"); }, same, false, {{40, 1}}},
        {"rows inserted and deleted",
         [](xqFrame*, wxGrid* grid) {
             grid->InsertRows(10, 2);
             grid->DeleteRows(47, 1);  // the file's line 45, between two alike
             grid->DeleteRows(70, 3);
         },
         [](std::vector<int>& rows) {
             rows.insert(rows.begin() + 10, 2, -1);
             rows.erase(rows.begin() + 47);
             rows.erase(rows.begin() + 70, rows.begin() + 73);
         },
         false, {}},
        {"a column inserted", [](xqFrame*, wxGrid* grid) { grid->InsertCols(1, 1); }, same, true, {}},
        {"a column deleted", [](xqFrame*, wxGrid* grid) { grid->DeleteCols(0, 1); }, same, true, {}},
        {"a column appended", [](xqFrame*, wxGrid* grid) { grid->AppendCols(1); }, same, false, {}},
        {"a block cleared",
         [this](xqFrame*, wxGrid* grid) {
             // The command works on the document's table; the reference
             // grid is cleared by hand.
             if (grid == reference) {
                 for (int r = 20; r <= 30; ++r)
                     for (int col = 0; col <= 1; ++col)
                         grid->SetCellValue(r, col, "");
                 return;
             }
             grid->SelectBlock(20, 0, 30, 1);
             command(ID_DELETE);
         },
         same, false, block(20, 0, 30, 1)},
    };
    for (const auto& c : cases) {
        for (char sep : {';', ','}) {
            SCOPED_TRACE(std::string(c.name) + " " + sep);
            xqCoFi->separator = ';';
            loadBoth(file);
            xqCoFi->table()->layerFrom = 1;  // the cleared block as a layer
            onBoth(c.change);
            std::vector<int> origin = ownRecords(records);
            c.moveRows(origin);
            if (c.columnsMoved || sep != ';')
                origin.clear();
            xqCoFi->separator = sep;
            wxRemoveFile(tmp.path("out.csv"));
            xqCoFi->fullPath = tmp.path("out.csv");
            ASSERT_TRUE(frame->saveFile(false));
            const std::string expected = referenceBytes(*reference, sep, records, origin, c.written);
            expectSameBytes(readFile(tmp.path("out.csv")), expected);
            if (c.name == std::string("unchanged") && sep == ';') {
                std::string crlf = file;
                for (size_t at = 0; (at = crlf.find_first_of("\r\n", at)) != std::string::npos; at += 2) {
                    const bool pair = crlf.compare(at, 2, "\r\n") == 0;
                    crlf.replace(at, pair ? 2 : 1, "\r\n");
                }
                EXPECT_TRUE(expected == crlf + "\r\n");
            }
        }
    }
}

// What the progress dialog showed, looked at on every event while it is up.
class ProgressWatch : public wxEventFilter
{
public:
    ProgressWatch() { wxEvtHandler::AddFilter(this); }
    ~ProgressWatch() override { wxEvtHandler::RemoveFilter(this); }

    int FilterEvent(wxEvent&) override
    {
        for (wxWindow* window : wxTopLevelWindows) {
            if (wxProgressDialog* dialog = dynamic_cast<wxProgressDialog*>(window)) {
                seen.insert((dialog->GetTitle() + "|" + dialog->GetMessage()).utf8_string());
                busy = busy && wxIsBusy();
            }
        }
        return Event_Skip;
    }

    std::set<std::string> seen;
    bool busy = true;  // the busy cursor was on whenever the dialog was up
};

bool progressDialogOpen()
{
    for (wxWindow* window : wxTopLevelWindows)
        if (dynamic_cast<wxProgressDialog*>(window))
            return true;
    return false;
}

class ProgressTest : public DocumentTest
{
protected:
    void TearDown() override
    {
        xqProgress::delay = delay;
        xqProgress::largeFile = largeFile;
        xqProgress::largeTable = largeTable;
        DocumentTest::TearDown();
    }

    const std::chrono::milliseconds delay = xqProgress::delay;
    const wxULongLong largeFile = xqProgress::largeFile;
    const int largeTable = xqProgress::largeTable;
};

// The dialog comes after a delay, a second for the user; here at once, so
// that a small file shows it. It is modeless (the guard against unexpected
// dialogs stays quiet), names the file, and is gone when the work is done.
TEST_F(ProgressTest, LongReadsAndWritesShowTheFileAndTheLineAndCloseAfter)
{
    xqProgress::delay = std::chrono::milliseconds(0);
    std::string bytes;
    for (int r = 0; r < 3000; ++r)
        bytes += "a" + std::to_string(r) + ";b\r\n";
    ProgressWatch watch;
    const wxString path = writeFile(tmp.path("lang.csv"), bytes);
    ASSERT_TRUE(frame->setFile(path));
    EXPECT_FALSE(progressDialogOpen());
    EXPECT_FALSE(wxIsBusy());
    EXPECT_TRUE(watch.busy);
    EXPECT_EQ(grid()->GetCellValue(2999, 0), "a2999");
    EXPECT_TRUE(watch.seen.count(wxString(L"Öffnen|lang.csv\nwird gelesen").utf8_string()))
        << testing::PrintToString(watch.seen);

    watch.seen.clear();
    xqCoFi->fullPath = tmp.path("neu.csv");
    ASSERT_TRUE(frame->saveFile(false));
    EXPECT_FALSE(progressDialogOpen());
    EXPECT_FALSE(wxIsBusy());
    EXPECT_TRUE(watch.busy);
    EXPECT_EQ(readFile(tmp.path("neu.csv")), bytes);
    EXPECT_TRUE(watch.seen.count("Speichern|neu.csv\nZeile 1 von 3.000")) << testing::PrintToString(watch.seen);
}

// A file large enough that reading it takes a second gets the dialog at
// once.
TEST_F(ProgressTest, ALargeFileShowsTheDialogAtOnce)
{
    xqProgress::largeFile = 1000;
    std::string bytes;
    for (int r = 0; r < 300; ++r)
        bytes += "a" + std::to_string(r) + ";b\r\n";
    ProgressWatch watch;
    EXPECT_EQ(load(bytes, "gross.csv"), "gross.csv");
    EXPECT_FALSE(progressDialogOpen());
    EXPECT_TRUE(watch.busy);
    EXPECT_TRUE(watch.seen.count(wxString(L"Öffnen|gross.csv\nwird gelesen").utf8_string()))
        << testing::PrintToString(watch.seen);
    EXPECT_EQ(grid()->GetCellValue(299, 0), "a299");
}

// A save of a large table shows its progress from its first moment, the
// .bak included, not only once a second has gone by.
TEST_F(ProgressTest, ALargeTableShowsTheDialogOfItsSaveAtOnce)
{
    std::string bytes;
    for (int r = 0; r < 300; ++r)
        bytes += "a" + std::to_string(r) + ";b\r\n";
    ASSERT_EQ(load(bytes, "gross.csv"), "gross.csv");
    xqProgress::largeTable = 200;
    ProgressWatch watch;
    ASSERT_TRUE(frame->saveFile(false));
    EXPECT_FALSE(progressDialogOpen());
    EXPECT_TRUE(watch.busy);
    EXPECT_TRUE(watch.seen.count(wxString(L"Speichern|gross.csv\nZeile 1 von 300").utf8_string()))
        << testing::PrintToString(watch.seen);
}

// A sum goes through even a large table in well under a second: its dialog
// comes only after the delay.
TEST_F(ProgressTest, ASumShowsItsDialogOnlyAfterTheDelay)
{
    std::string bytes;
    for (int r = 0; r < 125000; ++r)
        bytes += std::to_string(r) + ";1\r\n";
    ASSERT_EQ(load(bytes, "gross.csv"), "gross.csv");
    xqProgress::largeTable = 200;
    for (const int delay : {1000, 0}) {
        xqProgress::delay = std::chrono::milliseconds(delay);
        ProgressWatch watch;
        grid()->SelectAll();
        frame->CalcSum();
        EXPECT_FALSE(progressDialogOpen());
        EXPECT_EQ(formatSum(frame->selSum), "7812562500,000000");
        EXPECT_EQ(watch.seen.count(wxString(L"Summe Auswahl|gross.csv\nZeile 1 von 125.000").utf8_string()),
                  delay == 0 ? 1u : 0u)
            << testing::PrintToString(watch.seen);
    }
}

TEST_F(ProgressTest, ShortWorkShowsNoDialog)
{
    ProgressWatch watch;
    load("a;b\r\nc\r\n");
    xqCoFi->fullPath = tmp.path("neu.csv");
    ASSERT_TRUE(frame->saveFile(false));
    EXPECT_TRUE(watch.seen.empty());
}
}  // namespace
