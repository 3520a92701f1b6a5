// Counts as the messages give them: the German noun and digit groups.
#include "document/table/xqCount.h"

#include <gtest/gtest.h>

// Counts in the messages read as German writes them.
TEST(GermanCounts, NounAndDigitGroups)
{
    const struct
    {
        long long count;
        const wchar_t* text;
    } cases[] = {{0, L"0 Zeilen"}, {1, L"1 Zeile"}, {2, L"2 Zeilen"}, {999, L"999 Zeilen"},
                 {1000, L"1.000 Zeilen"}, {1234567, L"1.234.567 Zeilen"}};
    for (const auto& c : cases)
        EXPECT_EQ(countedGerman(c.count, L"Zeile", L"Zeilen"), c.text);
}
