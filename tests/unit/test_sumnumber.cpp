// The sums' notation and exact totals, checked against integer arithmetic
// done here: amounts of cents and of millionths, added as plain integers.
#include "document/format/xqCsvScan.h"
#include "document/sums/xqSumNumber.h"
#include "document/sums/xqSums.h"
#include "document/table/xqTableModel.h"
#include "linetext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
std::unique_ptr<xqTableModel> tableOf(const std::string& bytes)
{
    auto table = std::make_unique<xqTableModel>(1, 1);
    table->adopt(scanBytes(bytes, ';'), ';');
    return table;
}

// What "Summe einf." writes for the numbers of all cells of the bytes.
std::string writtenTotal(const std::string& bytes)
{
    const auto table = tableOf(bytes);
    const xqBlock all{0, 0, table->rows() - 1, table->cols() - 1};
    return formatSum(sumTableBlock(*table, all)).utf8_string();
}

// An integer count of units of ten to the power of -decimals, written as a
// user writes an amount: thousands points, a decimal comma.
std::string germanAmount(long long units, int decimals)
{
    const bool negative = units < 0;
    std::string digits = std::to_string(std::llabs(units));
    if (digits.size() <= static_cast<size_t>(decimals))
        digits.insert(0, static_cast<size_t>(decimals) + 1 - digits.size(), '0');
    std::string whole = digits.substr(0, digits.size() - static_cast<size_t>(decimals));
    for (int at = static_cast<int>(whole.size()) - 3; at > 0; at -= 3)
        whole.insert(static_cast<size_t>(at), ".");
    return (negative ? "-" : "") + whole + (decimals ? "," + digits.substr(whole.size() - std::count(whole.begin(), whole.end(), '.')) : "");
}

// The text "Summe einf." writes for a total of units of ten to the power of
// -decimals (at most six of them).
std::string writtenTotalOf(long long units, int decimals)
{
    std::string digits = std::to_string(std::llabs(units));
    if (digits.size() <= static_cast<size_t>(decimals))
        digits.insert(0, static_cast<size_t>(decimals) + 1 - digits.size(), '0');
    const size_t whole = digits.size() - static_cast<size_t>(decimals);
    return (units < 0 ? "-" : "") + digits.substr(0, whole) + "," + digits.substr(whole) +
           std::string(static_cast<size_t>(6 - decimals), '0');
}
}  // namespace

TEST(SumNotation, ManyAmountsAddUpToTheCent)
{
    // Amounts as a spreadsheet exports money: two decimals, thousands
    // points, some negative; twenty columns of 10,000 rows each. Added as
    // doubles, the sixth decimal of such totals came out wrong.
    std::mt19937_64 random(20261218);
    std::uniform_int_distribution<long long> cents(-2000000000LL, 200000000000LL);
    std::string bytes;
    long long total = 0;
    for (int r = 0; r < 10000; ++r) {
        for (int c = 0; c < 20; ++c) {
            const long long amount = cents(random);
            total += amount;
            bytes += (c ? ";" : "") + germanAmount(amount, 2);
        }
        bytes += "\r\n";
    }
    EXPECT_EQ(writtenTotal(bytes), writtenTotalOf(total, 2));

    // Mixed counts of decimals, one to six, of either sign.
    std::string mixed;
    long long millionths = 0;
    std::uniform_int_distribution<long long> units(-99999999, 99999999);
    for (int r = 0; r < 5000; ++r) {
        const int decimals = 1 + r % 6;
        const long long amount = units(random);
        long long scale = 1;
        for (int d = decimals; d < 6; ++d)
            scale *= 10;
        millionths += amount * scale;
        mixed += germanAmount(amount, decimals) + (r % 7 ? ";" : "\n");
    }
    EXPECT_EQ(writtenTotal(mixed), writtenTotalOf(millionths, 6));
}

TEST(SumNotation, TotalsAreExactAndRoundHalfAwayFromZero)
{
    struct Case
    {
        const char* cells;  // one line of the file
        const char* written;
    };
    const Case cases[] = {
        {"0,1;0,2", "0,300000"},
        {"1,5;2,25", "3,750000"},
        {"1.234.567,89;1,00", "1234568,890000"},
        {"1.234,5;1.000;1.5", "2249,500000"},  // a single point anywhere is a thousands mark
        {"1.234.56;12.34.567;1.234,5.6", "0,000000"},  // points that are no thousands marks
        {"-2,5", "-2,500000"},
        {"0,0000005", "0,000001"},
        {"-0,0000005", "-0,000001"},
        {"0,00000049999", "0,000000"},
        {"-0,00000049999", "0,000000"},
        {"0,9999995", "1,000000"},
        {"1234567,891", "1234567,891000"},
        {"99999999999999999999999999999;1", "100000000000000000000000000000,000000"},
        {"0,000000000000000000000000000001;-0,000000000000000000000000000001", "0,000000"},
        {"12345678901234567890,123456789;-12345678901234567890", "0,123457"},
        {"1e2;1,5e-1;-1E-6", "100,149999"},
        {"abc;12 EUR;inf;nan;0x10;1e999;;K\xC3\xB6ln", "0,000000"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(writtenTotal(std::string(c.cells) + "\r\n"), c.written) << c.cells;

    // A number the exact form cannot hold makes the whole total a double,
    // written as such.
    EXPECT_EQ(writtenTotal("1e40;1\r\n"), "10000000000000000303786028427003666890752,000000");
    EXPECT_EQ(writtenTotal("0,1;1e-40\r\n"), "0,100000");
}

TEST(SumNotation, NoSumYetIsZero)
{
    EXPECT_EQ(formatSum(xqSumTotal{}), "0,000000");
}

namespace
{
// Sets a locale for the test's span and puts the old one back afterwards.
class LocaleScope
{
public:
    explicit LocaleScope(const char* name) : old(std::setlocale(LC_ALL, nullptr))
    {
        active = std::setlocale(LC_ALL, name) != nullptr;
    }
    ~LocaleScope() { std::setlocale(LC_ALL, old.c_str()); }
    bool active = false;

private:
    std::string old;
};

// The same answers whatever the process's locale, as for the German one,
// whose C library reads and writes the comma as the decimal mark.
void expectLocaleFree()
{
    xqSumNumber number;
    EXPECT_TRUE(readSumNumber(wxString("1.234,5"), number));
    EXPECT_FALSE(readSumNumber(wxString("1,2,3"), number));
    EXPECT_EQ(writtenTotal("1.234,5;1,5;1.234.567,891\r\n"), "1235803,891000");
    // The double a number the exact form cannot hold brings in.
    EXPECT_EQ(writtenTotal("-2,5;1e40\r\n"), "10000000000000000303786028427003666890752,000000");
}
}  // namespace

TEST(SumNotation, CLocalePlaysNoPart)
{
    LocaleScope scope("C");
    ASSERT_TRUE(scope.active);
    expectLocaleFree();
}

TEST(SumNotation, GermanLocalePlaysNoPart)
{
    LocaleScope scope("de_DE.UTF-8");
    if (!scope.active)
        GTEST_SKIP() << "locale de_DE.UTF-8 is not installed";
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    ASSERT_STREQ(probe, "1,5");  // the locale really is in force
    expectLocaleFree();
}
