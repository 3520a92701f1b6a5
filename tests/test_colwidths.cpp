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

void expectLabelsWhole(wxGrid* grid, std::initializer_list<int> cols)
{
    wxClientDC dc(grid->GetGridWindow());
    dc.SetFont(grid->GetLabelFont());
    for (int c : cols) {
        const wxString label = grid->GetColLabelValue(c);
        // wxGrid gives a label 10 pixels of margin beside its text.
        EXPECT_LE(dc.GetTextExtent(label).GetWidth() + grid->FromDIP(10), grid->GetColSize(c)) << label;
    }
}
}  // namespace

// Loading moves the process into the file's folder: a document test puts
// it back.
TEST_F(DocumentTest, ColumnsAfterAWideLineAndASmallFile)
{
    std::string wide;
    for (int i = 0; i < 20000; ++i)
        wide += i % 2 ? "WWWW;" : "ab;";
    const wxString widePath = writeFile(tmp.path("breit.csv"), wide + "\r\n");
    const wxString smallPath = writeFile(tmp.path("klein.csv"), "a;b\r\nc;d\r\n");

    ASSERT_TRUE(frame->setFile(widePath));
    ASSERT_GE(grid()->GetNumberCols(), 20000);
    expectColumnsSideBySide(grid());

    ASSERT_TRUE(frame->setFile(smallPath));
    EXPECT_EQ(grid()->GetCellValue(1, 1), "d");
    EXPECT_GE(grid()->GetNumberCols(), 20000);  // the table never shrinks
    expectColumnsSideBySide(grid());
    // One, two, three and four letters: A, Z, AA, ZZ, AAA, ZZZ, AAAA, ...
    expectLabelsWhole(grid(), {0, 25, 26, 701, 702, 12345, 18277, 18278, 19999});
}
