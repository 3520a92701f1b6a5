// The sum as the window runs it, on its two threads.
#include "filetest.h"

#include <string>

using SumWindowTest = DocumentTest;

// The sum on two threads over a large table whose every line carries a
// cleared cell, so that both threads cut lines into cells at once: each run
// gives the one right total.
TEST_F(SumWindowTest, TheTotalOfAnEditedTableIsTheSameOnEveryRun)
{
    std::string bytes;
    const int rows = 400000;
    for (int r = 0; r < rows; ++r)
        bytes += "\"1,5\";x;\"a;b\";\"2,25\";y\r\n";
    ASSERT_EQ(load(bytes, "gross.csv"), "gross.csv");
    grid()->SelectBlock(0, 1, rows - 1, 1);
    command(ID_DELETE);
    for (int run = 0; run < 20; ++run) {
        grid()->SelectBlock(0, 0, rows - 1, 3);
        command(ID_SUM);
        grid()->SetGridCursor(0, 4);
        command(ID_PASTE_SUM);
        ASSERT_EQ(grid()->GetCellValue(0, 4).utf8_string(), "1500000,000000") << "run " << run;
    }
}
