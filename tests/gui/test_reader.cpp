// Reading delimited files into the grid: the field and quote rules, line
// ends and encodings, how the grid grows and its columns widen, and files
// that are missing or cannot be read.
#include "byteforms.h"
#include "filetest.h"
#include "logcapture.h"

#include "document/format/xqCsvFormat.h"
#include "document/format/xqCsvScan.h"
#include "linetext.h"
#include "setting.h"
#include "grid/xqCellView.h"

#include <wx/dcclient.h>

#include <algorithm>

namespace
{
using ReaderTest = DocumentTest;

std::string lines(int count, const std::string& line = "x")
{
    std::string bytes;
    for (int i = 0; i < count; ++i)
        bytes += line + "\r\n";
    return bytes;
}

// The grid scrolls in int pixels: a file with more rows than fit in them
// is refused with a message before anything changes. Rows made so high
// that ten fit stand in for the hundred million of normal height.
TEST_F(ReaderTest, AFileWithMoreRowsThanTheGridCanReachIsRefused)
{
    load("keep;x");
    grid()->DeleteRows(1, grid()->GetNumberRows() - 1);
    grid()->SetDefaultRowSize(INT_MAX / 11 + 1, true);
    {
        LogCapture log;
        EXPECT_EQ(load(lines(11), "gross.csv"), "");
        EXPECT_EQ(frame->GetTitle(), "tarnel [t.csv]");
        EXPECT_EQ(rowTexts(0, 2), (std::vector<std::string>{"keep", "x"}));
        EXPECT_EQ(grid()->GetNumberRows(), 1);
        ASSERT_EQ(log.errors.size(), 1u);
        EXPECT_EQ(log.errors[0], L"Die Datei \"" + tmp.path("gross.csv") +
                                     L"\" hat 11 Zeilen; die Tabelle kann höchstens 10 Zeilen zeigen. "
                                     L"Die Datei wird nicht geöffnet.");
    }
    {
        // A scan that stops as soon as the file is past the limit knows
        // only that it has more lines.
        LogCapture log;
        Setting<size_t> piece(xqScanPiece, 16);
        EXPECT_EQ(load(lines(1000), "riesig.csv"), "");
        ASSERT_EQ(log.errors.size(), 1u);
        EXPECT_EQ(log.errors[0], L"Die Datei \"" + tmp.path("riesig.csv") +
                                     L"\" hat mehr als 10 Zeilen; die Tabelle kann höchstens 10 Zeilen zeigen. "
                                     L"Die Datei wird nicht geöffnet.");
        EXPECT_EQ(rowTexts(0, 2), (std::vector<std::string>{"keep", "x"}));
    }
    EXPECT_EQ(load(lines(10), "zehn.csv"), "zehn.csv");
    EXPECT_EQ(grid()->GetCellValue(9, 0), "x");
}

// Member access to the grid's minimum sizes, which it keeps to itself.
struct GridMinimums : wxGrid
{
    using wxGrid::GetColMinimalWidth;
    using wxGrid::GetRowMinimalHeight;
};

// The text's width in the grid's cell font, measured here and not by the
// program's sizing.
int textWidth(wxGrid* grid, const wxString& text)
{
    wxClientDC dc(grid->GetGridWindow());
    dc.SetFont(grid->GetDefaultCellFont());
    return dc.GetTextExtent(text).GetWidth();
}

TEST_F(ReaderTest, ColumnsWidenByTheirWidestFieldAndNeverNarrow)
{
    const std::string quotedLong = "\"" + std::string(29, 'x') + ";y\"";  // 33 characters, shows 31
    std::string wide = std::string(26, ';') + std::string(20, 'w');         // column 26, appended
    load(std::string(20, 'a') + ";\"x;y\";" + quotedLong + ";ab\r\n" + wide);

    int (wxGrid::*minWidth)(int) const = &GridMinimums::GetColMinimalWidth;
    int (wxGrid::*minHeight)(int) const = &GridMinimums::GetRowMinimalHeight;
    // Columns that were there before are auto-sized to their labels, and that
    // is their minimum; then only widened, to the text and wxGrid's margin
    // of 10 pixels.
    const int prepared = grid()->GetColSize(5);
    EXPECT_LT(prepared, 35);
    EXPECT_EQ((grid()->*minWidth)(5), prepared);
    const int margin = grid()->FromDIP(10);
    EXPECT_EQ(grid()->GetColSize(0), textWidth(grid(), std::string(20, 'a')) + margin);
    EXPECT_EQ(grid()->GetColSize(1), std::max(textWidth(grid(), "x;y") + margin, (grid()->*minWidth)(1)));
    EXPECT_EQ(grid()->GetColSize(2), textWidth(grid(), std::string(29, 'x') + ";y") + margin);
    EXPECT_EQ(grid()->GetColSize(3), std::max(textWidth(grid(), "ab") + margin, (grid()->*minWidth)(3)));
    EXPECT_EQ(grid()->GetCellValue(0, 2), wxString(std::string(29, 'x') + ";y"));
    // Appended columns start at 120.
    EXPECT_EQ(grid()->GetNumberCols(), 28);
    EXPECT_EQ(grid()->GetColSize(26), textWidth(grid(), std::string(20, 'w')) + margin);
    EXPECT_EQ(grid()->GetColSize(27), 120);
    EXPECT_EQ(grid()->GetDefaultColSize(), 120);
    EXPECT_TRUE(grid()->GetDefaultCellFitMode().IsClip());
    // Rows are auto-sized, and that is their minimum.
    EXPECT_EQ((grid()->*minHeight)(0), grid()->GetRowSize(0));

    // The next file starts from the columns sized to their labels again.
    load("abc");
    EXPECT_LT((grid()->*minWidth)(0), 140);
    EXPECT_EQ(grid()->GetColSize(0), std::max((grid()->*minWidth)(0), textWidth(grid(), "abc") + margin));
}

// Each column's field with the most characters shows whole in the cell
// font, whatever its letters: wide ones, umlauts, UTF-8 or the single-byte
// fallback, in the second half of a large file read in two halves at once
// (its lines counted after the first's); and no column is
// much wider than its text needs.
TEST_F(ReaderTest, TheLongestFieldOfEachColumnShowsWhole)
{
    const std::vector<std::string> widest = {"gamma", "M\xC3\xBCller", "\xC3\x9F\xC3\x9F\xC3\x9F",
                                             "mmmm", "WWW", "i", "\"M;W\""};
    struct Case
    {
        const char* what;
        size_t lines;  // filler lines after the widest ones, twice as many before
        bool latin1;   // the umlauts as single bytes
    };
    for (const Case& k : {Case{"short", 0, false}, Case{"two halves", 200000, false}, Case{"single bytes", 0, true}}) {
        // Short fields of narrow letters above and below, and fields of as
        // many characters but narrower after the widest ones.
        std::string bytes;
        const std::string filler = "iii;i;ii;ii;;i;i\r\n";
        for (size_t i = 0; i < 2 * k.lines; ++i)
            bytes += filler;
        for (const std::string& field : widest)
            bytes += field + ";";
        bytes += "\r\n";
        bytes += "iiiii;iiiiii;iii;iiii;iii;i;iiiii\r\n";
        for (size_t i = 0; i < k.lines; ++i)
            bytes += filler;
        if (k.latin1) {
            bytes.replace(bytes.find("\xC3\xBC"), 2, "\xFC");
            bytes.replace(bytes.find("\xC3\x9F\xC3\x9F\xC3\x9F"), 6, "\xDF\xDF\xDF");
        }
        load(bytes);
        const int row = static_cast<int>(2 * k.lines);
        for (int c = 0; c < static_cast<int>(widest.size()); ++c) {
            const wxString text = grid()->GetCellValue(row, c);
            ASSERT_EQ(text, c == 6 ? wxString("M;W") : wxString::FromUTF8(widest[static_cast<size_t>(c)])) << k.what;
            const int needed = textWidth(grid(), text) + grid()->FromDIP(10);
            EXPECT_GE(grid()->GetColSize(c), needed) << k.what << ": " << text;
            EXPECT_LE(grid()->GetColSize(c), std::max(needed, (grid()->*&GridMinimums::GetColMinimalWidth)(c)) + 2)
                << k.what << ": " << text;
        }
    }
}

// A column is as wide as its widest text on screen, which need not be the
// one of most characters: a quoted field counts without its quotes, and
// wide letters are wider than narrow ones.
TEST_F(ReaderTest, EachColumnIsAsWideAsItsWidestTextOnScreen)
{
    load("\"a;b\";MMMM\r\nx785;iiiiii\r\nWWW;1\r\n");
    for (int c = 0; c < 2; ++c)
        for (int r = 0; r < 3; ++r)
            EXPECT_GE(grid()->GetColSize(c), textWidth(grid(), grid()->GetCellValue(r, c)) + grid()->FromDIP(10))
                << grid()->GetCellValue(r, c);
}

// Thousands of columns in a few lines, each column's widest field in
// another line than the one before's: every column is as wide as that.
TEST_F(ReaderTest, ManyColumnsInFewLinesAreEachAsWideAsTheirWidestText)
{
    const int cols = 3000;
    std::string text;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < cols; ++c) {
            const bool widest = c % 2 == 0 ? r == 0 : r == 2;
            text += (c ? ";" : "") + std::string(widest ? "WWWWWW" : "i") + std::to_string(c % 10);
        }
        text += "\r\n";
    }
    ASSERT_EQ(load(text), "t.csv");
    for (int c = 0; c < cols; ++c) {
        EXPECT_GE(grid()->GetColSize(c),
                  textWidth(grid(), grid()->GetCellValue(c % 2 == 0 ? 0 : 2, c)) + grid()->FromDIP(10))
            << "column " << c;
        if (HasFailure())
            break;
    }
}

// A field with line breaks is as wide as its widest line: a shorter field
// of one wider line still shows whole.
TEST_F(ReaderTest, AFieldWithLineBreaksWidensItsColumnByItsWidestLine)
{
    load("A;\"Er sagte \"\"Hallo\"\"\"\r\nB;\"Zeile eins\r\nZeile zwei\"\r\n");
    EXPECT_GE(grid()->GetColSize(1), textWidth(grid(), "Er sagte \"Hallo\"") + grid()->FromDIP(10));
}

// A widened column shows its field whole in the grid's own font.
TEST_F(ReaderTest, WidenedColumnsShowTheirFieldsWhole)
{
    load("Name;Betrag\r\nMiete;850,00\r\nStrom;62,40\r\nWasserversorgung und Abwasserentsorgung;1.234.567,89\r\n");
    wxClientDC dc(grid()->GetGridWindow());
    dc.SetFont(grid()->GetDefaultCellFont());
    // The long name does not fit a column of the width every column starts
    // with: only a widened one shows it.
    ASSERT_GT(dc.GetTextExtent(grid()->GetCellValue(3, 0)).GetWidth(), grid()->GetDefaultColSize() - 2);
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 2; ++c) {
            const wxString text = grid()->GetCellValue(r, c);
            // The text is drawn inside the cell less a pixel on each side.
            EXPECT_LE(dc.GetTextExtent(text).GetWidth(), grid()->GetColSize(c) - 2) << text;
        }
    }
}

// A field longer than any screen widens its column only so far.
TEST_F(ReaderTest, AVeryLongFieldWidensItsColumnOnlySoFar)
{
    load(std::string(100000, 'x') + ";y");
    EXPECT_EQ(grid()->GetColSize(0), 30000);
    EXPECT_EQ(grid()->GetCellValue(0, 0).length(), 100000u);
    EXPECT_EQ(grid()->GetCellValue(0, 1), "y");
}

}  // namespace

// The same for columns: a loaded file's columns are at least as wide as new
// ones, and a line with more fields than fit in the grid's int pixels is
// refused before anything changes.
TEST_F(ReaderTest, AFileWithMoreColumnsThanTheGridCanReachIsRefused)
{
    load("keep;x");
    const size_t reach = (INT_MAX - (1 << 20)) / defaultColumnWidth;
    LogCapture log;
    // As many separators as the reach: one field more, and the spare column.
    EXPECT_EQ(load(std::string(reach, ';'), "breit.csv"), "");
    EXPECT_EQ(frame->GetTitle(), "tarnel [t.csv]");
    EXPECT_EQ(rowTexts(0, 2), (std::vector<std::string>{"keep", "x"}));
    ASSERT_EQ(log.errors.size(), 1u);
    EXPECT_NE(log.errors[0].Find(L"Spalten zeigen"), wxNOT_FOUND) << log.errors[0];
}
