// The sum read from the file's bytes against the same sum read cell by cell
// as the grid shows the cells, on files with quoted fields, mixed line ends,
// edits, cleared and pasted blocks, and inserted rows and columns.
#include "document/format/xqCsvScan.h"
#include "document/table/xqTableModel.h"
#include "document/sums/xqSums.h"
#include "byteforms.h"
#include "linetext.h"
#include "setting.h"
#include "sumcheck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

namespace
{
std::unique_ptr<xqTableModel> tableOf(const std::string& bytes, char sep = ';')
{
    xqLoadedText loaded = scanBytes(bytes, sep);
    auto table = std::make_unique<xqTableModel>(1, 1);
    table->adopt(std::move(loaded), sep);
    return table;
}

// The total of the cells' texts as the grid shows them, cell by cell.
std::string shownTotal(xqTableModel& table, const xqBlock& block)
{
    xqExactSum total;
    for (int r = block.top; r <= block.bottom; ++r)
        for (int c = block.left; c <= block.right; ++c) {
            xqSumNumber number;
            if (readSumNumber(table.value(r, c), number))
                total.add(number);
        }
    return exactText(total.total());
}

std::string summed(const xqTableModel& table, const xqBlock& block, int stretch = 0)
{
    return exactText(sumTableBlock(table, block, stretch));
}

const char* const file = "1,5;2.000;\"3,25\";x;0,1\r\n"
                         "-0,5;;7\r"
                         "4;\"a;b\";5;\"\";0,2\n"
                         "\"1;2\";0,3;1.234,5;K\xC3\xB6ln;9\r\n"
                         ";;;;0,7";
}  // namespace

TEST(Sums, NumbersReadInPlaceAreTheNumberRulesOwn)
{
    struct Case
    {
        const char* text;
        const char* number;  // every digit of it, or null for none
    };
    const Case cases[] = {
        {"12", "12"},           {"-0", "0"},           {"1,5", "1.5"},
        {"1.5", "15"},          {"1.234,56", "1234.56"}, {"1,5.3", "1.53"},
        {",5", "0.5"},          {"5,", "5"},           {"0,1", "0.1"},
        {"1.2.3", nullptr},     {" 7", "7"},           {"+7", "7"},
        {"1e3", "1000"},        {"12345678901234567890", "12345678901234567890"},
        {"9007199254740993", "9007199254740993"},      {"0,12345678901234567890123", "0.12345678901234567890123"},
        {"", nullptr},          {"-", nullptr},        {".", nullptr},
        {",", nullptr},         {"1,2,3", nullptr},    {"x1", nullptr},
        {"1 ", nullptr},        {"K\xC3\xB6ln", nullptr}, {"2024-10-12", nullptr},
        {"inf", nullptr},       {"0x10", nullptr},     {"1e999", nullptr},
        {".-4", "-4"},          {".+4", "4"},          {"-.5", "-5"},
        {"1.-4", nullptr},      {",-4", nullptr},      {"4-", nullptr},
        {"12345678", "12345678"}, {"-12345678", "-12345678"}, {"123456789", "123456789"},
        {"1,2345678", "1.2345678"}, {"-0,5", "-0.5"},    {"1.234.567", "1234567"},
        {"1.234.567,89", "1234567.89"}, {"-12.345.678,5", "-12345678.5"}, {"12.34.567", nullptr},
        {"12+3", nullptr},      {"1.2.3-4", nullptr},  {"1e-5", "0.00001"},
        {"E82", nullptr},       {"e", nullptr},        {"E1,5", nullptr},
    };
    for (const Case& c : cases) {
        xqSumNumber quick;
        xqSumNumber slow;
        const char* const end = c.text + std::strlen(c.text);
        const std::string number = c.number ? c.number : "0";
        EXPECT_EQ(readSumNumberQuick(c.text, end, quick), c.number != nullptr) << c.text;
        EXPECT_EQ(readSumNumber(c.text, end, slow), c.number != nullptr) << c.text;
        if (c.number) {
            EXPECT_EQ(exactText(quick), number) << c.text;
            EXPECT_EQ(exactText(slow), number) << c.text;
        }
        // And as the sum reads it where a file's line holds it, alone in
        // its column and in a block as wide as the table.
        auto table = tableOf(std::string(c.text) + "\r\n");
        for (const xqBlock& block : {xqBlock{0, 0, 0, 0}, xqBlock{0, 0, 0, table->cols() - 1}})
            EXPECT_EQ(summed(*table, block), number) << c.text;
        // And where it stands at each place of the bytes the sum looks at
        // at once, in a line long enough to go on past them.
        std::string lines;
        for (int shift = 0; shift < 70; ++shift)
            lines += std::string(static_cast<size_t>(shift), 'a') + ";" + c.text + ";" + std::string(90, 'b') + "\n";
        // Each line alone, and all of them at once.
        auto shifted = tableOf(lines);
        const xqBlock all{0, 0, shifted->rows() - 1, shifted->cols() - 1};
        for (const xqByteForm each : byteFormsHere()) {
            Setting<xqByteForm> form(xqBytesForm, each);
            for (int r = 0; r <= all.bottom; ++r)
                EXPECT_EQ(summed(*shifted, xqBlock{r, 0, r, all.right}), number)
                    << c.text << ", shifted by " << r << ", form " << xqByteFormName(each);
            EXPECT_EQ(summed(*shifted, all), shownTotal(*shifted, all)) << c.text;
        }
    }
}

TEST(Sums, LongLinesReadManyBytesAtOnce)
{
    // Lines longer than the bytes the sum looks at at once, their fields
    // shifted a byte further on each line by a first field of letters or
    // of zeros (a number, but none so large that the small ones after it
    // vanish in the total), so that numbers, texts and quoted fields stand
    // across every boundary: one with separators and digits over more than
    // 64 bytes, one with a doubled quote, one with a byte after its closing
    // quote, an empty one, and a number at the line's end, whose quotes
    // stay as no separator follows. The three line ends in turn, the last
    // line without one. With each separator but the blank, which the
    // fields hold.
    std::string lines;
    const char* const ends[] = {"\r\n", "\n", "\r"};
    std::string longQuoted = "\"";
    for (int i = 0; i < 40; ++i)
        longQuoted += "5;";
    longQuoted += "6\"";
    for (int shift = 0; shift < 70; ++shift) {
        lines += std::string(static_cast<size_t>(shift), shift % 2 ? 'a' : '0') + ";12345678;-1234,56;\"x;5;" +
                 std::string(static_cast<size_t>(shift % 13), '9') + "\";2024-10-15;1e3; 7;0,125;" +
                 (shift % 5 ? "3" : longQuoted) + ";;4.5;\"a\"\"5;6\";\"7;8\"9;\"\";\"12,5\"" + ends[shift % 3];
    }
    // Quoted fields that close in their line, and a quote that closes in
    // the next: a line end within quotes ends the line all the same.
    for (int shift = 0; shift < 70; ++shift)
        lines += std::string(static_cast<size_t>(shift), shift % 2 ? 'a' : '0') +
                 ";\"12,5\";\"1;2\";\"\";\"x;5\";7;\"-3\";\"7;8" + ends[shift % 3] + "9\";5;\"0,25\"" + ends[shift % 3];
    // Lines of short numbers, read many blocks at once.
    for (int shift = 0; shift < 70; ++shift)
        lines += std::string(static_cast<size_t>(shift), 'x') + ";1,5;22,25;3;0,125;7;45,5;6;8,75;9" + ends[shift % 3];
    // Codes that start with the exponent's letter among short numbers, and
    // a number after them that the quick reading leaves to the general one.
    for (int shift = 0; shift < 70; ++shift)
        lines += std::string(static_cast<size_t>(shift), 'x') + ";1,5;E82;22,25;e;3;-7;E1,5;8,75" + ends[shift % 3];
    // A quote that no other closes in its line, and one in the next line;
    // a quoted number alone in its line, which keeps its quotes.
    lines += "\"7;8\n9\";5\n\"78,5\"\n";
    lines += "8;\"1;2\"";
    for (const char sep : {';', ',', '\t', ':', '|', '='}) {
        std::string bytes = lines;
        std::replace(bytes.begin(), bytes.end(), ';', sep);
        auto table = tableOf(bytes, sep);
        const int rows = table->rows();
        const int cols = table->cols();
        for (const xqByteForm each : byteFormsHere()) {
            Setting<xqByteForm> form(xqBytesForm, each);
            for (const xqBlock& block : {xqBlock{0, 0, rows - 1, cols - 1}, xqBlock{0, 1, rows - 1, cols - 3},
                                         xqBlock{5, 3, 40, 8}})
                for (int stretch : {0, 1, 7, 17}) {
                    EXPECT_EQ(summed(*table, block, stretch), shownTotal(*table, block))
                        << "separator " << int(sep) << ", form " << xqByteFormName(each) << ", columns " << block.left << " to "
                        << block.right << ", stretch " << stretch;
                }
        }
    }
}

TEST(Sums, FromTheBytesAsTheCellsShowThem)
{
    // Each change, then the total of all cells and of a block inside.
    using Change = void (*)(xqTableModel&);
    const Change changes[] = {
        [](xqTableModel&) {},
        [](xqTableModel& t) { t.setValue(0, 1, "10"); },
        [](xqTableModel& t) { t.setValue(4, 4, "abc"); },
        [](xqTableModel& t) {
            xqCellRecord record;
            t.layerFrom = 1;
            t.clearBlock(1, 0, 2, 2, record);
        },
        [](xqTableModel& t) {
            xqCellRecord record;
            xqPasteBlock paste;
            paste.addField("0,25", 4);
            paste.addField("", 0);
            paste.addField("8", 1);
            paste.endLine();
            t.layerFrom = 1;
            t.pasteBlock(3, 2, std::make_shared<const xqPasteBlock>(std::move(paste)), record);
        },
        [](xqTableModel& t) {
            t.insertCols(1, 1);
            t.setValue(2, 1, "100");
        },
        [](xqTableModel& t) { t.deleteCols(0, 1); },
        [](xqTableModel& t) {
            t.insertRows(1, 1);
            t.setValue(1, 0, "3");
        },
    };
    for (size_t i = 0; i < sizeof changes / sizeof changes[0]; ++i) {
        auto table = tableOf(file);
        changes[i](*table);
        const xqBlock all{0, 0, table->rows() - 1, table->cols() - 1};
        const xqBlock inside{1, 1, 3, 3};
        for (const xqBlock& block : {all, inside})
            for (int stretch : {0, 1, 2}) {
                EXPECT_EQ(summed(*table, block, stretch), shownTotal(*table, block))
                    << "change " << i << ", stretch " << stretch;
            }
    }
    // The file as loaded: 1,5 + 2000 + 3,25 + 0,1 - 0,5 + 7 + 4 + 5 + 0,2 + 0,3 + 1234,5 + 9 + 0,7.
    auto table = tableOf(file);
    EXPECT_EQ(summed(*table, {0, 0, 4, 5}), "3265.05");
}
