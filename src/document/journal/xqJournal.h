// The journal of unsaved changes: what identifies the table's base (the file
// as loaded or saved), then one record per command that changed the table.
// It records commands, not cells: a clear of a hundred million cells is one
// small record, a paste carries its text once. After a crash the next start
// replays the records onto the same base through the very commands' code.
//
// Each record is its length, a check of the length, a checksum and its
// bytes, so that a record torn by a crash is dropped with all after it, and
// one damaged later is told as well. Journals of the first form, whose
// records have no check of their length, are still read and written on.
// Reading trusts nothing: lengths, counts and values are checked before use.
#pragma once

#include "document/journal/xqJournalFile.h"

#include <wx/string.h>
#include <wx/timer.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

struct xqPasteBlock;

// The restore record a save kept, as what it puts back: the block at
// (row, col), its rows `widths[r]` cells wide, the cells' texts row by row.
struct xqJournalRestore
{
    int32_t row = 0;
    int32_t col = 0;
    std::vector<uint32_t> widths;
    std::vector<wxString> texts;
    bool empty() const { return widths.empty(); }
};
// The most cells such a record may have: it is held in memory with the base.
constexpr size_t xqJournalRestoreMost = 100000;

// What a table was loaded from, or saved to: enough to tell whether a file
// is still the very one a journal's records apply to.
struct xqJournalBase
{
    wxString path;         // full path; empty: a table without a file
    bool exists = false;   // the path named a file
    uint64_t size = 0;
    int64_t modified = 0;  // the system's own units
    uint64_t volume = 0;
    uint64_t id = 0;
    uint64_t headSum = 0;  // checksum of the first 64 KB
    uint64_t tailSum = 0;  // and of the last 64 KB
    // The sum of the content: of all of a file up to 4 MB, of a larger one
    // of pieces; journals from before it have none (`sampled` false).
    bool sampled = false;
    uint64_t contentSum = 0;
    int separator = ';';   // what the file was read with
    int32_t rows = 0;      // the table's size as it showed the file: a load
    int32_t cols = 0;      // keeps the larger size of the table before it
    int32_t rowHeight = 0;     // in pixels, when the first record was written;
    int32_t fontHeight = 0;    // 0: not recorded (as in the first form)
    xqJournalRestore restore;  // empty: there was nothing to restore

    // The same content: its size and sum where both bases have one, else
    // (a journal from before) the size, time and identity as well. Neither
    // the path nor the separator is compared: the journal follows the file
    // (a rename, a linked folder), and replay reads with the journal's own.
    bool sameFile(const xqJournalBase& other) const;
    // The same file by the system's identity, whatever its name and content.
    bool sameIdentity(const xqJournalBase& other) const;
};

// Takes the base of the file at `path` as it is now on the disk.
xqJournalBase xqJournalBaseOf(const wxString& path, int separator);

// One command that changed the table, with what it needs to run again.
struct xqJournalCommand
{
    enum Kind : uint8_t
    {
        edit = 1,    // a: row, b: column, text: the cell's new text
        clear,       // a, b, c, d: top, left, bottom, right
        paste,       // a: row, b: column, text: the pasted text (read back, no longer written)
        restore,
        insertRows,  // a: position, b: count
        insertCols,
        deleteRows,  // a: first position, b: count
        deleteCols,
        appendRows,  // a: count
        appendCols,
        separator,   // a: the separator code
        font,        // a: the rows' height, b: the font's, in pixels
        pasted,      // a: row, b: column, block: the fields that landed in the table
        kinds
    };
    xqJournalCommand(Kind kind = edit, int32_t a = 0, int32_t b = 0, int32_t c = 0, int32_t d = 0)
        : kind(kind), a(a), b(b), c(c), d(d)
    {
    }

    Kind kind = edit;
    int32_t a = 0;
    int32_t b = 0;
    int32_t c = 0;
    int32_t d = 0;
    wxString text;     // as read back; recording takes the text apart
    int64_t time = 0;  // seconds since 1970, when it was recorded
    // The fields a paste laid down, exactly as the table keeps them: its
    // record is written straight from the paste's own block, and read back
    // straight into a block the table takes.
    std::shared_ptr<const xqPasteBlock> block;

    // Whether the command may run on a table of this size: positions inside
    // it, counts within what one command may do. A journal that says
    // otherwise is damaged, and replay stops before the command.
    bool fits(int rows, int cols) const;
};

// The form journals are written in; 1 is still read, and written on.
constexpr int xqJournalForm = 2;

// The bytes a journal starts with: its mark and the record of its base.
std::string xqJournalHeadOf(const xqJournalBase& base);
// A record's bytes in two pieces, written one after the other: its head and
// payload up to a paste's field bytes, and those bytes, which stay where the
// paste's block holds them (none for other commands).
struct xqJournalRecord
{
    std::string front;
    const char* tail = nullptr;
    size_t tailSize = 0;
};
// The record of the command, with `text` for an edit (taken apart so that a
// long text is not copied for it), in the journal form `form`.
xqJournalRecord xqJournalRecordOf(const xqJournalCommand& command, const wxString& text, int form = xqJournalForm);
// How many bytes come before a record's payload in the form, and those
// bytes for a payload of `size` bytes whose checksum is `sum`.
size_t xqJournalRecordHead(int form);
std::string xqJournalRecordHeadOf(uint64_t size, uint64_t sum, int form);

// For the tests: called before a record is built, and before a record is
// read back for its replay; a test throws std::bad_alloc there, as memory
// that runs out would.
extern std::function<void()> xqJournalBeforeRecord;
extern std::function<void()> xqJournalBeforeReplay;

// Where a journal is read from, a piece at a time: `size` bytes at
// `offset` into `to`; false when they cannot all be read. A journal may be
// larger than memory: nothing of it is read whole.
using xqJournalSource = std::function<bool(uint64_t offset, char* to, size_t size)>;
xqJournalSource xqJournalSourceOf(xqJournalFile& file);
// The same of bytes in memory, which must outlive what it returns.
xqJournalSource xqJournalSourceOf(const std::string& bytes);

// A journal read back: its base, and where each command's record lies.
struct xqJournalScan
{
    bool valid = false;      // the header and the base record are sound
    int form = xqJournalForm;
    xqJournalBase base;
    int64_t created = 0;
    struct Record
    {
        uint64_t offset;  // of its payload
        uint64_t size;
    };
    std::vector<Record> records;
    uint64_t soundEnd = 0;   // where the last sound record ends
    bool damaged = false;    // a record within the bytes failed its checks
    // A sound record needs more memory to run again than the program can
    // have; the records stop before it.
    bool tooLarge = false;
    int64_t lastTime = 0;    // of the last sound record

    // Reads and decodes the command of record `index`; false when it is
    // unsound. Throws std::bad_alloc where memory runs out for it.
    bool command(const xqJournalSource& source, size_t index, xqJournalCommand& out) const;
    // Where the first `count` records end.
    uint64_t endAfter(size_t count) const;
    uint64_t baseEnd = 0;
};

// Reads the journal of `size` bytes. Throws std::bad_alloc where memory
// runs out even for its base.
xqJournalScan xqJournalRead(uint64_t size, const xqJournalSource& source);

// A journal offered back at a load, held while the user decides and while
// its records run again.
struct xqJournalOffer
{
    xqJournalFile file;
    wxString path;
    xqJournalScan scan;
};

// How a journal found for a path was read.
enum class xqJournalReading
{
    read,      // `scan` holds it
    unread,    // the file could not be read
    tooLarge,  // it needs more memory than there is, even to be looked at
};
xqJournalReading xqJournalReadFile(xqJournalFile& file, xqJournalScan& scan);

// The checksum of journal records and of a file's ends.
uint64_t xqJournalSum(const char* data, size_t size, uint64_t seed = 0);
// The same checksum of bytes given a piece at a time.
class xqJournalSummer
{
public:
    explicit xqJournalSummer(uint64_t seed);
    void add(const char* data, size_t size);
    uint64_t sum() const;

private:
    uint64_t lane[4];
    uint64_t total = 0;
    char rest[32];
    size_t restSize = 0;
};

// The folder the journals live in, and the name of the journal for a path
// (`alternative` > 0 for one that another window already holds).
wxString xqJournalFolder();
wxString xqJournalPath(const wxString& documentPath, int alternative);
// How many journals one path may have at once: windows on the same file.
constexpr int xqJournalAlternatives = 16;

// The journal of the document a window shows. Created at the first command
// after a load or a save; records go to the system as each command ends and
// to the disk at most about once a second, and at once on sync(). A large
// paste's record is written from a thread of its own while the window goes
// on: the system's cache takes a hundred megabytes in anything from 20 to
// 200 ms. It follows its command by that much; all else the journal does
// waits for it first, so that the records stay in their order.
class xqJournal : private wxTimer
{
public:
    xqJournal();
    ~xqJournal() override;

    // A new base: the journal of the previous one is removed.
    void startBase(const xqJournalBase& base);
    // Records a command; the first one creates the journal. A font change
    // before it only goes into the base. False when the
    // journal cannot be written, or its record finds no memory (a large
    // paste's text): `problem` then says why, once, and the journal records
    // no more, as one without that command would replay the later ones onto
    // the wrong table.
    bool add(const xqJournalCommand& command, const wxString& text, wxString& problem);
    // Puts what was written on the disk now.
    void sync();
    // Closes the journal and removes it: its changes are saved or given up.
    void remove();
    // Closes the journal and keeps it for the next start.
    void close();
    // Closes the journal, sets it aside and records nothing more for this
    // table: its base is gone. Returns where it is now, empty when it could
    // not be moved (or there was none).
    wxString setAside();
    // Goes on writing an offered journal after its records were replayed:
    // what lies beyond `soundEnd` is cut off first.
    void adopt(xqJournalFile&& file, const wxString& path, const xqJournalBase& base, uint64_t soundEnd, int form);
    // Hears why the journal stopped when a record written from its own
    // thread failed and no command came after it to be told with.
    std::function<void(const wxString& problem)> tellLate;

private:
    void Notify() override;
    bool create(wxString& problem);
    bool write(const xqJournalCommand& command, const wxString& text, wxString& problem);
    void writeLater(const xqJournalCommand& command);
    // Waits for the record being written from the thread; a failure is
    // kept in `untold` for the next command, or for `tellLate`.
    void settle();
    void fail();

    std::thread writer;
    bool writerFailed = false;  // what the thread found, read after it ended
    wxString writerProblem;
    wxString untold;

    xqJournalBase base;
    xqJournalFile file;
    wxString where;
    int form = xqJournalForm;  // of the journal written on
    bool failed = false;  // told once; nothing more is tried until the next base
    bool dirty = false;   // written since the last sync
};

// A journal in the folder, as its head tells it stands to a file opened.
struct xqJournalFound
{
    enum Fit
    {
        offered,     // the file's content is what its records apply to
        changed,     // the file named so has other content now
        created,     // there was no file when it began; there is one now
        missing,     // the file it names is not there (deleted, renamed, not mounted)
        empty,       // made, and nothing written into it (a full disk)
        unreadable,  // the user may not read it
        damaged,     // its head fails its checks
    };
    Fit fit = offered;
    wxString path;       // of the journal
    wxString recorded;   // the file's path as its head names it
    bool aside = false;  // set aside since, and not refused by the user
    int64_t asideSince = 0;
    wxString problem;  // why it cannot be read
};

// The journals for the file at `path`, whose base is now `now`. Only the
// journals' heads are read: a journal is the file's when its head names the
// path or a path that leads to the very file today (a linked folder), or
// when it is the very file by its identity with the content unchanged (a
// rename). Set-aside ones are found only where they fit the file, and none
// that the user refused or that could not be moved; one whose head cannot
// be read is found by its name alone. Live journals come first.
std::vector<xqJournalFound> xqJournalsOf(const wxString& path, const xqJournalBase& now);

// Moves a journal aside, where it is kept for a week from when it was first
// set aside; `refused` keeps it from being offered again. Returns its new
// path; empty, with `problem` said, when it could not be moved: it is then
// made read-only where it lies, which sets it aside as well.
wxString xqJournalSetAside(const wxString& path, wxString& problem, bool refused = false);
// Puts a set-aside journal back among those of `documentPath`, to be
// written on; its new path, empty when it cannot be moved.
wxString xqJournalTakeBack(const wxString& aside, const wxString& documentPath);
// Removes journals set aside more than a week ago; sets aside those that
// could only be made read-only, once the folder lets them be moved, and
// those nobody wrote for a week whose file is gone from its name.
void xqJournalSweep();
