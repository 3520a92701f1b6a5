// A file's form as the reader finds it, without a window: a first line that
// names the separator.
#include "tablefile.h"

#include <string>
#include <vector>

namespace
{
using FileFormTest = TableFileTest;

// A first line that names the separator is no row, and the next file that
// names none is read with the separator chosen before.
TEST_F(FileFormTest, TheSeparatorLineIsNoRowAndTheChoiceStays)
{
    ASSERT_EQ(load("sep=,\r\na,b\r\n"), "t.csv");
    EXPECT_EQ(rowTexts(0, 2), (std::vector<std::string>{"a", "b"}));
    ASSERT_EQ(load("a;b\r\n", "u.csv"), "u.csv");
    EXPECT_EQ(rowTexts(0, 2), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(xqCoFi->separator, ';');
}
}  // namespace
