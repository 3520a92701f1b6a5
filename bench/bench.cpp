// Benchmark of opening, editing and saving large files on the real main
// window and grid. It makes its own files in a temporary folder, times every
// run, and puts each figure next to a floor measured in the same run: for
// opening, reading every byte of the file and finding each line end; for
// saving, writing the same number of bytes with the .bak copy, sync and
// rename that a save does.
//
// On files of a million lines and more it also times the block commands on
// all cells (sum, clear and restore, copy, paste of a million lines) with
// the resident memory before, at the peak and after each.
//
// A wrong result (a row count, a saved file that differs from the one read,
// cells that restore did not give back) fails the run: exit status 1.
//
// Usage: tarnel_bench [sizes] [--reps N] [--no-dialog] [--no-blocks] [--no-journal]
//   sizes: any of S (10,000 lines), M (100,000), L (1,000,000),
//   X (10,000,000), F (one field of 8 MB), T (L in ISO-8859-1, as older
//   programs export), Q (X with a line break in every twentieth record's
//   quoted field where X has "; ", as a spreadsheet's Alt+Enter writes
//   it: as many bytes and records as X), W (one line of 1,000,000
//   fields), K (X in ISO-8859-1), U (L in UTF-16), A (9 lines of 40,000
//   fields, each column's widest field alternately in the first and the
//   last line), V (the same in 1,000 lines of 300,000 fields, 1.2 GB),
//   G (90,000,000
//   lines, 6.5 GB: the most the grid shows; opened, edited and saved once,
//   without the block commands); default SMLF.
//   --no-dialog: no progress dialog (for profiling, where all is slow).
//   --no-blocks: without the block commands.
//   --no-journal: the journal of unsaved changes cannot be written, so
//   every command runs without it, for comparison.
// Run it on a screen; scripts/bench.sh runs it on a virtual one.
#include "app/dedez.h"
#include "document/format/xqCsvFormat.h"
#include "document/xqFileDB.h"
#include "document/journal/xqJournal.h"
#include "document/save/xqSafeSave.h"
#include "document/table/xqBlockText.h"
#include "document/table/xqTableModel.h"
#include "frame/xqFrame.h"
#include "frame/xqMenuBar.h"
#include "frame/xqProgress.h"

#include <wx/app.h>
#include <wx/clipbrd.h>
#include <wx/ffile.h>
#include <wx/file.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/grid.h>
#include <wx/log.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <malloc.h>
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_TOGGLE_COLLECT
#endif
#include <sys/resource.h>
#include <unistd.h>

namespace
{
const char sep = ';';
bool blockCommands = true;
const int fieldsPerLine = 10;

struct Size
{
    char name;
    int lines;
    int reps;
    bool latin1 = false;
    // The largest table the grid shows: opened once, its last row shown, a
    // cell typed into and the table saved with that edit, on demand only.
    bool largest = false;
    // Quoted fields hold line breaks.
    bool breaks = false;
    // The file in UTF-16 LE with its byte-order mark.
    bool utf16 = false;
};

// Cell texts of a generated file: short fields of several kinds, a few empty
// ones, some with umlauts, and now and then one that holds the separator
// and is therefore quoted, or in a file with `breaks` a line break.
std::string makeField(int row, int col, bool breaks = false)
{
    static const char* const towns[] = {"K\xC3\xB6ln", "Berlin", "Hamburg", "M\xC3\xBCnchen", "Essen", "Bonn"};
    static const char* const names[] = {"Meier", "Schulz", "Wagner", "Becker", "Hoffmann"};
    const unsigned h = static_cast<unsigned>(row) * 2654435761u + static_cast<unsigned>(col) * 40503u;
    switch (col) {
    case 0: return std::to_string(row + 1);
    case 1: return towns[h % 6];
    case 2: return std::to_string(h % 10000) + "," + std::to_string(10 + h % 90);
    case 3: return "2024-" + std::to_string(10 + h % 3) + "-" + std::to_string(10 + h % 19);
    case 4: return std::string(1, static_cast<char>('A' + h % 26)) + std::to_string(h % 100);
    case 5:
        if (row % 20 == 3)
            return std::string(names[h % 5]) + (breaks ? "\r\n" : "; ") + names[(h / 5) % 5];
        return names[h % 5];
    case 6: return std::to_string(h % 100000);
    case 7: return row % 7 == 0 ? std::string() : std::to_string(h % 1000);
    case 8:
        if (row % 50 == 11)
            return "a;b";
        return "x" + std::to_string(h % 1000);
    default: return (h & 1) ? "ja" : "nein";
    }
}

// The ISO-8859-1 of UTF-8 text whose characters all lie below U+0100.
std::string latin1Of(const std::string& utf8)
{
    std::string out;
    for (size_t i = 0; i < utf8.size(); ++i) {
        const unsigned char ch = static_cast<unsigned char>(utf8[i]);
        if (ch < 0x80 || i + 1 == utf8.size())
            out += static_cast<char>(ch);
        else
            out += static_cast<char>(((ch & 0x1F) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3F));
    }
    return out;
}

// The file's bytes, written here field by field rather than by the
// program's writer, so that a save that gives them back is checked against
// something the program did not make: fields joined by the separator, those
// that hold it or a line break between double quotes, CR LF after each
// record. (No generated field holds a quote, and the last one is never
// empty.)
// UTF-8 text (of characters below U+10000) in UTF-16 LE.
std::string utf16Of(const std::string& utf8)
{
    std::string out;
    out.reserve(2 * utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        const unsigned char ch = static_cast<unsigned char>(utf8[i]);
        uint32_t code = ch;
        size_t length = 1;
        if (ch >= 0xE0)
            code = ch & 0x0F, length = 3;
        else if (ch >= 0xC0)
            code = ch & 0x1F, length = 2;
        for (size_t k = 1; k < length && i + k < utf8.size(); ++k)
            code = (code << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        out += static_cast<char>(code & 0xFF);
        out += static_cast<char>(code >> 8);
        i += length;
    }
    return out;
}

void generate(const std::string& path, int lines, bool latin1 = false, bool breaks = false, bool utf16 = false)
{
    std::ofstream out(path, std::ios::binary);
    if (utf16)
        out << "\xFF\xFE";
    std::string block;
    for (int r = 0; r < lines; ++r) {
        for (int c = 0; c < fieldsPerLine; ++c) {
            const std::string field = latin1 ? latin1Of(makeField(r, c)) : makeField(r, c, breaks);
            if (c > 0)
                block += sep;
            if (field.find_first_of(std::string(1, sep) + "\r\n") != std::string::npos)
                block += '"' + field + '"';
            else
                block += field;
        }
        block += "\r\n";
        if (block.size() > (1u << 20)) {
            out << (utf16 ? utf16Of(block) : block);
            block.clear();
        }
    }
    out << (utf16 ? utf16Of(block) : block);
}

// One line: a single field of 8 MB.
void generateLongField(const std::string& path)
{
    std::string field(8u << 20, 'x');
    for (size_t i = 0; i < field.size(); i += 97)
        field[i] = static_cast<char>('a' + i % 26);
    std::ofstream(path, std::ios::binary) << field << "\r\n";
}

// One line of a million short fields.
void generateWideLine(const std::string& path)
{
    std::string line;
    for (int c = 0; c < 1000000; ++c)
        line += (c ? ";w" : "w") + std::to_string(c % 1000);
    std::ofstream(path, std::ios::binary) << line << "\r\n";
}

// `records` lines of `fields` fields each, the widest field of each column
// alternately in the first and the last line: a file that makes the width
// of every column look at another line than the one before.
void generateAlternatingWidest(const std::string& path, int records, int fields)
{
    std::ofstream out(path, std::ios::binary);
    for (int r = 0; r < records; ++r) {
        std::string line;
        for (int c = 0; c < fields; ++c) {
            const bool widest = (c % 2 == 0) ? r == 0 : r == records - 1;
            line += (c ? ";" : "") + std::string(widest ? "breiteste" : "f") + std::to_string(c % 100);
        }
        out << line << "\r\n";
    }
}

bool sameFiles(const wxString& a, const wxString& b)
{
    wxFFile one(a, "rb");
    wxFFile two(b, "rb");
    if (!one.IsOpened() || !two.IsOpened() || one.Length() != two.Length())
        return false;
    std::vector<char> x(1 << 20), y(1 << 20);
    for (;;) {
        const size_t got = one.Read(x.data(), x.size());
        if (two.Read(y.data(), y.size()) != got || std::memcmp(x.data(), y.data(), got) != 0)
            return false;
        if (got == 0)
            return true;
    }
}

// Process memory from /proc/self/status, in kB.
long statusKb(const char* key)
{
    std::ifstream status("/proc/self/status");
    std::string word;
    while (status >> word) {
        if (word == key) {
            long kb = 0;
            status >> kb;
            return kb;
        }
    }
    return -1;
}

// Starts a new peak (VmHWM) from the current size.
void resetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

// Under valgrind --tool=callgrind --collect-atstart=no only the timed work
// is counted.
double millis(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    CALLGRIND_TOGGLE_COLLECT;
    work();
    CALLGRIND_TOGGLE_COLLECT;
    const auto end = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::milli>(end - start).count();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The floors.

// Every byte of the file read, and each line end found.
// What the floors found, kept where the compiler must compute it: a floor
// whose result nobody used would be dropped, and measure a plain read.
volatile size_t floorSink = 0;

size_t readFloor(const wxString& path)
{
    const int fd = open(path.fn_str(), O_RDONLY);
    std::vector<char> block(1 << 20);
    size_t lines = 0;
    for (;;) {
        const ssize_t got = read(fd, block.data(), block.size());
        if (got <= 0)
            break;
        const char* p = block.data();
        const char* const end = p + got;
        while ((p = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p))))) {
            ++lines;
            ++p;
        }
    }
    close(fd);
    return lines;
}

// As many bytes as the file has, written the way a save writes: the old
// file copied to .bak, the new one written beside it, synced and put in its
// place.
void writeFloor(const wxString& path, uint64_t bytes)
{
    const std::string block(1 << 20, 'x');
    xqSafeSave out;
    out.begin(path);
    for (uint64_t done = 0; done < bytes; done += block.size())
        out.write(block.data(), static_cast<size_t>(std::min<uint64_t>(block.size(), bytes - done)));
    out.commit();
}

// The window.

// A window dropped without closing it leaves its journal, as a crash does;
// it goes too, so that the next window is not offered it.
void dropWindow(xqFrame* frame)
{
    frame->Destroy();
    wxTheApp->ProcessIdle();
    if (wxDirExists(xqJournalFolder()))
        wxFileName::Rmdir(xqJournalFolder(), wxPATH_RMDIR_RECURSIVE);
}

xqFrame* freshWindow(xqFrame* old)
{
    if (old)
        dropWindow(old);
    delete xqCoFi;
    xqCoFi = new xqFile();
    wxArrayString args;
    args.Add("tarnel");
    return startMainWindow(args, false);  // separator ";"
}

// Opens through the window, as the Open command does, and waits until the
// window has painted what it shows.
bool openIn(xqFrame* frame, const wxString& path)
{
    const bool ok = frame->setFile(path);
    frame->Update();
    return ok;
}

// Paints the grid now.
void paint(wxGrid* grid)
{
    grid->ForceRefresh();
    grid->Update();
}

// Types a word into a cell and commits it, as a user does, and paints.
void typeInto(wxGrid* grid, int row, int col)
{
    grid->SetGridCursor(row, col);
    grid->EnableCellEditControl();
    if (wxTextCtrl* text = dynamic_cast<wxTextCtrl*>(grid->GetCellEditor(row, col)->GetWindow()))
        text->ChangeValue("neu");
    grid->DisableCellEditControl();
    grid->Update();
}

struct Row
{
    std::string what;
    double ms;
    double baseMs;     // what the time is compared with; 0: nothing
    std::string base;  // its name
};

std::vector<Row> table;
std::vector<std::string> memoryLines;
std::vector<std::string> commandMemory;
bool failed = false;

// A wrong result: said at once, and the run ends with status 1.
void wrong(const std::string& what)
{
    std::printf("!! %s\n", what.c_str());
    std::fflush(stdout);
    failed = true;
}

void report(const std::string& what, const std::vector<double>& times, double baseMs, const std::string& base)
{
    std::printf("%-34s", what.c_str());
    for (double t : times)
        std::printf(" %9.1f", t);
    std::printf("   median %9.1f ms", median(times));
    if (baseMs > 0)
        std::printf("  (%.2f x %s)", median(times) / baseMs, base.c_str());
    std::printf("\n");
    std::fflush(stdout);
    table.push_back({what, median(times), baseMs, base});
}

std::vector<double> repeat(int reps, const std::function<void()>& work)
{
    std::vector<double> times;
    for (int i = 0; i < reps; ++i)
        times.push_back(millis(work));
    return times;
}

// The commands that must stay quick on a large table.
void runCommands(xqFrame* frame, const std::string& name, double typingOnEmpty)
{
    wxGrid* grid = xqCoFi->grid;
    const int rows = grid->GetNumberRows();
    const int cols = grid->GetNumberCols();
    report("go to the last row, paint " + name, repeat(3, [&] {
               grid->GoToCell(0, 0);
               grid->Update();
               grid->GoToCell(rows - 1, cols - 1);
               grid->Update();
           }),
           0, "");
    report("insert a row at the top " + name, repeat(3, [&] {
               grid->InsertRows(0, 1);
               grid->Update();
           }),
           0, "");
    report("delete a row at the top " + name, repeat(3, [&] {
               grid->DeleteRows(0, 1);
               grid->Update();
           }),
           0, "");
    const int sumRows = std::min(rows, 100000);
    report("sum of " + std::to_string(sumRows * fieldsPerLine) + " cells " + name, repeat(3, [&] {
               grid->SelectBlock(0, 0, sumRows - 1, fieldsPerLine - 1);
               frame->CalcSum();
           }),
           0, "");
    report("type into a cell " + name, repeat(5, [&] { typeInto(grid, rows / 2, 1); }), typingOnEmpty,
           "on an empty grid");
}

// Sends a menu command to the window, as choosing it in the menu does.
void menu(xqFrame* frame, int id)
{
    wxCommandEvent event(wxEVT_MENU, id);
    frame->GetEventHandler()->ProcessEvent(event);
}

// One run of a command, with the resident memory before, at its peak and
// after (the process given back what it freed first).
double measured(const std::string& what, const std::function<void()>& work)
{
    malloc_trim(0);
    const long before = statusKb("VmRSS:");
    resetPeak();
    const double ms = millis(work);
    const long peak = statusKb("VmHWM:");
    const long after = statusKb("VmRSS:");
    char line[300];
    std::snprintf(line, sizeof line, "| %s | %.0f | %ld MB | %ld MB | %ld MB | %+ld MB |", what.c_str(), ms,
                  before / 1024, peak / 1024, after / 1024, (after - before) / 1024);
    commandMemory.push_back(line);
    std::printf("%-34s %9.1f ms; RSS %ld MB before, peak %ld MB, %ld MB after\n", what.c_str(), ms, before / 1024,
                peak / 1024, after / 1024);
    std::fflush(stdout);
    return ms;
}

// The writer's own time for the table's bytes, without a file: what copy
// is compared with.
double writerFloor()
{
    xqTableModel* model = xqCoFi->table();
    const int rows = model->usedRows();
    std::string out;
    xqLineWriter writer(out, sep);
    return millis([&] {
        for (int r = 0; r < rows; ++r) {
            model->writeRow(r, writer);
            if (out.size() > (1u << 20))
                out.clear();
        }
    });
}

// Each row's texts, as the window shows them, for checks.
std::string rowShown(int row)
{
    std::string texts;
    for (int c = 0; c < xqCoFi->grid->GetNumberCols(); ++c)
        texts += xqCoFi->grid->GetCellValue(row, c).utf8_string() + "|";
    return texts;
}

// The processor time the process has used, user and system, in ms.
double cpuMillis()
{
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// The paste command as the menu runs it once it has the clipboard's text,
// with its journal record unless the run is without the journal: the
// window's freeze (the command's wall time), and the processor time of the
// command and of the restore after it, which waits for the record written
// from the journal's thread. Against the same case of a run with
// --no-journal right after.
void timePasteCommand(xqFrame* frame, const std::string& name, const wxString& text, int reps)
{
    wxGrid* grid = xqCoFi->grid;
    std::vector<double> times, cpu;
    for (int i = 0; i < reps; ++i) {
        wxString given = text;  // the command empties its text
        grid->SetGridCursor(0, 0);
        const double before = cpuMillis();
        times.push_back(millis([&] { frame->pasteCommand(given); }));
        menu(frame, ID_UNDO);
        cpu.push_back(cpuMillis() - before);
        // A pause, as between a user's pastes: the journal puts its
        // records on the disk within a second. Its cache of dirty pages
        // would else grow from paste to paste, and make each write dearer.
        const auto resume = std::chrono::steady_clock::now() + std::chrono::milliseconds(1300);
        while (std::chrono::steady_clock::now() < resume) {
            wxTheApp->Yield(true);
            wxMilliSleep(20);
        }
    }
    report("paste command " + name, times, 0, "");
    report("CPU of the paste command and restore " + name, cpu, 0, "");
}

// The block commands on every cell of the table.
void runBlockCommands(xqFrame* frame, const std::string& name, const wxString& path, int reps)
{
    wxGrid* grid = xqCoFi->grid;
    const int rows = grid->GetNumberRows();
    const std::vector<int> probes{0, 1, rows / 2, rows - 1};
    std::vector<std::string> shown;
    for (int r : probes)
        shown.push_back(rowShown(r));

    // A sum takes a fraction of a second, and this machine's speed may
    // change from one to the next: five sums, each right after a read
    // floor of its own, so that the ratio compares the same moments.
    std::vector<double> sums, floors;
    for (int i = 0; i < 5; ++i) {
        floors.push_back(millis([&] { floorSink = floorSink + readFloor(path); }));
        grid->SelectAll();
        const auto sum = [&] { menu(frame, ID_SUM); };
        sums.push_back(i == 0 ? measured("sum of all cells " + name, sum) : millis(sum));
    }
    report("floor read beside the sums " + name, floors, 0, "");
    report("sum of all cells " + name, sums, median(floors), "read floor");

    grid->SelectAll();
    report("clear all " + name, {measured("clear all " + name, [&] { menu(frame, ID_DELETE); })}, 0, "");
    if (!grid->GetCellValue(rows / 2, 1).empty())
        wrong("a cell kept its text after clearing all");
    report("restore all " + name, {measured("restore all " + name, [&] { menu(frame, ID_UNDO); })}, 0, "");
    for (size_t i = 0; i < probes.size(); ++i)
        if (rowShown(probes[i]) != shown[i])
            wrong("restore did not give back row " + std::to_string(probes[i]));

    const double writer = writerFloor();
    report("floor writer in memory " + name, {writer}, 0, "");
    grid->SelectAll();
    report("copy all " + name, {measured("copy all " + name, [&] { menu(frame, ID_COPY); })}, writer, "writer");
    if (wxTheClipboard->Open()) {
        wxTheClipboard->Clear();
        wxTheClipboard->Close();
    }
    grid->ClearSelection();

    // A million lines of ten fields as another program puts them on the
    // clipboard; the paste command reads that text.
    const int pasted = std::min(rows, 1000000);
    wxString text;
    {
        std::string utf8;
        for (int r = 0; r < pasted; ++r) {
            for (int c = 0; c < fieldsPerLine; ++c)
                utf8 += (c ? "\t" : "") + makeField(r + 7, c);
            utf8 += "\r\n";
        }
        text = wxString::FromUTF8(utf8);
    }
    grid->SetGridCursor(0, 0);
    report("paste 1,000,000 x 10 " + name,
           {measured("paste 1,000,000 x 10 " + name, [&] { frame->pasteFunk(text, false); })}, 0, "");
    {
        // What the journal adds to a paste: one record of the fields that
        // landed, beside a plain write of the text's UTF-8.
        const wxString floorPath = path + ".textfloor";
        report("floor write the pasted text " + name, {millis([&] {
                   const wxScopedCharBuffer utf8 = text.utf8_str();
                   wxFile out(floorPath, wxFile::write);
                   out.Write(utf8.data(), utf8.length());
               })},
               0, "");
        wxRemoveFile(floorPath);
        xqJournal journal;
        journal.startBase(xqJournalBaseOf(path, ';'));
        wxString problem;
        xqJournalCommand command(xqJournalCommand::pasted, 0, 0);
        command.block = std::make_shared<const xqPasteBlock>(readPasteBlock(text, pasted, fieldsPerLine));
        // The record goes to the system from a thread of its own; the next
        // one waits for it.
        report("journal the pasted fields " + name, {millis([&] {
                   journal.add(command, wxString(), problem);
                   journal.add(xqJournalCommand(xqJournalCommand::edit, 0, 1), "neu", problem);
               })},
               0, "");
        command.block.reset();
        // What the journal adds to every other command: one small record.
        const int many = 1000;
        report("journal 1,000 typed edits " + name, {millis([&] {
                   for (int i = 0; i < many; ++i)
                       journal.add(xqJournalCommand(xqJournalCommand::edit, i, 1), "neu", problem);
               })},
               0, "");
        journal.remove();
    }
    if (grid->GetCellValue(pasted - 1, 0).utf8_string() != makeField(pasted - 1 + 7, 0))
        wrong("the pasted block's last line is not in the table");
    report("restore the paste " + name, {measured("restore the paste " + name, [&] { menu(frame, ID_UNDO); })}, 0,
           "");
    for (size_t i = 0; i < probes.size(); ++i)
        if (rowShown(probes[i]) != shown[i])
            wrong("restore did not give back row " + std::to_string(probes[i]) + " after the paste");
    timePasteCommand(frame, name, text, reps);
}

void runSize(const Size& size, const wxString& dir, double typingOnEmpty)
{
    const wxString path = dir + wxString::Format("/%c.csv", size.name);
    const wxString tiny = dir + "/tiny.csv";
    const wxString saved = dir + wxString::Format("/%c-saved.csv", size.name);
    if (size.name == 'F')
        generateLongField(path.utf8_string());
    else if (size.name == 'W')
        generateWideLine(path.utf8_string());
    else if (size.name == 'A')
        generateAlternatingWidest(path.utf8_string(), size.lines, 40000);
    else if (size.name == 'V')
        generateAlternatingWidest(path.utf8_string(), size.lines, 300000);
    else
        generate(path.utf8_string(), size.lines, size.latin1, size.breaks, size.utf16);
    generate(tiny.utf8_string(), 10);
    const uint64_t bytes = wxFileName::GetSize(path).GetValue();
    std::printf("\n%c: %d lines, %llu bytes\n", size.name, size.lines, static_cast<unsigned long long>(bytes));
    const std::string name(1, size.name);

    // Floors.
    const std::vector<double> readFloors = repeat(size.reps, [&] { floorSink = floorSink + readFloor(path); });
    report("floor read " + name, readFloors, 0, "");
    const std::vector<double> writeFloors = repeat(size.reps, [&] { writeFloor(dir + "/floor.csv", bytes); });
    report("floor write with .bak, sync " + name, writeFloors, 0, "");

    // Opening, each time on a fresh window.
    std::vector<double> opens;
    long rssBefore = 0, rssAfter = 0, peak = 0;
    xqFrame* frame = nullptr;
    for (int i = 0; i < size.reps; ++i) {
        frame = freshWindow(frame);
        frame->Update();
        malloc_trim(0);
        rssBefore = statusKb("VmRSS:");
        resetPeak();
        opens.push_back(millis([&] { openIn(frame, path); }));
        peak = std::max(peak, statusKb("VmHWM:"));
        rssAfter = statusKb("VmRSS:");
        if (xqCoFi->grid->GetNumberRows() != std::max(size.lines, 100))
            wrong("the grid has " + std::to_string(xqCoFi->grid->GetNumberRows()) + " rows");
    }
    report("open " + name, opens, median(readFloors), "read floor");
    const double fileMb = bytes / 1048576.0;
    const double perLine = ((rssAfter - rssBefore) * 1024.0 - static_cast<double>(bytes)) / size.lines;
    const double allowedMb = fileMb + 32.0 * size.lines / 1048576.0 + 150;
    char line[400];
    std::snprintf(line, sizeof line,
                  "| %s | %.0f MB | %ld MB | %ld MB | %ld MB | %.0f MB | %.1f |", name.c_str(), fileMb,
                  rssBefore / 1024, rssAfter / 1024, peak / 1024, allowedMb, perLine);
    memoryLines.push_back(line);
    std::printf("%-34s RSS %ld MB before, %ld MB open, peak %ld MB (allowed %.0f MB); %.1f bytes per line "
                "beyond the file\n",
                "", rssBefore / 1024, rssAfter / 1024, peak / 1024, allowedMb, perLine);

    report("repaint " + name, repeat(size.reps, [&] { paint(xqCoFi->grid); }), 0, "");
    if (size.largest) {
        // The edit that runCommands types, saved: the file with one field
        // changed.
        const int typed = xqCoFi->grid->GetNumberRows() / 2;
        const std::string before = xqCoFi->grid->GetCellValue(typed, 1).utf8_string();
        runCommands(frame, name, typingOnEmpty);
        if (xqCoFi->grid->GetCellValue(typed, 1) != "neu")
            wrong("the typed text is not in its cell");
        xqCoFi->fullPath = saved;
        report("save with the edit " + name, {millis([&] { frame->saveFile(false); })}, median(writeFloors),
               "write floor");
        if (wxFileName::GetSize(saved).GetValue() != bytes - before.size() + 3)
            wrong("the saved file is not the file with the one field changed");
    } else if (size.lines >= 1000000) {
        runCommands(frame, name, typingOnEmpty);
        if (blockCommands)
            runBlockCommands(frame, name, path, size.reps);
    }

    // A small file right after, on the same window.
    report("open 10 lines after " + name, repeat(size.reps, [&] { openIn(frame, tiny); }), median(opens),
           "open " + name);

    // Saving what is open, to a file of its own, which exists from the
    // second time on and is then copied to .bak first, as on every Save.
    // The disk's speed changes from one second to the next here: each save
    // comes right after a write floor of its own, so that the ratio
    // compares the same moments, and the floor's file goes through the
    // same steps as the saved one (new, then with a .bak, then replacing
    // the .bak), since a file that frees another's pages writes faster.
    if (!size.largest) {
        openIn(frame, path);
        for (const wxString& file : {dir + "/floor.csv", dir + "/floor.csv.bak"})
            if (wxFileExists(file))
                wxRemoveFile(file);
        std::vector<double> saves, floors;
        for (int i = 0; i < size.reps; ++i) {
            floors.push_back(millis([&] { writeFloor(dir + "/floor.csv", bytes); }));
            saves.push_back(millis([&] {
                xqCoFi->fullPath = saved;
                frame->saveFile(false);
            }));
        }
        report("floor write beside the saves " + name, floors, 0, "");
        report("save " + name, saves, median(floors), "write floor");
        // A save gives the file back in the form it was read in.
        if (!sameFiles(saved, path))
            wrong("the saved file differs from the one read");
    }

    dropWindow(frame);
    for (const wxString& file :
         {path, saved, saved + ".bak", dir + "/floor.csv", dir + "/floor.csv.bak", tiny})
        if (wxFileExists(file))
            wxRemoveFile(file);
    malloc_trim(0);
}

// Typing into a cell of a fresh, empty window: what typing on a large table
// is compared with.
double typingOnEmptyGrid()
{
    xqFrame* frame = freshWindow(nullptr);
    frame->Update();
    const double ms = median(repeat(5, [&] { typeInto(xqCoFi->grid, 50, 1); }));
    dropWindow(frame);
    return ms;
}

std::string cpuModel()
{
    std::ifstream info("/proc/cpuinfo");
    std::string line;
    while (std::getline(info, line)) {
        if (line.compare(0, 10, "model name") == 0)
            return line.substr(line.find(':') + 2);
    }
    return "unknown processor";
}

class BenchApp : public wxApp
{
public:
    bool OnInit() override
    {
        SetExitOnFrameDelete(false);
        delete wxLog::SetActiveTarget(new wxLogStderr());
        int reps = 0;
        for (int i = 1; i < argc; ++i) {
            const wxString arg = argv[i];
            if (arg == "--reps" && i + 1 < argc)
                reps = wxAtoi(argv[++i]);
            else if (arg == "--no-blocks")
                blockCommands = false;
            else if (arg == "--no-journal")
                journal = false;
            else if (arg == "--no-dialog")
                xqProgress::delay = std::chrono::hours(1);
            else
                letters += arg;
        }
        if (letters.empty())
            letters = "SMLF";
        for (Size s : {Size{'S', 10000, 5}, Size{'M', 100000, 5}, Size{'L', 1000000, 3}, Size{'X', 10000000, 3},
                       Size{'F', 1, 3}, Size{'T', 1000000, 3, true}, Size{'K', 10000000, 3, true},
                       Size{'U', 1000000, 3, false, false, false, true}, Size{'Q', 10000000, 3, false, false, true},
                       Size{'W', 1, 3}, Size{'A', 9, 3}, Size{'V', 1000, 1},
                       Size{'G', 90000000, 1, false, true}}) {
            if (letters.Find(s.name) == wxNOT_FOUND)
                continue;
            if (reps > 0 && !s.largest)
                s.reps = reps;
            sizes.push_back(s);
        }
        return true;
    }

    int OnRun() override
    {
        CallAfter([this] {
            run();
            ExitMainLoop();
        });
        wxApp::OnRun();
        return exitCode;
    }

private:
    void run()
    {
        char pattern[] = "/tmp/tarnel-bench-XXXXXX";
        const wxString dir = wxString::FromUTF8(mkdtemp(pattern));
        // The journal of unsaved changes goes into the run's folder; without
        // it, a file stands where its folder would be, and it cannot start.
        wxSetEnv("XDG_STATE_HOME", dir + "/state");
        if (!journal)
            wxFile(dir + "/state", wxFile::write);
        std::printf("%s the journal of unsaved changes\n", journal ? "with" : "without");
        std::printf("tarnel benchmark on %ld cores, %s; times in ms, each run then the median\n",
                    sysconf(_SC_NPROCESSORS_ONLN), cpuModel().c_str());
        const double typing = typingOnEmptyGrid();
        for (const Size& size : sizes)
            runSize(size, dir, typing);
        wxFileName::Rmdir(dir, wxPATH_RMDIR_RECURSIVE);
        delete xqCoFi;
        xqCoFi = nullptr;

        std::printf("\n| case | median ms | compared with | ratio |\n|---|---:|---|---:|\n");
        for (const Row& row : table) {
            std::printf("| %s | %.1f | ", row.what.c_str(), row.ms);
            if (row.baseMs > 0)
                std::printf("%s (%.1f ms) | %.2f |\n", row.base.c_str(), row.baseMs, row.ms / row.baseMs);
            else
                std::printf(" |  |\n");
        }
        std::printf("\n| file | size | RSS before | RSS open | peak while opening | allowed peak | bytes per line "
                    "beyond the file |\n|---|---:|---:|---:|---:|---:|---:|\n");
        for (const std::string& line : memoryLines)
            std::printf("%s\n", line.c_str());
        if (!commandMemory.empty()) {
            std::printf("\n| command | ms | RSS before | peak | RSS after | change |\n|---|---:|---:|---:|---:|---:|\n");
            for (const std::string& line : commandMemory)
                std::printf("%s\n", line.c_str());
        }
        if (failed) {
            std::printf("\n!! wrong results: see the lines marked !! above\n");
            exitCode = 1;
        }
    }

    wxString letters;
    bool journal = true;
    std::vector<Size> sizes;
    int exitCode = 0;
};
}  // namespace

wxIMPLEMENT_APP(BenchApp);
