// Files nobody would write on purpose, opened the way Open opens them: each
// either loads as the format says, or is refused with a message naming it and
// leaves the table, the record, the title and the working folder exactly as
// they were. None may crash or hang.
#include "filedialog.h"
#include "filetest.h"
#include "logcapture.h"

#include <wx/filedlg.h>
#include <wx/filefn.h>
#include <wx/testing.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace
{
// Loads means setFile returns true, nothing is logged as an error and the entry's check passes.
// Untouched means it returns false, logs exactly one error with the path in it, and a Snapshot
// taken afterwards equals the one from before.
enum class Outcome { Loads, Untouched };

// Neither function pointer can carry state, so make and check share only constants. The test calls
// check without a null test, so an entry with Outcome::Loads must have one; an Untouched entry may
// leave it out because the test returns earlier.
struct BadFile
{
    const char* name;
    // Makes the thing to open in the folder and returns its path.
    wxString (*make)(const wxString& dir);
    Outcome outcome;
    // For a file that loads: checks the grid it filled.
    void (*check)(wxGrid& grid) = nullptr;
};

// GoogleTest prints a parameter through this operator; without it the struct would show up in the
// output as raw bytes.
std::ostream& operator<<(std::ostream& out, const BadFile& file)
{
    return out << file.name;
}

// The length comes from the std::string, so NUL bytes reach the file only if the caller built the
// string with an explicit count. The name t.csv is fixed because the test expects it in the title.
wxString bytesFile(const wxString& dir, const std::string& bytes)
{
    return writeFile(dir + "/t.csv", bytes);
}

// The ASSERT leaves only this function, at the first cell with text, so a wrongly filled large
// grid gives one failure instead of thousands.
void expectAllEmpty(wxGrid& grid)
{
    for (int r = 0; r < grid.GetNumberRows(); ++r)
        for (int c = 0; c < grid.GetNumberCols(); ++c)
            ASSERT_EQ(grid.GetCellValue(r, c), "") << r << "," << c;
}

const std::string twentyMegabytes(20 * 1024 * 1024, 'x');

const BadFile badFiles[] = {
    {"ZeroBytes", [](const wxString& dir) { return bytesFile(dir, ""); }, Outcome::Loads, expectAllEmpty},
    {"NulInsideALine",
     [](const wxString& dir) { return bytesFile(dir, std::string("a\0b;c\r\nd", 8)); }, Outcome::Loads,
     [](wxGrid& grid) {
         // The count of 3 is needed here too: without it the expected text would end at the NUL
         // and be just "a".
         EXPECT_EQ(grid.GetCellValue(0, 0), wxString(L"a\0b", 3));
         EXPECT_EQ(grid.GetCellValue(0, 1), "c");
         EXPECT_EQ(grid.GetCellValue(1, 0), "d");
     }},
    {"InvalidUtf8ReadsByteByByte",
     [](const wxString& dir) { return bytesFile(dir, "\xC3(;\xFF\xFE\r\n\xE4"); }, Outcome::Loads,
     [](wxGrid& grid) {
         // C3 opens a two-byte UTF-8 character, but "(" cannot continue it, so each byte stands
         // for the code point of the same value: C3 becomes U+00C3. FF FE is no byte-order mark
         // here, since it is not at the start of the file.
         EXPECT_EQ(grid.GetCellValue(0, 0), wxString(L"\u00C3("));
         EXPECT_EQ(grid.GetCellValue(0, 1), wxString(L"\u00FF\u00FE"));
         EXPECT_EQ(grid.GetCellValue(1, 0), wxString(L"\u00E4"));
     }},
    {"Utf16WithAnOddNumberOfBytes",
     [](const wxString& dir) { return bytesFile(dir, std::string("\xFF\xFE" "a\0;\0b\0" "c", 9)); },
     Outcome::Loads,
     [](wxGrid& grid) {
         // After the mark come seven bytes: the units a, ; and b, then a single "c" with no second
         // half. That last byte is read on its own and joins the open field, giving "bc".
         EXPECT_EQ(grid.GetCellValue(0, 0), "a");
         EXPECT_EQ(grid.GetCellValue(0, 1), "bc");
     }},
    {"Utf32ByteOrderMarkAlone",
     [](const wxString& dir) { return bytesFile(dir, std::string("\xFF\xFE\0\0", 4)); }, Outcome::Loads,
     expectAllEmpty},
    {"Utf32BigEndianByteOrderMarkAlone",
     [](const wxString& dir) { return bytesFile(dir, std::string("\0\0\xFE\xFF", 4)); }, Outcome::Loads,
     expectAllEmpty},
    {"OneLineOf20Megabytes", [](const wxString& dir) { return bytesFile(dir, twentyMegabytes); },
     Outcome::Loads,
     [](wxGrid& grid) {
         EXPECT_EQ(grid.GetCellValue(0, 0).length(), twentyMegabytes.size());
         EXPECT_EQ(grid.GetCellValue(0, 1), "");
         EXPECT_EQ(grid.GetCellValue(1, 0), "");
     }},
    {"HundredThousandFieldsInOneLine",
     [](const wxString& dir) {
         std::string line = "f0";
         for (int i = 1; i < 100000; ++i)
             line += ";f" + std::to_string(i);
         return bytesFile(dir, line);
     },
     Outcome::Loads,
     [](wxGrid& grid) {
         // The fields f0 to f99999 fill 100,000 columns, and at least one empty column must follow
         // them. The ASSERT keeps the lookups below inside the grid.
         ASSERT_GE(grid.GetNumberCols(), 100001);
         EXPECT_EQ(grid.GetCellValue(0, 0), "f0");
         EXPECT_EQ(grid.GetCellValue(0, 54321), "f54321");
         EXPECT_EQ(grid.GetCellValue(0, 99999), "f99999");
         EXPECT_EQ(grid.GetCellValue(0, 100000), "");
     }},
    {"OnlySeparators", [](const wxString& dir) { return bytesFile(dir, std::string(40, ';') + "\r\n;"); },
     Outcome::Loads,
     [](wxGrid& grid) {
         // Forty separators make 41 fields, and one empty column after them makes 42.
         EXPECT_GE(grid.GetNumberCols(), 42);
         expectAllEmpty(grid);
     }},
    {"OnlyQuotes", [](const wxString& dir) { return bytesFile(dir, "\"\"\"\"\"\"\"\r\n\"\r\n\"\""); },
     Outcome::Loads,
     [](wxGrid& grid) {
         // Three doubled quotes, a line break, and the closing quote at
         // the start of the next line; then an empty quoted field.
         EXPECT_EQ(grid.GetCellValue(0, 0), "\"\"\"\r\n");
         EXPECT_EQ(grid.GetCellValue(1, 0), "");
         EXPECT_EQ(grid.GetCellValue(2, 0), "");
     }},
    {"QuotesAndSeparatorsOnly", [](const wxString& dir) { return bytesFile(dir, "\"\";\";\"\"\";;\""); },
     Outcome::Loads,
     [](wxGrid& grid) {
         // The second field is quoted, so its first semicolon is text; the doubled quote after it
         // gives one quote and the next one closes the field. That leaves an empty third field and
         // a lone quote as the fourth, which is kept as text.
         EXPECT_EQ(grid.GetCellValue(0, 0), "");
         EXPECT_EQ(grid.GetCellValue(0, 1), ";\"");  // a doubled quote is one
         EXPECT_EQ(grid.GetCellValue(0, 2), "");
         EXPECT_EQ(grid.GetCellValue(0, 3), "\"");  // never closed
     }},
    {"ADirectory",
     [](const wxString& dir) {
         wxMkdir(dir + "/t.csv");
         return dir + "/t.csv";
     },
     Outcome::Untouched},
    {"AFifo",
     [](const wxString& dir) {
         // A pipe without a writer blocks a plain open for reading, which is the wait that
         // PipeRescue watches for.
         mkfifo((dir + "/t.csv").fn_str(), 0600);
         return dir + "/t.csv";
     },
     Outcome::Untouched},
    {"ACharacterDevice", [](const wxString&) { return wxString("/dev/null"); }, Outcome::Untouched},
    {"ALinkToAFifo",
     [](const wxString& dir) {
         mkfifo((dir + "/pipe").fn_str(), 0600);
         // ADD_FAILURE and not an ASSERT, because a fatal assertion cannot be used in a function
         // that returns a value.
         if (symlink((dir + "/pipe").fn_str(), (dir + "/t.csv").fn_str()) != 0)
             ADD_FAILURE() << "no link made";
         return dir + "/t.csv";
     },
     Outcome::Untouched},
    {"VanishesBetweenTheCheckAndTheRead",
     [](const wxString& dir) {
         // The hook stays set after this function returns and acts during the load; TearDown takes
         // it out again, or it would delete the files of later tests.
         xqFileSeams.beforeRead = [](const wxString& path) { wxRemoveFile(path); };
         return bytesFile(dir, "neu;da");
     },
     Outcome::Untouched},
};

// If the reader ever waits for a writer on a pipe, this plays the writer
// after a while so that the test fails instead of hanging.
class PipeRescue
{
public:
    explicit PipeRescue(const wxString& path)
        : path(path), thread([this] { run(); })
    {
    }
    ~PipeRescue()
    {
        {
            // The flag is set under the mutex so that it cannot change between the thread's look
            // at it and its wait; the wake-up would then be lost and the join would last until the
            // timeout.
            std::lock_guard<std::mutex> lock(mutex);
            done = true;
        }
        wake.notify_one();
        thread.join();
    }
    bool rescued() const { return wasNeeded; }

private:
    void run()
    {
        std::unique_lock<std::mutex> lock(mutex);
        while (!done) {
            struct stat st;
            // Only a full 30 seconds without a wake-up counts as a hang. done is looked at again
            // because it may have been set while the lock was being taken back. stat follows
            // links, so a link to a pipe counts as a pipe.
            if (wake.wait_for(lock, std::chrono::seconds(30)) == std::cv_status::timeout && !done &&
                stat(path.fn_str(), &st) == 0 && S_ISFIFO(st.st_mode)) {
                // With O_NONBLOCK, opening a pipe for writing fails when nobody has it open for
                // reading, so a valid descriptor proves that a reader was there. Opening releases
                // a reader blocked in open, and closing gives it end of file.
                const int fd = open(path.fn_str(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0) {
                    wasNeeded = true;
                    close(fd);
                }
            }
        }
    }

    wxString path;
    std::mutex mutex;
    std::condition_variable wake;
    bool done = false;
    std::atomic<bool> wasNeeded{false};
    // Must stay the last member: members are initialised in the order of declaration, and the
    // thread uses the path, the mutex, the condition and the flag as soon as it starts.
    std::thread thread;
};

// All that a failed load must leave as it was.
struct Snapshot
{
    // snapshot() fills these fields by position, so a change of their order has to be made there
    // as well.
    int rows;
    int cols;
    std::vector<wxString> cells;
    wxString title;
    bool changed;
    wxString titleName;
    wxString fileName;
    wxString fullPath;
    wxString cwd;

    bool operator==(const Snapshot& o) const
    {
        return rows == o.rows && cols == o.cols && cells == o.cells && title == o.title &&
               changed == o.changed && titleName == o.titleName && fileName == o.fileName &&
               fullPath == o.fullPath && folderOf(cwd) == folderOf(o.cwd);
    }
};

class BadFileTest : public DocumentTest, public ::testing::WithParamInterface<BadFile>
{
protected:
    void SetUp() override
    {
        DocumentTest::SetUp();
        // A loaded table with an unsaved edit, in another folder than the
        // file that comes next.
        ASSERT_TRUE(frame->setFile(writeFile(tmp.path("alt.csv"), "keep;x\r\n;mine\r\n")));
        // Cell (2, 2) lies outside the two rows and columns of alt.csv, and no bad file puts text
        // there, so finding it empty after a load shows that the old table was replaced.
        editCell(2, 2, "edit");
        wxMkdir(tmp.path("bad"));
    }

    void TearDown() override
    {
        xqFileSeams = xqFileHooks();
        DocumentTest::TearDown();
    }

    Snapshot snapshot() const
    {
        Snapshot s{grid()->GetNumberRows(), grid()->GetNumberCols(), {}, frame->GetTitle(), frame->isChanged(),
                   frame->getTitleName(), xqCoFi->fileName, xqCoFi->fullPath, wxGetCwd()};
        // Cells are listed row by row; rows and cols are compared too, so the same texts in
        // another shape do not count as equal.
        for (int r = 0; r < s.rows; ++r)
            for (int c = 0; c < s.cols; ++c)
                s.cells.push_back(grid()->GetCellValue(r, c));
        return s;
    }
};

TEST_P(BadFileTest, LoadsAsTheFormatSaysOrChangesNothing)
{
    const BadFile& bad = GetParam();
    const wxString path = bad.make(tmp.path("bad"));
    // Taken after make, so that only the load itself can account for a difference. The title check
    // that follows confirms the starting state: alt.csv loaded, with an unsaved edit.
    const Snapshot before = snapshot();
    ASSERT_EQ(before.title, "tarnel [alt.csv]*");

    bool loaded = false;
    LogCapture log;
    {
        // The inner block ends the rescue thread before the results are judged; rescued() has to
        // be asked while the object still exists.
        PipeRescue rescue(path);
        loaded = frame->setFile(path);
        EXPECT_FALSE(rescue.rescued()) << "the reader waited on a pipe";
    }

    if (bad.outcome == Outcome::Untouched) {
        EXPECT_FALSE(loaded);
        EXPECT_TRUE(snapshot() == before);
        ASSERT_EQ(log.errors.size(), 1u);
        EXPECT_NE(log.errors[0].Find(path), wxNOT_FOUND) << log.errors[0];
        return;
    }
    EXPECT_TRUE(log.errors.empty());
    // Fatal, so that the checks below never judge the old table after a refused load.
    ASSERT_TRUE(loaded);
    EXPECT_EQ(frame->GetTitle(), "tarnel [t.csv]");
    EXPECT_FALSE(frame->isChanged());
    EXPECT_EQ(xqCoFi->fileName, "t.csv");
    EXPECT_EQ(xqCoFi->fullPath, path);
    EXPECT_EQ(folderOf(wxGetCwd()), folderOf(tmp.path("bad")));
    EXPECT_GE(grid()->GetNumberRows(), before.rows);
    EXPECT_GE(grid()->GetNumberCols(), before.cols);
    EXPECT_EQ(grid()->GetCellValue(2, 2), "");  // the old table is gone
    bad.check(*grid());
}

INSTANTIATE_TEST_SUITE_P(Files, BadFileTest, ::testing::ValuesIn(badFiles),
                         [](const ::testing::TestParamInfo<BadFile>& info) { return std::string(info.param.name); });

// Bytes that do not fit the encoding that their byte-order mark names: read
// as far as they go, the rest byte by byte, whether the file is named at
// start or chosen in Öffnen.
struct MarkedFile
{
    const char* name;
    std::string bytes;
    // Each row needs exactly two texts, since expectRows compares it with the first two cells of
    // the grid's row; a missing second field is written as "".
    std::vector<std::vector<std::string>> rows;  // UTF-8 cell texts
};

std::ostream& operator<<(std::ostream& out, const MarkedFile& file)
{
    return out << file.name;
}

// In Utf16BigEndianLoneSurrogate the unit D841 needs a low surrogate after it, but 0062 follows.
// Its bytes D8 and 41 are therefore read singly as U+00D8 and "A", and reading goes on in whole
// units with "b". In Utf32BeyondTheLastCode the bytes ABCD form 44434241, far above 10FFFF, so
// they become four letters, and the two bytes left at the end become "xy".
const MarkedFile markedFiles[] = {
    {"Utf8MarkThenLatin1", "\xEF\xBB\xBFName;Ort\r\nM\xFCller;K\xF6ln\r\n",
     {{"Name", "Ort"}, {"M\xC3\xBCller", "K\xC3\xB6ln"}}},
    {"Utf8MarkThenCutCharacter", "\xEF\xBB\xBF\xC3\xA4;\xC3\r\nx", {{"\xC3\xA4", "\xC3\x83"}, {"x", ""}}},
    {"Utf16OddLastByte", std::string("\xFF\xFE" "a\0;\0b\0" "c", 9), {{"a", "bc"}}},
    {"Utf16BigEndianLoneSurrogate", std::string("\xFE\xFF\0a\0;\xD8" "A\0b", 10), {{"a", "\xC3\x98" "Ab"}}},
    {"Utf16LowSurrogateFirst", std::string("\xFF\xFE\x41\xDC;\0\x3D\xD8\x00\xDE", 10), {{"A\xC3\x9C", "\xF0\x9F\x98\x80"}}},
    {"Utf32BeyondTheLastCode", std::string("\xFF\xFE\0\0a\0\0\0;\0\0\0ABCD\n\0\0\0xy", 22),
     {{"a", "ABCD"}, {"xy", ""}}},
};

class MarkedFileTest : public DocumentTest, public ::testing::WithParamInterface<MarkedFile>
{
protected:
    void expectRows(const MarkedFile& file)
    {
        EXPECT_EQ(frame->GetTitle(), "tarnel [t.csv]");
        for (size_t r = 0; r < file.rows.size(); ++r)
            EXPECT_EQ(rowTexts(static_cast<int>(r), 2), file.rows[r]) << "row " << r;
    }
};

TEST_P(MarkedFileTest, ReadsWhatFitsAndTheRestByteByByte)
{
    const MarkedFile& file = GetParam();
    const wxString path = writeFile(tmp.path("t.csv"), file.bytes);
    LogCapture log;
    {
        SCOPED_TRACE("named at start");
        restart(args({"tarnel", path}));
        expectRows(file);
    }
    SCOPED_TRACE("chosen in Öffnen");
    // Starting again without a file clears what the first pass loaded, so the rows checked next
    // can only come from the dialog's file.
    restart(args({"tarnel"}));
    wxTEST_DIALOG(command(ID_OPEN), PickFile(path));
    expectRows(file);
    EXPECT_TRUE(log.errors.empty());
}

INSTANTIATE_TEST_SUITE_P(Files, MarkedFileTest, ::testing::ValuesIn(markedFiles),
                         [](const ::testing::TestParamInfo<MarkedFile>& info) { return std::string(info.param.name); });

// What cannot be read at all is reported with the file's name, at start and
// through Öffnen, and the table stays as it was.
TEST_F(DocumentTest, WhatCannotBeReadIsReportedAndTheTableStays)
{
    wxMkdir(tmp.path("ordner"));
    mkfifo(tmp.path("pipe").fn_str(), 0600);
    // /proc/self/pagemap says its size is 0 and goes on for terabytes.
    for (const wxString& path :
         {wxString("/proc/self/mem"), wxString("/proc/self/pagemap"), tmp.path("ordner"), tmp.path("pipe")}) {
        SCOPED_TRACE(path.utf8_string());
        {
            // This capture ends with its block, so the error from the start is not counted again
            // among those of the dialog.
            LogCapture log;
            restart(args({"tarnel", path}));
            EXPECT_EQ(frame->GetTitle(), "tarnel");
            EXPECT_EQ(rowTexts(0, 2), (std::vector<std::string>{"", ""}));
            ASSERT_EQ(log.errors.size(), 1u);
            EXPECT_NE(log.errors[0].Find(path), wxNOT_FOUND) << log.errors[0];
        }

        // A good file is loaded before the second capture begins; its texts and title must survive
        // the refused one.
        restart(args({"tarnel", writeFile(tmp.path("alt.csv"), "alt;da")}));
        LogCapture log;
        wxTEST_DIALOG(command(ID_OPEN), PickFile(path));
        EXPECT_EQ(frame->GetTitle(), "tarnel [alt.csv]");
        EXPECT_EQ(rowTexts(0, 2), (std::vector<std::string>{"alt", "da"}));
        ASSERT_EQ(log.errors.size(), 1u);
        EXPECT_NE(log.errors[0].Find(path), wxNOT_FOUND) << log.errors[0];
    }
}
}  // namespace
