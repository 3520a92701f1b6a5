// Writing the table to a delimited file, without a window: the exact
// bytes, the .bak copy of the file it replaces, failed writes that must
// leave the old file alone, and reading back what was written.
#include "linetext.h"
#include "logcapture.h"
#include "setting.h"
#include "tablefile.h"

#include "document/format/xqCsvFormat.h"
#include "document/format/xqCsvScan.h"

#include <wx/dir.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

namespace
{
struct Cell
{
    int row;
    int col;
    const char* text;  // UTF-8
};

TEST(BuildLine, JoinsUpToTheLastNonEmptyCellAndQuotesCellsWithSeparatorQuoteOrLineBreak)
{
    const struct
    {
        std::vector<std::string> cells;
        char sep;
        const char* line;
    } cases[] = {
        {{}, ';', "\r\n"},
        {{"", ""}, ';', "\r\n"},
        {{"a", "", "b", "", ""}, ';', "a;;b\r\n"},
        {{"", "b"}, ';', ";b\r\n"},
        {{"x;y", "z"}, ';', "\"x;y\";z\r\n"},
        {{"x;y", "z"}, ',', "x;y,z\r\n"},
        {{"a\"b", "\"c\""}, ';', "\"a\"\"b\";\"\"\"c\"\"\"\r\n"},
        {{"a\tb", "c"}, '\t', "\"a\tb\"\tc\r\n"},
        {{"x\ny", "1\r2", "a\r\n"}, ';', "\"x\ny\";\"1\r2\";\"a\r\n\"\r\n"},
        {{" a ", "\""}, ',', " a ,\"\"\"\"\r\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(buildLine(c.cells, c.sep), c.line);
}

std::string emptyLines(int count)
{
    std::string bytes;
    for (int i = 0; i < count; ++i)
        bytes += "\r\n";
    return bytes;
}

using WriterTest = TableFileTest;

class WriterBytes : public WriterTest
{
protected:
    // Fills the cells, saves with the separator and returns the file's bytes.
    std::string save(const std::vector<Cell>& cells, char sep, const wxString& name = "t.csv")
    {
        for (int r = 0; r < table()->rows(); ++r)
            for (int c = 0; c < table()->cols(); ++c)
                table()->setValue(r, c, "");
        for (const Cell& cell : cells)
            table()->setValue(cell.row, cell.col, wxString::FromUTF8(cell.text));
        xqCoFi->separator = sep;
        wxFileName file(tmp.path(name));
        EXPECT_EQ(xqCoFi->saveGrFile(file), name);
        return readFile(tmp.path(name));
    }
};

TEST_F(WriterBytes, WritesTheOccupiedPartAsUtf8LinesEndedByCrLf)
{
    const struct
    {
        std::vector<Cell> cells;
        char sep;
        std::string bytes;
    } cases[] = {
        {{{0, 0, "a"}}, ';', "a\r\n"},
        {{{0, 0, "a"}, {2, 1, "b"}}, ';', "a\r\n\r\n;b\r\n"},
        {{{0, 0, "a"}, {0, 3, "d"}}, ';', "a;;;d\r\n"},
        {{{0, 0, "a"}, {0, 1, "b"}, {1, 0, "c"}}, ';', "a;b\r\nc\r\n"},
        {{{0, 0, "x;y"}}, ';', "\"x;y\"\r\n"},
        {{{0, 0, "x;y"}}, ',', "x;y\r\n"},
        {{{0, 0, "1,5"}}, ',', "\"1,5\"\r\n"},
        {{{0, 0, "1,5"}}, ';', "1,5\r\n"},
        {{{0, 0, "say \"hi\""}}, ';', "\"say \"\"hi\"\"\"\r\n"},
        {{{1, 2, "  "}}, ';', "\r\n;;  \r\n"},                // blanks count
        {{{0, 0, "\xC3\xA4"}}, ';', "\xC3\xA4\r\n"},           // no byte-order mark
        {{{0, 0, "x\ny"}}, ';', "\"x\ny\"\r\n"},               // line break quoted
        {{{0, 0, "a"}, {0, 1, "b\tc"}}, '\t', "a\t\"b\tc\"\r\n"},
        {{{99, 25, "z"}}, ';', emptyLines(99) + std::string(25, ';') + "z\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        EXPECT_EQ(save(c.cells, c.sep), c.bytes);
    }
}

// A table without any text is written as an empty file; the old content
// goes to the .bak as always.
TEST_F(WriterTest, EmptyGridWritesAnEmptyFile)
{
    writeFile(tmp.path("t.csv"), "alt");
    table()->setValue(5, 5, "x");
    table()->setValue(5, 5, "");
    for (const char* name : {"t.csv", "neu.csv"}) {
        wxFileName file(tmp.path(name));
        EXPECT_EQ(xqCoFi->saveGrFile(file), name);
        EXPECT_TRUE(wxFileExists(tmp.path(name)));
        EXPECT_EQ(readFile(tmp.path(name)), "");
    }
    EXPECT_EQ(readFile(tmp.path("t.csv.bak")), "alt");
    EXPECT_FALSE(wxFileExists(tmp.path("neu.csv.bak")));
}

TEST_F(WriterTest, BakHoldsTheReplacedFileAndIsReplacedEachTime)
{
    writeFile(tmp.path("t.csv"), "alt\r\n");
    writeFile(tmp.path("t.csv.bak"), "uralt");
    wxFileName file(tmp.path("t.csv"));
    table()->setValue(0, 0, "eins");
    EXPECT_EQ(xqCoFi->saveGrFile(file), "t.csv");
    EXPECT_EQ(readFile(tmp.path("t.csv")), "eins\r\n");
    EXPECT_EQ(readFile(tmp.path("t.csv.bak")), "alt\r\n");

    table()->setValue(0, 0, "zwei");
    EXPECT_EQ(xqCoFi->saveGrFile(file), "t.csv");
    EXPECT_EQ(readFile(tmp.path("t.csv")), "zwei\r\n");
    EXPECT_EQ(readFile(tmp.path("t.csv.bak")), "eins\r\n");

    wxFileName fresh(tmp.path("neu.csv"));
    EXPECT_EQ(xqCoFi->saveGrFile(fresh), "neu.csv");
    EXPECT_FALSE(wxFileExists(tmp.path("neu.csv.bak")));
}

TEST_F(WriterTest, RecordsTheNameKeepsTheFolderAndThePermissions)
{
    const wxString path = writeFile(tmp.path("t.csv"), "alt");
    chmod(path.fn_str(), 0640);
    xqCoFi->fileName = "alt.csv";
    table()->setValue(0, 0, "a");
    wxFileName file(path);
    EXPECT_EQ(xqCoFi->saveGrFile(file), "t.csv");
    EXPECT_EQ(xqCoFi->fileName, "t.csv");
    EXPECT_EQ(xqCoFi->fullPath, path);
    EXPECT_EQ(wxGetCwd(), cwd);
    struct stat st;
    ASSERT_EQ(stat(path.fn_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // Nothing but the file and its copy is left in the folder.
    wxArrayString names;
    wxDir::GetAllFiles(tmp.dir(), &names);
    EXPECT_EQ(names.size(), 2u);
}

// Running as root, no permission stops a write; a folder that is gone and a
// file size limit (the process's own, as a full disk would) do.
TEST_F(WriterTest, FailedWriteKeepsTheOldFileAndTheNames)
{
    table()->setValue(0, 0, wxString('x', 100000));
    xqCoFi->fileName = "alt.csv";
    xqCoFi->fullPath = "/x/alt.csv";

    // The user reads one message: which file was not saved, and why.
    const auto expectTold = [](const LogCapture& log, const wxString& path, const wxString& why) {
        ASSERT_EQ(log.errors.size(), 1u);
        EXPECT_TRUE(log.errors[0].StartsWith("\"" + path + "\" wurde nicht gespeichert: " + why)) << log.errors[0];
    };

    wxFileName gone(tmp.path("weg/t.csv"));
    {
        LogCapture log;
        EXPECT_EQ(xqCoFi->saveGrFile(gone), "");
        expectTold(log, gone.GetFullPath(), "im Ordner der Datei kann keine neue Datei angelegt werden");
    }
    EXPECT_FALSE(wxDirExists(tmp.path("weg")));

    const wxString path = writeFile(tmp.path("t.csv"), "alt");
    rlimit old;
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    small.rlim_cur = 4096;
    void (*oldHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &small);
    wxFileName file(path);
    LogCapture log;
    const wxString result = xqCoFi->saveGrFile(file);
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(result, "");
    expectTold(log, path, "der neue Inhalt kann nicht geschrieben werden");
    EXPECT_EQ(readFile(path), "alt");
    EXPECT_EQ(readFile(path + ".bak"), "alt");  // made first, as always
    EXPECT_EQ(xqCoFi->fileName, "alt.csv");
    EXPECT_EQ(xqCoFi->fullPath, "/x/alt.csv");
    wxArrayString names;
    wxDir::GetAllFiles(tmp.dir(), &names);
    EXPECT_EQ(names.size(), 2u);  // no half-written temporary file either
}

TEST_F(WriterTest, WritesGridsBeyond32767RowsAndColumns)
{
    table()->appendRows(32800 - table()->rows());
    table()->setValue(32799, 0, "z");
    wxFileName file(tmp.path("t.csv"));
    EXPECT_EQ(xqCoFi->saveGrFile(file), "t.csv");
    EXPECT_EQ(readFile(file.GetFullPath()), emptyLines(32799) + "z\r\n");

    fresh();
    table()->deleteRows(1, table()->rows() - 1);
    table()->appendCols(32800 - table()->cols());
    table()->setValue(0, 32799, "z");
    EXPECT_EQ(xqCoFi->saveGrFile(file), "t.csv");
    EXPECT_EQ(readFile(file.GetFullPath()), std::string(32799, ';') + "z\r\n");
}

TEST_F(WriterTest, WhatIsWrittenReadsBackTheSame)
{
    const std::vector<Cell> cells = {
        {0, 0, "a"},          {0, 1, "x;y"},  {0, 3, "say \"hi\""}, {0, 4, "\"ab\""},
        {2, 0, "\xC3\xA4\xE2\x82\xAC"}, {2, 1, " b "}, {2, 2, "\"\""}, {2, 3, "1,5"},
        {3, 5, "\"q"},
    };
    for (char sep : {';', ','}) {
        SCOPED_TRACE(sep);
        fresh();
        xqCoFi->separator = sep;
        for (const Cell& cell : cells)
            table()->setValue(cell.row, cell.col, wxString::FromUTF8(cell.text));
        wxFileName file(tmp.path("t.csv"));
        ASSERT_EQ(xqCoFi->saveGrFile(file), "t.csv");
        fresh();
        xqCoFi->separator = sep;
        ASSERT_EQ(xqCoFi->readGrFile(file), "t.csv");
        for (int r = 0; r < 6; ++r) {
            for (int c = 0; c < 7; ++c) {
                std::string expected;
                for (const Cell& cell : cells)
                    if (cell.row == r && cell.col == c)
                        expected = cell.text;
                EXPECT_EQ(table()->value(r, c).utf8_string(), expected) << r << "," << c;
            }
        }
    }
}

// Cells that the former rules could not carry back, each through a file:
// quotes, the separator and line breaks in every combination.
TEST_F(WriterTest, CellsWithQuotesSeparatorsAndLineBreaksComeBackAsTheyWere)
{
    const std::vector<std::vector<std::string>> rows = {
        {"\"ab\"", "z", "Monitor 24\"; gebraucht", "\"; am Anfang"},
        {"x\";y", "\"", "\"\"", "a\"b"},
        {"x\ny", "z", "a\r\nb", "c\rd"},
        {"\"x\ny\"", "", ";", "\n"},
        {"z", "\"ab\""},
    };
    for (char sep : {';', ','}) {
        SCOPED_TRACE(sep);
        fresh();
        xqCoFi->separator = sep;
        for (size_t r = 0; r < rows.size(); ++r)
            for (size_t c = 0; c < rows[r].size(); ++c)
                table()->setValue(static_cast<int>(r), static_cast<int>(c), wxString::FromUTF8(rows[r][c]));
        wxFileName file(tmp.path("t.csv"));
        ASSERT_EQ(xqCoFi->saveGrFile(file), "t.csv");
        fresh();
        xqCoFi->separator = sep;
        ASSERT_EQ(xqCoFi->readGrFile(file), "t.csv");
        for (size_t r = 0; r < rows.size() + 1; ++r) {
            std::vector<std::string> expected = r < rows.size() ? rows[r] : std::vector<std::string>();
            expected.resize(5);
            EXPECT_EQ(rowTexts(static_cast<int>(r), 5), expected) << "row " << r;
        }
    }
    EXPECT_EQ(readFile(tmp.path("t.csv")).substr(0, 44), "\"\"\"ab\"\"\",z,\"Monitor 24\"\"; gebraucht\",\"\"\"; am");
}

// Files as other programs export them, each opened, one cell of another
// record edited, and saved: every record that was not edited comes back
// byte for byte (with the line end most records have), and in the edited
// one every other field keeps its bytes and the record its fields; an
// edited field that stood in quotes keeps them.
TEST_F(WriterTest, ExportsOfOtherProgramsComeBackAsTheyWentInButTheEdit)
{
    const struct
    {
        const char* what;
        char sep;
        std::vector<std::string> records;  // each with its line end
        int row;                           // the edited cell
        int col;
        const char* edit;    // its new text
        std::string edited;  // that record as saved
        std::string end;     // the line end of every other record as saved
    } cases[] = {
        {"quote-all, doubled quotes, CR LF", ',',
         {"\"Name\",\"Notiz\",\"Betrag\"\r\n", "\"A\",\"Er sagte \"\"Hallo\"\"\",\"1.5\"\r\n",
          "\"B\",\"x\",\"2\"\r\n"},
         2, 1, "neu", "\"B\",\"neu\",\"2\"\r\n", "\r\n"},
        {"Alt+Enter in a quoted field, trailing separators", ';',
         {"Name;Notiz;Betrag;\r\n", "A;\"Er sagte \"\"Hallo\"\"\";1,5;\r\n", "B;\"Zeile eins\r\nZeile zwei\";2;\r\n",
          "C;x;3;\r\n"},
         3, 1, "a;b", "C;\"a;b\";3;\r\n", "\r\n"},
        {"blanks around fields, a stray quote", ';',
         {" a ; \"b\" ;c\r\n", "Monitor 24\" gebraucht;17\" Zoll\r\n", "x;y\r\n"},
         2, 0, "q\"", "\"q\"\"\";y\r\n", "\r\n"},
        {"an unclosed quote at a field's start, LF line ends", ';',
         {"\"offen;a\n", "b;c\n", "d;\"e\n"},
         1, 1, "", "b;\n", "\n"},
        {"CR line ends, an empty line, a separator line", '\t',
         {"a\t\"b\tc\"\r", "\r", "\t\t\r", "d\te"},
         3, 2, "neu", "d\te\tneu\r", "\r"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        xqCoFi->separator = c.sep;
        std::string bytes;
        for (const std::string& record : c.records)
            bytes += record;
        ASSERT_EQ(load(bytes), "t.csv");
        table()->setValue(c.row, c.col, wxString::FromUTF8(c.edit));
        EXPECT_EQ(save(), "t.csv");
        std::string expected;
        for (size_t r = 0; r < c.records.size(); ++r) {
            std::string record = c.records[r];
            while (!record.empty() && (record.back() == '\n' || record.back() == '\r'))
                record.pop_back();
            expected += static_cast<int>(r) == c.row ? c.edited : record + c.end;
        }
        EXPECT_EQ(readFile(tmp.path("t.csv")), expected);
    }
}

// A save of an unchanged file writes its records as they stand but each
// line end as most of its records end: LF and CR alone among CR LF, as a
// few or in most records, and the last record without one, read by one
// thread or two.
TEST_F(WriterTest, EveryLineEndIsSavedAsMostOfTheFileEnd)
{
    std::string mixed;
    for (int r = 0; r < 300; ++r)
        mixed += "a;\"b\r\nc\";" + std::to_string(r) + (r % 97 == 5 ? "\n" : r % 89 == 7 ? "\r" : "\r\n");
    std::string lfOnly;
    for (int r = 0; r < 6000; ++r)
        lfOnly += std::to_string(r) + ";x\n";
    std::string crMost;
    for (int r = 0; r < 50; ++r)
        crMost += std::to_string(r) + (r % 10 == 3 ? ";y\r\n" : ";y\r");
    const std::string texts[] = {mixed + "end", mixed, lfOnly + mixed, mixed + lfOnly + "z", crMost};
    const size_t wholeFrom = xqScanSplitFrom;
    Setting<size_t> splitFrom(xqScanSplitFrom, wholeFrom);
    for (const std::string& text : texts) {
        // The line ends outside quotes, counted.
        size_t crlf = 0, lf = 0, cr = 0;
        bool quoted = false;
        for (size_t i = 0; i < text.size(); ++i) {
            quoted ^= text[i] == '"';
            if (quoted)
                continue;
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++crlf, ++i;
            else if (text[i] == '\n')
                ++lf;
            else if (text[i] == '\r')
                ++cr;
        }
        const std::string end = lf > crlf && lf >= cr ? "\n" : cr > crlf && cr > lf ? "\r" : "\r\n";
        std::string expected;
        quoted = false;
        for (size_t i = 0; i < text.size(); ++i) {
            quoted ^= text[i] == '"';
            if (!quoted && text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                continue;  // its LF writes the line end
            expected += !quoted && (text[i] == '\r' || text[i] == '\n') ? end : std::string(1, text[i]);
        }
        if (expected.size() < end.size() || expected.compare(expected.size() - end.size(), end.size(), end) != 0)
            expected += end;
        for (const size_t from : {wholeFrom, size_t(2)}) {
            splitFrom = from;
            SCOPED_TRACE(std::to_string(text.size()) + " bytes" + (from == 2 ? ", in two halves" : ""));
            ASSERT_EQ(load(text), "t.csv");
            EXPECT_EQ(save(), "t.csv");
            expectSameBytes(readFile(tmp.path("t.csv")), expected);
        }
    }
}

// A last record that holds only separators or quotes is the file's, not an
// empty line: rows put in above it move it down, and it is still saved.
TEST_F(WriterTest, ARecordOfSeparatorsAtTheEndStaysAfterRowsGoInAbove)
{
    ASSERT_EQ(load("a;b\r\n;;\r\n\"\"\r\n"), "t.csv");
    table()->insertRows(0, 2);
    EXPECT_EQ(save(), "t.csv");
    EXPECT_EQ(readFile(tmp.path("t.csv")), "\r\n\r\na;b\r\n;;\r\n\"\"\r\n");
}
}  // namespace
