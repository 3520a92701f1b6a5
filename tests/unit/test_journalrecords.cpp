// The journal's records without a window: each kind reads back exactly as
// written, a torn or damaged one is dropped with what follows, the older
// form is read, and a command is checked against the table it lands on.
#include "journalbytes.h"

#include "document/journal/xqJournal.h"
#include "document/table/xqBlockText.h"
#include "document/table/xqTableModel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using Cmd = xqJournalCommand;

// The fields are mostly set to values unlike each other, so that two fields swapped in writing or
// reading show up. The path and the restore texts hold a letter beyond ASCII, an empty text and a
// line break, and the widths 2 and 1 add up to the three texts. No content sum is set here; the
// test of sums adds one itself.
xqJournalBase someBase()
{
    xqJournalBase base;
    base.path = L"/tmp/d\u00E4ten.csv";
    base.exists = true;
    base.size = 12345;
    base.modified = 1700000000123456789LL;
    base.volume = 7;
    base.id = 99;
    base.headSum = 1;
    base.tailSum = 2;
    base.separator = '\t';
    base.rows = 100;
    base.cols = 27;
    base.rowHeight = 17;
    base.fontHeight = 11;
    base.restore.row = 3;
    base.restore.col = 1;
    base.restore.widths = {2, 1};
    base.restore.texts = {L"", L"zwei\nZeilen", L"\u00E4"};
    return base;
}

// The text stands beside the command because xqJournalRecordOf takes it as its own argument; after
// reading, it is expected in the command's text.
struct Case
{
    Cmd command;
    const wchar_t* text;
};

// A paste's record of the fields that landed, as read from `clip` into a
// table of 1,000 by 1,000 cells.
Cmd pastedAt(int row, int col, const wchar_t* clip)
{
    // The block's fields come from the same reader as a real paste, so quotes and trailing TABs
    // are already resolved. The last entry of everyKind thus holds four lines: "a" and "b TAB c",
    // an empty field and one umlaut, no field at all, and "x".
    Cmd command(Cmd::pasted, row, col);
    command.block = std::make_shared<const xqPasteBlock>(readPasteBlock(clip, 1000, 1000));
    return command;
}

// The order counts: the record tests compare by index, and the torn record test cuts into the last
// entry, which is the one carrying a block.
const std::vector<Case> everyKind = {
    {Cmd(Cmd::edit, 3, 4), L"Gr\u00FC\u00DFe\n\"zwei\";Zeilen"},
    {Cmd(Cmd::edit, 0, 0), L""},
    {Cmd(Cmd::clear, 1, 2, 99999999, 25), L""},
    {Cmd(Cmd::paste, 5, 6), L"a\tb\r\nc\td\r\n"},
    {Cmd(Cmd::restore), L""},
    {Cmd(Cmd::insertRows, 7, 1000000), L""},
    {Cmd(Cmd::insertCols, 0, 3), L""},
    {Cmd(Cmd::deleteRows, 2, 5), L""},
    {Cmd(Cmd::deleteCols, 1, 1), L""},
    {Cmd(Cmd::appendRows, 100), L""},
    {Cmd(Cmd::appendCols, 10), L""},
    {Cmd(Cmd::separator, '|'), L""},
    {Cmd(Cmd::font, 18, 12), L""},
    {pastedAt(7, 2, L"a\t\"b\tc\"\r\n\t\u00E4\t\n\nx"), L""},
};

// Head and records follow each other without a gap, so the length of a journal of the first n
// cases is also the place where the next record starts.
std::string journalOf(const std::vector<Case>& cases)
{
    std::string bytes = xqJournalHeadOf(someBase());
    for (const Case& c : cases)
        bytes += bytesOf(xqJournalRecordOf(c.command, c.text));
    return bytes;
}

void expectSame(const Cmd& got, const Case& want, size_t index)
{
    EXPECT_EQ(got.kind, want.command.kind) << index;
    EXPECT_EQ(got.a, want.command.a) << index;
    EXPECT_EQ(got.b, want.command.b) << index;
    EXPECT_EQ(got.c, want.command.c) << index;
    EXPECT_EQ(got.d, want.command.d) << index;
    EXPECT_EQ(got.text, wxString(want.text)) << index;
    // This stops the helper before the block is used when just one side has one. It returns from
    // the helper alone; the calling test goes on with its next record.
    ASSERT_EQ(got.block != nullptr, want.command.block != nullptr) << index;
    if (got.block) {
        EXPECT_EQ(got.block->bytes, want.command.block->bytes) << index;
        EXPECT_EQ(got.block->fieldEnds, want.command.block->fieldEnds) << index;
        EXPECT_EQ(got.block->lineFirsts, want.command.block->lineFirsts) << index;
    }
}
}  // namespace

TEST(JournalRecords, EveryKindReadsBackAsWritten)
{
    const std::string bytes = journalOf(everyKind);
    const xqJournalScan scan = readJournal(bytes);
    ASSERT_TRUE(scan.valid);
    EXPECT_FALSE(scan.damaged);
    EXPECT_TRUE(scan.base.sameFile(someBase()));
    EXPECT_EQ(scan.base.separator, '\t');
    EXPECT_EQ(scan.base.cols, 27);
    EXPECT_EQ(scan.base.rowHeight, 17);
    EXPECT_EQ(scan.base.fontHeight, 11);
    EXPECT_EQ(scan.base.restore.row, 3);
    EXPECT_EQ(scan.base.restore.col, 1);
    EXPECT_EQ(scan.base.restore.widths, someBase().restore.widths);
    EXPECT_EQ(scan.base.restore.texts, someBase().restore.texts);
    // The sound part reaches the very last byte, so nothing was left over or dropped.
    EXPECT_EQ(scan.soundEnd, bytes.size());
    ASSERT_EQ(scan.records.size(), everyKind.size());
    for (size_t i = 0; i < everyKind.size(); ++i) {
        // The scan is asked for each command by index, and is given the journal's bytes again as a
        // source to take it from.
        Cmd got;
        ASSERT_TRUE(scan.command(sourceOf(bytes), i, got)) << i;
        expectSame(got, everyKind[i], i);
    }
}

TEST(JournalRecords, AClearOfAHundredMillionCellsIsOneSmallRecord)
{
    // Both ends of a clear are included: rows 0 to 9,999,999 and columns 0 to 9 make 10,000,000
    // times 10 cells. The record holds the corners, so its size must not grow with the block.
    EXPECT_LT(xqJournalRecordOf(Cmd(Cmd::clear, 0, 0, 9999999, 9), wxString()).front.size(), 64u);
}

TEST(JournalRecords, ATornRecordIsDroppedQuietlyWithAllAfterIt)
{
    const std::string whole = journalOf(everyKind);
    // The length without the last case is where the last record begins.
    const size_t lastStart = journalOf({everyKind.begin(), everyKind.end() - 1}).size();
    // The first cut leaves nothing of the last record and the final one lacks a single byte. Each
    // must give the same result: one record fewer, no damage told, and a sound end at the start of
    // the missing record.
    for (size_t cut = lastStart; cut < whole.size(); ++cut) {
        const xqJournalScan scan = readJournal(whole.substr(0, cut));
        ASSERT_TRUE(scan.valid) << cut;
        EXPECT_EQ(scan.records.size(), everyKind.size() - 1) << cut;
        EXPECT_FALSE(scan.damaged) << cut;
        EXPECT_EQ(scan.soundEnd, lastStart) << cut;
    }
}

TEST(JournalRecords, AFlippedByteNeverPassesAsAnotherCommand)
{
    const std::string whole = journalOf(everyKind);
    for (size_t at = 0; at < whole.size(); ++at) {
        std::string bytes = whole;
        // The exclusive or with 0x10 changes one bit, so the byte is sure to differ from what was
        // written.
        bytes[at] = static_cast<char>(bytes[at] ^ 0x10);
        const xqJournalScan scan = readJournal(bytes);
        if (!scan.valid)
            continue;  // the mark or the base was hit: nothing is offered
        // At least the record that was hit must be gone; those still listed have to equal the
        // written ones from the first on.
        ASSERT_LT(scan.records.size(), everyKind.size()) << at;
        for (size_t i = 0; i < scan.records.size(); ++i) {
            Cmd got;
            ASSERT_TRUE(scan.command(sourceOf(bytes), i, got)) << at;
            expectSame(got, everyKind[i], i);
        }
    }
}

// Any one bit flipped in a record, its length included, is told as damage
// at that record; one in the base makes the journal unreadable.
TEST(JournalRecords, AnyFlippedBitIsToldAtItsRecord)
{
    const std::string whole = journalOf(everyKind);
    // The undamaged scan supplies the end of the base and the record offsets against which each
    // flipped position is placed.
    const xqJournalScan sound = readJournal(whole);
    for (size_t at = 0; at < whole.size(); ++at) {
        for (int bit = 0; bit < 8; ++bit) {
            std::string bytes = whole;
            bytes[at] = static_cast<char>(bytes[at] ^ (1 << bit));
            const xqJournalScan scan = readJournal(bytes);
            if (at < sound.baseEnd) {
                EXPECT_FALSE(scan.valid) << at << ":" << bit;
                continue;
            }
            // Finds the record that holds the flipped byte. A record begins 24 bytes before its
            // offset: with a next offset of 200, byte 175 still belongs to the current record (199
            // is below 200), while byte 176 already belongs to the next.
            size_t record = 0;
            while (record + 1 < sound.records.size() && sound.records[record + 1].offset <= at + 24)
                ++record;
            ASSERT_TRUE(scan.valid) << at << ":" << bit;
            EXPECT_TRUE(scan.damaged) << at << ":" << bit;
            // The records before the damaged one survive, so their number equals its index.
            EXPECT_EQ(scan.records.size(), record) << at << ":" << bit;
        }
    }
}

// A journal written before records had a check of their length (still on
// a user's disk after a crash) is read, and a replay writes on in its form.
TEST(JournalRecords, AJournalOfTheFirstFormIsRead)
{
    // Writes the low byte first: 258 in four bytes becomes 02 01 00 00.
    const auto put = [](std::string& out, uint64_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    };
    // A record of this form is the payload's length in 8 bytes, its sum in 8 bytes, then the
    // payload. The length has no check of its own.
    const auto record = [&](const std::string& payload) {
        std::string out;
        put(out, payload.size(), 8);
        put(out, xqJournalSum(payload.data(), payload.size(), payload.size()), 8);
        return out + payload;
    };
    const xqJournalBase base = someBase();
    // The base is laid out by hand instead of through xqJournalHeadOf, so the reader is held to
    // the old bytes even if the writer changes. Order and width of the values are part of the
    // format.
    std::string payload(1, '\0');
    put(payload, 1700000000, 8);
    payload.push_back(1);
    for (uint64_t value : {base.size, uint64_t(base.modified), base.volume, base.id, base.headSum, base.tailSum})
        put(payload, value, 8);
    // No row height, font height or restore record follows these three, which is why the scan must
    // report 0 and an empty restore below.
    for (int32_t value : {base.separator, base.rows, base.cols})
        put(payload, uint32_t(value), 4);
    // The path carries no length; it runs to the end of the payload and so has to come last.
    payload += "u" + std::string(base.path.utf8_str());
    std::string bytes = "tarnel journal 1\n" + record(payload);
    for (const Case& c : everyKind)
        bytes += bytesOf(xqJournalRecordOf(c.command, c.text, 1));
    const xqJournalScan scan = readJournal(bytes);
    ASSERT_TRUE(scan.valid);
    EXPECT_EQ(scan.form, 1);
    EXPECT_FALSE(scan.damaged);
    EXPECT_TRUE(scan.base.sameFile(base));
    EXPECT_EQ(scan.base.rows, 100);
    EXPECT_EQ(scan.base.rowHeight, 0);
    EXPECT_TRUE(scan.base.restore.empty());
    ASSERT_EQ(scan.records.size(), everyKind.size());
    for (size_t i = 0; i < everyKind.size(); ++i) {
        Cmd got;
        ASSERT_TRUE(scan.command(sourceOf(bytes), i, got)) << i;
        expectSame(got, everyKind[i], i);
    }
}

// The content's sum decides sameness where both bases have one: a touched
// time or another inode is no change, other bytes are. A journal written
// before the sum (in either form) keeps the rule it was written under.
TEST(JournalRecords, TheContentsSumDecidesWhereBothHaveOne)
{
    // With the sum set, time and id no longer count: "touched" changes both and stays the same
    // file, while "other" changes the sum alone and does not.
    xqJournalBase recorded = someBase();
    recorded.sampled = true;
    recorded.contentSum = 42;
    const xqJournalScan scan = readJournal(xqJournalHeadOf(recorded));
    ASSERT_TRUE(scan.valid);
    xqJournalBase touched = recorded;
    touched.modified += 1000000000;
    ++touched.id;
    EXPECT_TRUE(scan.base.sameFile(touched));
    xqJournalBase other = recorded;
    ++other.contentSum;
    EXPECT_FALSE(scan.base.sameFile(other));
    // This base has no sum, so the sum in the other one cannot be compared and the older rule
    // applies: "touched" fails by its time and id, and "recorded" matches because those are
    // unchanged.
    const xqJournalScan before = readJournal(xqJournalHeadOf(someBase()));
    ASSERT_TRUE(before.valid);
    EXPECT_FALSE(before.base.sameFile(touched));
    EXPECT_TRUE(before.base.sameFile(recorded));
}

TEST(JournalRecords, CommandsOutsideTheTableDoNotFit)
{
    // Positions count from 0, so row 9 and column 4 are the last cell. An insert may stand at row
    // 10, right behind the last row, but not at 11, and a count of 0 is refused. Deleting 5 rows
    // at 5 just reaches the end; 6 would pass it. The largest deleteCols pair adds up to
    // 4,294,967,294, more than a 32-bit int holds, so the check must not rely on a plain int sum.
    struct FitCase
    {
        Cmd command;
        bool fits;
    };
    // A table of 10 rows and 5 columns.
    const FitCase cases[] = {
        {Cmd(Cmd::edit, 9, 4), true},          {Cmd(Cmd::edit, 10, 0), false},
        {Cmd(Cmd::edit, -1, 0), false},        {Cmd(Cmd::paste, 0, 5), false},
        {Cmd(Cmd::clear, 0, 0, 9, 4), true},   {Cmd(Cmd::clear, 3, 0, 2, 4), false},
        {Cmd(Cmd::clear, 0, 0, 10, 4), false}, {Cmd(Cmd::insertRows, 10, 1), true},
        {Cmd(Cmd::insertRows, 11, 1), false},  {Cmd(Cmd::insertRows, 0, 0), false},
        {Cmd(Cmd::insertCols, 0, 10001), false}, {Cmd(Cmd::deleteRows, 5, 5), true},
        {Cmd(Cmd::deleteRows, 5, 6), false},   {Cmd(Cmd::deleteCols, 0, 0), false},
        {Cmd(Cmd::deleteCols, 2147483647, 2147483647), false},
        {Cmd(Cmd::appendRows, 100), true},     {Cmd(Cmd::appendRows, 2000000), false},
        {Cmd(Cmd::separator, '\t'), true},     {Cmd(Cmd::separator, 'x'), false},
        {Cmd(static_cast<Cmd::Kind>(0)), false},
    };
    // Kind and the first two arguments are printed because they tell which case failed.
    for (const FitCase& c : cases)
        EXPECT_EQ(c.command.fits(10, 5), c.fits) << int(c.command.kind) << " " << c.command.a << " " << c.command.b;
}

