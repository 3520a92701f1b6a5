// Reading delimited files into the table, without a window: the field and
// quote rules, the scan in one thread and in two, line ends and encodings,
// how the table grows, and files that are missing or cannot be read.
#include "byteforms.h"
#include "linetext.h"
#include "logcapture.h"
#include "setting.h"
#include "tablefile.h"

#include "document/format/xqCsvFormat.h"
#include "document/format/xqCsvScan.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{
struct LineCase
{
    std::string line;
    std::vector<std::string> cells;  // from column 0; "" for an empty cell
};

// Written with ";"; the same lines with "," must cut the same way.
const std::vector<LineCase>& lineTable()
{
    static const std::vector<LineCase> table = {
        {"a;b;c", {"a", "b", "c"}},
        {"a;;c", {"a", "", "c"}},
        {"a;b;", {"a", "b", ""}},
        {";", {"", ""}},
        {"\"x;y\";z", {"x;y", "z"}},
        {"\"x\";y", {"x", "y"}},
        {"y;\"x\"", {"y", "x"}},                  // the closing quote ends the record
        {"\"a\"\"b;c\"", {"a\"b;c"}},               // a doubled quote is one
        {"\"\";a", {"", "a"}},
        {"\"a\"\"\";b", {"a\"", "b"}},
        {"\"\"\"\";x", {"\"", "x"}},
        {"\"ab;c", {"\"ab", "c"}},                // never closed
        {"\"a\"b;c", {"\"a\"b", "c"}},            // a byte after the closing quote
        {"\"a;b\"x;c", {"\"a", "b\"x", "c"}},
        {"x\"y;z\"", {"x\"y", "z\""}},             // a quote inside an unquoted field stays
        {" \"a;b\";c", {" \"a", "b\"", "c"}},      // a blank before the quote
        {"a\"\"b;\"\"\"", {"a\"\"b", "\"\"\""}},     // doubled only in a quoted field
        {" a ; b ", {" a ", " b "}},
    };
    return table;
}

// A text's candidates for its columns' widest fields, comparable.
std::vector<std::pair<uint32_t, uint64_t>> candidatesOf(const xqLoadedText& text)
{
    std::vector<std::pair<uint32_t, uint64_t>> kept;
    for (size_t c = 0; c < text.widest.size(); ++c) {
        for (size_t place = 0; place < xqWidthCandidates; ++place) {
            const xqWidthCandidate field = text.widestField(c, place);
            kept.emplace_back(field.chars, field.line);
        }
    }
    return kept;
}

std::string withSeparator(std::string text, char sep)
{
    std::replace(text.begin(), text.end(), ';', sep);
    return text;
}

// The table with the given separator, plus a line that holds the other one.
std::vector<LineCase> casesFor(char sep)
{
    std::vector<LineCase> cases;
    for (const LineCase& c : lineTable()) {
        LineCase copy{withSeparator(c.line, sep), {}};
        for (const std::string& cell : c.cells)
            copy.cells.push_back(withSeparator(cell, sep));
        cases.push_back(copy);
    }
    if (sep == ',')
        cases.push_back({"1,5;2", {"1", "5;2"}});
    else
        cases.push_back({"1,5;2", {"1,5", "2"}});
    return cases;
}

using ReaderTest = TableFileTest;

std::string lines(int count, const std::string& line = "x")
{
    std::string bytes;
    for (int i = 0; i < count; ++i)
        bytes += line + "\r\n";
    return bytes;
}

TEST(SplitLine, CutsTheLinesAndStripsQuotesAsTheFormatSays)
{
    for (char sep : {';', ','}) {
        for (const LineCase& c : casesFor(sep)) {
            SCOPED_TRACE(c.line);
            const std::vector<xqField> fields = splitLine(c.line, sep);
            std::vector<std::string> texts;
            size_t used = 0;  // bytes of the line, separators included
            for (const xqField& field : fields) {
                texts.push_back(field.text);
                used += field.length + 1;
            }
            EXPECT_EQ(texts, c.cells);
            EXPECT_EQ(used, c.line.size() + 1);
        }
    }
    EXPECT_TRUE(splitLine("", ';').empty());
}

TEST(SplitLine, WidthCountsTheQuotes)
{
    const std::vector<xqField> fields = splitLine("\"x;y\";z", ';');
    ASSERT_EQ(fields.size(), 2u);
    EXPECT_EQ(fields[0].text, "x;y");
    EXPECT_EQ(fields[0].length, 5u);
}

TEST(ScanField, FlagsTheQuoteScanAndTheCellTextFollowsIt)
{
    struct Case
    {
        const char* line;
        int start;
        int end;
        bool scanned;
        const char* cell;
    } cases[] = {
        {"a;b", 0, 1, false, "a"},
        {"\"x\";y", 0, 3, true, "x"},
        {"y;\"x\"", 2, 5, true, "x"},           // the record's end after the quote
        {"\"ab;c", 0, 3, false, "\"ab"},        // no closing quote
        {"\"\";a", 0, 2, true, ""},
        {"\"a\"\"b;c\";d", 0, 8, true, "a\"b;c"},
        {"\"a\"b;c", 0, 4, false, "\"a\"b"},    // a byte after the closing quote
        {"\"a\nb\";c", 0, 5, true, "a\nb"},     // a line break inside
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        bool scanned = !c.scanned;
        const char* const line = c.line;
        const char* start = line + c.start;
        const char* end = fieldEnd(start, line + strlen(line), ';', scanned);
        EXPECT_EQ(end - line, c.end);
        EXPECT_EQ(scanned, c.scanned);
        cellText(start, end, scanned);
        std::string cell;
        appendUnescaped(cell, start, end);
        EXPECT_EQ(cell, c.cell);
        EXPECT_EQ(std::string(start, end) != cell, scanned && escapedIn(start, end));
    }
}

TEST_F(ReaderTest, ReadsEachLineIntoItsRowWithEitherSeparator)
{
    for (char sep : {';', ','}) {
        SCOPED_TRACE(sep);
        xqCoFi->separator = sep;
        const std::vector<LineCase> cases = casesFor(sep);
        std::string bytes;
        for (const LineCase& c : cases)
            bytes += c.line + "\r\n";
        ASSERT_EQ(load(bytes), "t.csv");
        for (size_t r = 0; r < cases.size(); ++r) {
            SCOPED_TRACE(cases[r].line);
            std::vector<std::string> expected = cases[r].cells;
            expected.resize(4);  // and nothing to the right
            EXPECT_EQ(rowTexts(static_cast<int>(r), 4), expected);
        }
        EXPECT_EQ(rowTexts(static_cast<int>(cases.size()), 1), std::vector<std::string>{""});
    }
}

TEST_F(ReaderTest, LineEndsOfEveryKindGiveTheSameRows)
{
    const std::vector<std::vector<std::string>> rows = {{"a", "b"}, {"", ""}, {"c", ""}, {"", ""}};
    for (const char* bytes : {"a;b\r\n\r\nc\r\n", "a;b\n\nc\n", "a;b\r\rc\r", "a;b\r\n\nc", "a;b\n\r\nc\r"}) {
        SCOPED_TRACE(testing::PrintToString(std::string(bytes)));
        table()->setValue(3, 0, "old");
        ASSERT_EQ(load(bytes), "t.csv");
        for (int r = 0; r < 4; ++r)
            EXPECT_EQ(rowTexts(r, 2), rows[r]) << "row " << r;
    }
}

// A quoted field holds line breaks of every kind: its record, and so its
// row, ends at the first line end outside quotes. A quote that opens no
// quoted field swallows no line.
TEST_F(ReaderTest, AQuotedFieldHoldsLineBreaksAndItsRecordIsOneRow)
{
    const std::string bytes = "Name;Notiz;Betrag;\r\n"
                              "A;\"Er sagte \"\"Hallo\"\"\";1,5;\r\n"
                              "B;\"Zeile eins\r\nZeile zwei\";2;\r\n"
                              "\"x\ny\rz\r\n\";\"\n\"\n"
                              "\"offen;a\r\n"
                              "b\"c;\"d\r"
                              "C;x;3;";
    const std::vector<std::vector<std::string>> rows = {
        {"Name", "Notiz", "Betrag", "", ""},
        {"A", "Er sagte \"Hallo\"", "1,5", "", ""},
        {"B", "Zeile eins\r\nZeile zwei", "2", "", ""},
        {"x\ny\rz\r\n", "\n", "", "", ""},
        {"\"offen", "a", "", "", ""},
        {"b\"c", "\"d", "", "", ""},
        {"C", "x", "3", "", ""},
    };
    const size_t wholeFrom = xqScanSplitFrom;
    for (int way = 0; way < 2; ++way) {
        xqScanSplitFrom = way ? 2 : wholeFrom;
        SCOPED_TRACE(way ? "in two halves" : "whole");
        ASSERT_EQ(load(bytes), "t.csv");
        for (size_t r = 0; r < rows.size(); ++r)
            EXPECT_EQ(rowTexts(static_cast<int>(r), 5), rows[r]) << "row " << r;
        EXPECT_EQ(rowTexts(static_cast<int>(rows.size()), 1), std::vector<std::string>{""});
    }
    xqScanSplitFrom = wholeFrom;
}

// Each way the two threads can meet on a text whose quoted fields hold line
// breaks: the second starts at a line start past the middle, which may lie
// inside such a field, far inside one (more lines than the guessed records),
// or after a quote that opens no field. What they find together is what one
// thread finds.
TEST(ScanHalves, AgreeWithOneThreadWhereQuotedLineBreaksCrossTheMiddle)
{
    std::string records;
    for (int r = 0; r < 40; ++r)
        records += std::to_string(r) + ";\"a\r\nb;" + std::to_string(r) + "\nc\";\"x\"\"y\";" + std::string(r % 7, 'w') + "\r\n";
    std::string manyLines = "\"";
    for (int r = 0; r < 1000; ++r)
        manyLines += "a;b\n";
    manyLines += "\";z\nq;r\n";
    const std::string texts[] = {
        records,
        "\"offen\n" + records,
        records + manyLines + records,
        manyLines,
        "k;\"" + std::string(300, '\n') + "\"\r\n" + records,
        std::string(20, '\n') + "\"a\"\"\n\"\n\"b\";\"\n\";\"\n" + records,
    };
    const size_t wholeFrom = xqScanSplitFrom;
    for (const std::string& text : texts) {
        // Each line start of the text in turn where the second thread
        // starts: a field of padding before or after the text puts the
        // middle right before it.
        for (size_t at = 1; at < text.size(); ++at) {
            if (text[at - 1] != '\n')
                continue;
            const size_t size = text.size();
            const std::string bytes = 2 * (at - 1) >= size ? text + std::string(2 * (at - 1) - size, 'p')
                                                           : std::string(size + 1 - 2 * at, 'p') + "\n" + text;
            xqScanSplitFrom = SIZE_MAX;
            const xqLoadedText one = scanBytes(bytes, ';');
            xqScanSplitFrom = 2;
            const xqLoadedText two = scanBytes(bytes, ';');
            SCOPED_TRACE(testing::PrintToString(text.substr(0, 40)) + " from byte " + std::to_string(at));
            ASSERT_EQ(two.lineCount(), one.lineCount());
            std::vector<uint64_t> starts = two.lineStarts;
            starts.insert(starts.end(), two.moreStarts.begin(), two.moreStarts.end());
            EXPECT_EQ(starts, one.lineStarts);
            EXPECT_EQ(two.maxFields, one.maxFields);
            EXPECT_EQ(candidatesOf(two), candidatesOf(one));
            EXPECT_EQ(two.multiLine, one.multiLine);
            EXPECT_EQ(two.otherEnds, one.otherEnds);
        }
    }
    xqScanSplitFrom = wholeFrom;
}

// Each form of the byte classification checks UTF-8 its own way (the wide
// one a block at a time): both find the same characters good and bad, and
// so give the same widths, wherever a character stands against the blocks,
// its last bytes in the next block or cut short by a line end, a separator
// or the text's end.
TEST(ScanUtf8, EveryFormFindsTheSameCharactersAtEveryPlace)
{
    if (byteFormsHere().size() < 2)
        GTEST_SKIP() << "this processor runs the plain form only";
    const char* const characters[] = {
        "\xC2\x80",
        "\xDF\xBF",
        "\xE0\xA0\x80",
        "\xE0\x9F\xBF",
        "\xED\x9F\xBF",
        "\xED\xA0\x80",
        "\xEF\xBF\xBF",
        "\xF0\x90\x80\x80",
        "\xF0\x8F\xBF\xBF",
        "\xF4\x8F\xBF\xBF",
        "\xF4\x90\x80\x80",
        "\xF5\x80\x80\x80",
        "\xC0\x80",
        "\xC1\xBF",
        "\x80",
        "\xBF",
        "\xC2",
        "\xE2\x82",
        "\xF0\x9F\x98",
        "\xFF",
        "\xFE\x80",
        "\xC3\x41",
        "\xE2\x28\xA1",
        "\xE2\x82\x28",
        "\xF0\x9F\x98\x28",
        "\xC3\xA4\xC3\xB6",
        "\xE2\x82\xAC\x80",
    };
    Setting<xqByteForm> form(xqBytesForm, xqBytesForm);
    for (const char* character : characters) {
        for (size_t at = 0; at < 140; ++at) {
            for (const char* after : {"b;c\r\nd;\xC3\xA4\r\n", "\r\nx", ";\xE2\x82\xAC", ""}) {
                const std::string text = "\xC3\xA4;" + std::string(at, 'a') + character + after;
                xqBytesForm = xqByteForm::plain;
                const xqLoadedText plain = scanBytes(text, ';');
                xqBytesForm = xqByteForm::wide;
                const xqLoadedText wide = scanBytes(text, ';');
                SCOPED_TRACE(testing::PrintToString(text));
                EXPECT_EQ(wide.mixed, plain.mixed);
                EXPECT_EQ(candidatesOf(wide), candidatesOf(plain));
                if (HasFailure())
                    return;
            }
        }
    }
}

// A field's characters are counted in every block it takes, those with
// characters of several bytes and those without alike.
TEST(ScanUtf8, AFieldCountsTheCharactersOfEachBlockItTakes)
{
    Setting<xqByteForm> form(xqBytesForm, xqBytesForm);
    for (const xqByteForm each : byteFormsHere()) {
        xqBytesForm = each;
        for (size_t before = 0; before < 140; before += 7) {
            for (size_t after = 0; after < 200; ++after) {
                const std::string field = std::string(before, 'a') + "\xC3\xA4\xE2\x82\xAC" + std::string(after, 'b');
                const xqLoadedText text = scanBytes("x;" + field + ";y\r\nz\r\n", ';');
                SCOPED_TRACE(std::string(xqByteFormName(each)) + ": " + std::to_string(before) + " before, " +
                             std::to_string(after) + " after");
                ASSERT_EQ(text.widestField(1, 0).chars, before + 2 + after);
            }
        }
    }
}

// A quoted field in a column past those measured so far makes room for
// more: the fields after it, and in the lines after, are measured still.
TEST(ScanWidths, AQuotedFieldPastTheColumnsSoFarLeavesTheFieldsAfterMeasured)
{
    std::string line, next;
    for (int c = 0; c < 300; ++c) {
        line += c == 0 ? "" : ";";
        next += c == 0 ? "" : ";";
        line += c % 70 == 69 ? "\"q;q\"" : std::string(1 + c % 3, 'a');
        next += std::string(2 + c % 5, 'b');
    }
    const xqLoadedText text = scanBytes(line + "\r\n" + next + "\r\n", ';');
    for (size_t c = 0; c < 300; ++c) {
        const size_t first = c % 70 == 69 ? 3 : 1 + c % 3;
        const size_t second = 2 + c % 5;
        EXPECT_EQ(text.widestField(c, 0).chars, std::max(first, second)) << "column " << c;
        EXPECT_EQ(text.widestField(c, 1).chars, std::min(first, second)) << "column " << c;
    }
}

TEST_F(ReaderTest, DecodesByByteOrderMarkElseUtf8ElseLatin1)
{
    using std::string;
    const struct
    {
        const char* what;
        string bytes;
    } cases[] = {
        {"UTF-8", "\xC3\xA4;b\r\nc"},
        {"UTF-8 with mark", "\xEF\xBB\xBF\xC3\xA4;b\r\nc"},
        {"ISO-8859-1", "\xE4;b\r\nc"},
        {"UTF-16LE", string("\xFF\xFE\xE4\0;\0b\0\r\0\n\0c\0", 14)},
        {"UTF-16BE", string("\xFE\xFF\0\xE4\0;\0b\0\r\0\n\0c", 14)},
        {"UTF-32LE", string("\xFF\xFE\0\0\xE4\0\0\0;\0\0\0b\0\0\0\n\0\0\0c\0\0\0", 24)},
        {"UTF-32BE", string("\0\0\xFE\xFF\0\0\0\xE4\0\0\0;\0\0\0b\0\0\0\n\0\0\0c", 24)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(load(c.bytes), "t.csv");
        EXPECT_EQ(rowTexts(0, 3), (std::vector<string>{"\xC3\xA4", "b", ""}));
        EXPECT_EQ(rowTexts(1, 2), (std::vector<string>{"c", ""}));
    }
}

// A byte that is not UTF-8 changes only itself: the UTF-8 around it, in its
// line and in every other, reads as UTF-8, and a save writes the text shown,
// in UTF-8. Read in one pass and in two halves at once, as large files are.
TEST_F(ReaderTest, AStrayByteChangesOnlyItself)
{
    const struct
    {
        const char* what;
        std::string bytes;
        std::vector<std::vector<std::string>> rows;
        std::string saved;
    } cases[] = {
        // A save keeps the bytes as they were read, stray ones and those of
        // Windows-1252 too, and gives the last line the file's line end.
        {"one line of ISO-8859-1 among UTF-8", "Name;Ort\r\nM\xC3\xBCller;K\xC3\xB6ln\r\nJos\xE9;Caf\xE9\r\nSch\xC3\xB6n;Gro\xC3\x9F",
         {{"Name", "Ort"}, {"M\xC3\xBCller", "K\xC3\xB6ln"}, {"Jos\xC3\xA9", "Caf\xC3\xA9"}, {"Sch\xC3\xB6n", "Gro\xC3\x9F"}},
         "Name;Ort\r\nM\xC3\xBCller;K\xC3\xB6ln\r\nJos\xE9;Caf\xE9\r\nSch\xC3\xB6n;Gro\xC3\x9F\r\n"},
        {"the stray byte first", "\xE9t\xE9;x\nM\xC3\xBCller\n",
         {{"\xC3\xA9t\xC3\xA9", "x"}, {"M\xC3\xBCller", ""}}, "\xE9t\xE9;x\nM\xC3\xBCller\n"},
        {"UTF-8 on both sides in one field", "\xC3\xBC \xB0 \xC3\xA4;\"\xC3\xB6;\xFC\"\r\n",
         {{"\xC3\xBC \xC2\xB0 \xC3\xA4", "\xC3\xB6;\xC3\xBC"}}, "\xC3\xBC \xB0 \xC3\xA4;\"\xC3\xB6;\xFC\"\r\n"},
        {"a character cut short by the end", "\xC3\xA4;\xC3", {{"\xC3\xA4", "\xC3\x83"}}, "\xC3\xA4;\xC3\r\n"},
        {"a lead byte before a whole character", "\xC3\xC3\xA4\r\n", {{"\xC3\x83\xC3\xA4", ""}}, "\xC3\xC3\xA4\r\n"},
        {"Windows-1252 signs", "\x84Zitat\x93;\x96 5 \x80\r\n",
         {{"\xE2\x80\x9EZitat\xE2\x80\x9C", "\xE2\x80\x93 5 \xE2\x82\xAC"}}, "\x84Zitat\x93;\x96 5 \x80\r\n"},
        {"ISO-8859-1 only", "M\xFCller;K\xF6ln\r\n\xE4", {{"M\xC3\xBCller", "K\xC3\xB6ln"}, {"\xC3\xA4", ""}},
         "M\xFCller;K\xF6ln\r\n\xE4\r\n"},
    };
    const size_t wholeFrom = xqScanSplitFrom;
    Setting<size_t> splitFrom(xqScanSplitFrom, wholeFrom);
    Setting<xqByteForm> form(xqBytesForm, xqBytesForm);
    for (int way = 0; way < 4; ++way) {
        splitFrom = way & 1 ? 2 : wholeFrom;
        const xqByteForm each = byteFormsHere()[static_cast<size_t>(way / 2) % byteFormsHere().size()];
        form = each;
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (way & 1 ? ", in two halves" : "") + ", form " + xqByteFormName(each));
            ASSERT_EQ(load(c.bytes), "t.csv");
            for (size_t r = 0; r < c.rows.size(); ++r)
                EXPECT_EQ(rowTexts(static_cast<int>(r), 2), c.rows[r]) << "row " << r;
            EXPECT_EQ(save(), "t.csv");
            EXPECT_EQ(readFile(tmp.path("t.csv")), c.saved);
        }
    }
}

TEST_F(ReaderTest, EmptyFileEmptiesTheGridAndKeepsItsSize)
{
    table()->setValue(0, 0, "old");
    table()->setValue(99, 25, "old");
    EXPECT_EQ(load(""), "t.csv");
    EXPECT_EQ(table()->value(0, 0), "");
    EXPECT_EQ(table()->value(99, 25), "");
    EXPECT_EQ(table()->rows(), 100);
    EXPECT_EQ(table()->cols(), 26);
    EXPECT_EQ(xqCoFi->fileName, "t.csv");
    EXPECT_EQ(xqCoFi->fullPath, tmp.path("t.csv"));
    EXPECT_EQ(folderOf(wxGetCwd()), folderOf(tmp.dir()));
}

TEST_F(ReaderTest, MissingFileChangesNothing)
{
    table()->setValue(0, 0, "keep");
    xqCoFi->fileName = "alt.csv";
    xqCoFi->fullPath = "/x/alt.csv";
    wxFileName missing(tmp.path("fehlt.csv"));
    EXPECT_EQ(xqCoFi->readGrFile(missing), "");
    EXPECT_EQ(table()->value(0, 0), "keep");
    EXPECT_EQ(xqCoFi->fileName, "alt.csv");
    EXPECT_EQ(xqCoFi->fullPath, "/x/alt.csv");
    EXPECT_EQ(wxGetCwd(), cwd);
}

// A file that exists but cannot be read must not cost the user the table in
// the grid, nor put its name on that table. Running as root, no permission
// keeps a file from being read; a read error (the process's own memory file,
// whose first page is not mapped) stands in for it.
TEST_F(ReaderTest, UnreadableFileChangesNothing)
{
    table()->setValue(0, 0, "keep");
    xqCoFi->fileName = "alt.csv";
    xqCoFi->fullPath = "/x/alt.csv";
    wxFileName file("/proc/self/mem");
    LogCapture log;
    EXPECT_EQ(xqCoFi->readGrFile(file), "");
    EXPECT_EQ(table()->value(0, 0), "keep");
    EXPECT_EQ(xqCoFi->fileName, "alt.csv");
    EXPECT_EQ(xqCoFi->fullPath, "/x/alt.csv");
    EXPECT_EQ(wxGetCwd(), cwd);
    ASSERT_EQ(log.errors.size(), 1u);
    EXPECT_EQ(log.errors[0], L"Die Datei \"/proc/self/mem\" kann nicht gelesen werden.");
}

TEST_F(ReaderTest, AFileOfOnlyAByteOrderMarkIsEmptyNotUnreadable)
{
    for (const std::string& mark : {std::string("\xEF\xBB\xBF"), std::string("\xFF\xFE"),
                                    std::string("\xFF\xFE\0\0", 4)}) {
        table()->setValue(0, 0, "old");
        EXPECT_EQ(load(mark), "t.csv");
        EXPECT_EQ(table()->value(0, 0), "");
    }
}

TEST_F(ReaderTest, GridGrowsToTheFileAndNeverShrinks)
{
    table()->setValue(50, 0, "old");
    load(lines(10));
    EXPECT_EQ(table()->rows(), 100);
    EXPECT_EQ(table()->value(9, 0), "x");
    EXPECT_EQ(table()->value(50, 0), "");

    load(lines(150));
    EXPECT_EQ(table()->rows(), 150);
    EXPECT_EQ(table()->value(149, 0), "x");

    load(lines(10, "a;b"));
    EXPECT_EQ(table()->rows(), 150);
    EXPECT_EQ(table()->cols(), 26);
    EXPECT_EQ(table()->value(10, 0), "");
    EXPECT_EQ(table()->value(149, 0), "");

    // One spare column right of the longest line's last field; an ending
    // separator counts one more field.
    load("a\r\n" + std::string(29, ';') + "z\r\n" + std::string(30, ';') + "\r\nb");
    EXPECT_EQ(table()->cols(), 32);
    EXPECT_EQ(table()->value(1, 29), "z");
    EXPECT_EQ(table()->value(3, 0), "b");
    load("a");
    EXPECT_EQ(table()->cols(), 32);
}

TEST_F(ReaderTest, ALineEndAfterTheLastLineAddsNoRow)
{
    auto repeat = [](const std::string& unit) {
        std::string bytes;
        for (int i = 0; i < 150; ++i)
            bytes += unit;
        return bytes;
    };
    for (const std::string& bytes : {lines(149) + "x", repeat("x\r\n"), repeat("x\n"), repeat("x\r"),
                                     repeat("\n")}) {
        fresh();
        load(bytes);
        EXPECT_EQ(table()->rows(), 150);
    }
}

// Lines and fields beyond what 16 bits can count are read whole.
TEST_F(ReaderTest, ReadsMoreThan32767LinesAndFields)
{
    load(lines(32800 - 1) + "last");
    EXPECT_EQ(table()->rows(), 32800);
    EXPECT_EQ(table()->value(32799, 0), "last");

    // One row is enough to show the columns; the grid keeps 150 rows else.
    fresh();
    table()->deleteRows(1, table()->rows() - 1);
    load(std::string(32800, ';') + "z");
    EXPECT_EQ(table()->cols(), 32802);
    EXPECT_EQ(table()->value(0, 32800), "z");
}

// A scan with limits stops in the piece where its records or a record's
// fields pass them, one thread or two; a text that ends first, or within
// the limits, is measured whole.
TEST(ScanLimits, StopWherePassed)
{
    Setting<size_t> piece(xqScanPiece, 64);
    Setting<size_t> split(xqScanSplitFrom, SIZE_MAX);
    std::string many;
    for (int i = 0; i < 5000; ++i)
        many += "a;b\r\n";
    // A few records, then one whose quoted field holds many line breaks.
    std::string quoted;
    for (int i = 0; i < 50; ++i)
        quoted += "x\n";
    quoted += "\"";
    for (int i = 0; i < 5000; ++i)
        quoted += "a\n";
    quoted += "\";b\r\n";
    const struct
    {
        const char* what;
        std::string text;
        xqScanLimits limits;
        bool past;
        size_t lines;
    } cases[] = {
        {"records past", many, {100, 10}, true, 0},
        {"records within", many, {5000, 10}, false, 5000},
        {"records within, far more line breaks", quoted, {100, 10}, false, 51},
        {"fields past", many + std::string(20, ';') + "\r\n" + many, {20000, 10}, true, 0},
        {"fields within", many, {20000, 2}, false, 5000},
    };
    for (const size_t splitFrom : {SIZE_MAX, size_t(2)}) {
        split = splitFrom;
        for (const auto& k : cases) {
            SCOPED_TRACE(std::string(k.what) + (splitFrom == 2 ? ", two halves" : ", one thread"));
            auto kept = std::make_shared<std::string>(k.text);
            xqFileBytes raw;
            raw.data = kept->data();
            raw.size = kept->size();
            raw.keep = kept;
            xqLoadedText text;
            scanText(raw, ';', text, nullptr, k.limits);
            EXPECT_EQ(text.pastLimits, k.past);
            EXPECT_EQ(text.lineCount(), k.lines);
        }
    }
}

TEST_F(ReaderTest, MovesIntoTheFilesFolder)
{
    wxFileName::Mkdir(tmp.path("sub"));
    writeFile(tmp.path("sub/a.csv"), "a");
    wxSetWorkingDirectory(tmp.dir());
    wxFileName relative("sub/a.csv");
    EXPECT_EQ(xqCoFi->readGrFile(relative), "a.csv");
    EXPECT_EQ(table()->value(0, 0), "a");
    // Made absolute: "sub/a.csv" would name sub/sub/a.csv from in there.
    EXPECT_EQ(xqCoFi->fullPath, tmp.path("sub/a.csv"));
    EXPECT_EQ(folderOf(wxGetCwd()), folderOf(tmp.path("sub")));
}
}  // namespace
