// Column widths after a load, measured here with the grid's own fonts rather
// than by the program's rules: every label shows whole, and the columns lie
// side by side where their widths put them, also after a line of many
// fields and a small file loaded after it.
#include "filetest.h"

#include <wx/dcclient.h>

#include <string>

namespace
{
// Where each column starts, summed from the widths the grid reports, must
// be where the grid draws it and where a click lands.
void expectColumnsSideBySide(wxGrid* grid)
{
    int left = 0;
    for (int c = 0; c < grid->GetNumberCols(); ++c) {
        if (c % 997 == 0 || c == grid->GetNumberCols() - 1) {
            ASSERT_EQ(grid->CellToRect(0, c).x, left) << "column " << c;
            ASSERT_EQ(grid->XToCol(left), c) << "column " << c;
        }
        left += grid->GetColSize(c);
    }
}

// The columns' fields show whole in the cell font, with wxGrid's margin of
// 10 pixels, and not much wider than that, their label, or for a column
// added for the file the default width.
void expectFieldsWhole(wxGrid* grid, int oldCols, std::initializer_list<int> cols)
{
    wxClientDC dc(grid->GetGridWindow());
    dc.SetFont(grid->GetDefaultCellFont());
    for (int c : cols) {
        const wxString text = grid->GetCellValue(0, c);
        const int needed = dc.GetTextExtent(text).GetWidth() + grid->FromDIP(10);
        EXPECT_GE(grid->GetColSize(c), needed) << "column " << c << ": " << text;
        dc.SetFont(grid->GetLabelFont());
        const int label = c < oldCols ? dc.GetTextExtent(grid->GetColLabelValue(c)).GetWidth() + grid->FromDIP(10)
                                      : grid->GetDefaultColSize();
        dc.SetFont(grid->GetDefaultCellFont());
        EXPECT_LE(grid->GetColSize(c), std::max(needed, label) + 2) << "column " << c << ": " << text;
    }
}

void expectLabelsWhole(wxGrid* grid, std::initializer_list<int> cols)
{
    wxClientDC dc(grid->GetGridWindow());
    dc.SetFont(grid->GetLabelFont());
    for (int c : cols) {
        const wxString label = grid->GetColLabelValue(c);
        // wxGrid gives a label 10 pixels of margin beside its text, and an
        // empty column no more.
        const int needed = dc.GetTextExtent(label).GetWidth() + grid->FromDIP(10);
        EXPECT_LE(needed, grid->GetColSize(c)) << label;
        EXPECT_LE(grid->GetColSize(c), needed + 2) << label;
    }
}
}  // namespace

// Loading moves the process into the file's folder: a document test puts
// it back.
TEST_F(DocumentTest, ColumnsAfterAWideLineAndASmallFile)
{
    std::string wide;
    for (int i = 0; i < 20000; ++i)
        wide += i % 2 ? "WWWWWWWWWWWW;" : "ab;";
    const wxString widePath = writeFile(tmp.path("breit.csv"), wide + "\r\n");
    const wxString smallPath = writeFile(tmp.path("klein.csv"), "a;b\r\nc;d\r\n");

    const int oldCols = grid()->GetNumberCols();
    ASSERT_TRUE(frame->setFile(widePath));
    ASSERT_GE(grid()->GetNumberCols(), 20000);
    expectColumnsSideBySide(grid());
    expectFieldsWhole(grid(), oldCols, {0, 1, 998, 999, 1000, 1001, 12345, 19999});

    ASSERT_TRUE(frame->setFile(smallPath));
    EXPECT_EQ(grid()->GetCellValue(1, 1), "d");
    EXPECT_GE(grid()->GetNumberCols(), 20000);  // the table never shrinks
    expectColumnsSideBySide(grid());
    // One, two, three and four letters: A, Z, AA, ZZ, AAA, ZZZ, AAAA, ...
    expectLabelsWhole(grid(), {0, 25, 26, 701, 702, 12345, 18277, 18278, 19999});
}

namespace
{
// Whether a cell's text shows whole in its column, in the cell font, with
// wxGrid's margin of 10 pixels.
bool showsWhole(wxGrid* grid, int row, int col)
{
    wxClientDC dc(grid->GetGridWindow());
    dc.SetFont(grid->GetDefaultCellFont());
    return dc.GetTextExtent(grid->GetCellValue(row, col)).GetWidth() + grid->FromDIP(10) <= grid->GetColSize(col);
}
}  // namespace

// "Schrift größer" measures the columns again, as a load does: every field
// that showed whole still does, those of the file and one typed in after.
// "Schrift kleiner" makes no column narrower.
TEST_F(DocumentTest, FontCommandsKeepEveryFieldWhole)
{
    ASSERT_TRUE(frame->setFile(writeFile(tmp.path("preise.csv"), "Code;Preis;Name\r\nAB;42,5000;Wasserkocher\r\n")));
    // A text as wide as column F can show.
    wxString typed = "W";
    grid()->SetCellValue(4, 5, typed);
    while (showsWhole(grid(), 4, 5)) {
        typed += "W";
        grid()->SetCellValue(4, 5, typed);
    }
    typed.RemoveLast();
    editCell(4, 5, typed);
    const struct
    {
        int row, col;
    } cells[] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {0, 2}, {1, 2}, {4, 5}};
    for (const auto& c : cells)
        ASSERT_TRUE(showsWhole(grid(), c.row, c.col)) << c.row << "," << c.col;

    for (int step = 1; step <= 3; ++step) {
        command(ID_FONT_UP);
        for (const auto& c : cells)
            EXPECT_TRUE(showsWhole(grid(), c.row, c.col))
                << "after " << step << ": " << grid()->GetCellValue(c.row, c.col) << " in "
                << grid()->GetColSize(c.col) << " pixels";
    }

    std::vector<int> before;
    for (int c = 0; c < grid()->GetNumberCols(); ++c)
        before.push_back(grid()->GetColSize(c));
    command(ID_FONT_DOWN);
    for (int c = 0; c < grid()->GetNumberCols(); ++c)
        EXPECT_EQ(grid()->GetColSize(c), before[c]) << "column " << c;
}
