// Benchmark of opening and saving large files on the real main window and
// grid. It makes its own files in a temporary folder, times every run, and
// puts each figure next to a floor measured in the same run: the same file
// read and cut into cell strings in memory without a grid (for opening),
// and the same cells written from memory (for saving).
//
// Usage: tarnel_bench [sizes] [--reps N] [--only PHASES]
//   sizes: any of S (10,000 lines), M (100,000), L (1,000,000); default SML.
//   PHASES: any of f (floors), o (open), a (a 10-line file right after),
//   s (save); default foas.
//   --no-dialog: no progress dialog (for profiling, where all is slow).
// Run it on a screen; scripts/bench.sh runs it on a virtual one.
#include "app/dedez.h"
#include "document/xqFileDB.h"
#include "document/xqProgress.h"
#include "frame/xqFrame.h"

#include <wx/app.h>
#include <wx/ffile.h>
#include <wx/file.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/grid.h>
#include <wx/log.h>
#include <wx/convauto.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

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

// What is measured: f floors, o opening, a the small file after, s saving.
std::string phases = "foas";

bool measures(char phase)
{
    return phases.find(phase) != std::string::npos;
}

const int fieldsPerLine = 10;

struct Size
{
    char name;
    int lines;
    int reps;
};

// Cell texts of a generated file: short fields of several kinds, a few empty
// ones, some with umlauts, and now and then one that holds the separator
// and is therefore quoted. The file is written the way the writer writes,
// so saving what was read gives the same bytes back.
std::string makeField(int row, int col)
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
            return std::string(names[h % 5]) + "; " + names[(h / 5) % 5];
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

std::string makeLine(int row)
{
    std::string line;
    for (int c = 0; c < fieldsPerLine; ++c) {
        const std::string field = makeField(row, c);
        if (field.find(sep) != std::string::npos)
            line += "\"" + field + "\"";
        else
            line += field;
        if (c + 1 < fieldsPerLine)
            line += sep;
    }
    return line + "\r\n";
}

void generate(const std::string& path, int lines)
{
    std::ofstream out(path, std::ios::binary);
    std::string block;
    for (int r = 0; r < lines; ++r) {
        block += makeLine(r);
        if (block.size() > (1u << 20)) {
            out << block;
            block.clear();
        }
    }
    out << block;
}

std::string fileBytes(const wxString& path)
{
    wxFFile file(path, "rb");
    std::string bytes(file.IsOpened() ? file.Length() : 0, '\0');
    if (!bytes.empty())
        file.Read(&bytes[0], bytes.size());
    return bytes;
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

long maxRssKb()
{
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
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

using Cells = std::vector<std::vector<wxString>>;

// Reads and decodes the file as the reader does (the automatic conversion of
// the whole file), cuts it into lines and the lines into cell texts with the
// reader's field scan: one string per cell and nothing else.
Cells readCells(const wxString& path)
{
    wxFile file(path);
    const size_t size = static_cast<size_t>(file.Length());
    wxCharBuffer bytes(size);
    file.Read(bytes.data(), size);
    const wxString text(bytes.data(), wxConvAuto(), size);
    Cells rows;
    size_t width = 0;  // wxString has no move: vectors that grow copy every string
    const wxChar* p = text.wx_str();
    const wxChar* const end = p + text.length();
    while (p < end) {
        const wxChar* lineEnd = p;
        while (lineEnd < end && *lineEnd != '\r' && *lineEnd != '\n')
            ++lineEnd;
        std::vector<wxString> cells;
        cells.reserve(width);
        for (const wxChar* start = p; start < lineEnd || (start == lineEnd && start > p);) {
            const wxChar* stop = start < lineEnd ? scanField(start, lineEnd, sep) : lineEnd;
            cells.emplace_back();
            if (stop > start)
                cellText(start, stop, cells.back());
            if (stop >= lineEnd)
                break;
            start = stop + 1;
        }
        width = std::max(width, cells.size());
        rows.push_back(std::move(cells));
        p = lineEnd;
        if (p < end)
            p += (*p == '\r' && p + 1 < end && p[1] == '\n') ? 2 : 1;
    }
    return rows;
}

// Puts the lines together as the writer does (the cells up to the last
// non-empty one, joined by the separator, those holding it between quotes)
// straight into pieces of a million characters and hands them to `write`
// as UTF-8.
template <typename Write>
void buildLines(const Cells& rows, Write write)
{
    wxString chunk;
    chunk.reserve((1u << 20) + (1u << 17));
    for (const std::vector<wxString>& cells : rows) {
        size_t count = cells.size();
        while (count > 0 && cells[count - 1].empty())
            --count;
        for (size_t c = 0; c < count; ++c) {
            if (c > 0)
                chunk << sep;
            if (cells[c].find(sep) != wxString::npos)
                chunk << '"' << cells[c] << '"';
            else
                chunk << cells[c];
        }
        chunk << wxS("\r\n");
        if (chunk.length() >= (1u << 20)) {
            write(chunk);
            chunk.clear();
        }
    }
    write(chunk);
}

// The floor of saving: the lines written to a file.
void writeCells(const Cells& rows, const wxString& path)
{
    wxFile out(path, wxFile::write);
    buildLines(rows, [&](const wxString& chunk) { out.Write(chunk, wxConvUTF8); });
}

// Not a floor: the same, with the file-system work that a save does
// besides, to tell it from the work with the grid: the old file copied to
// .bak, the new one written beside it, synced and renamed over it.
void writeCellsSafely(const Cells& rows, const wxString& path)
{
    if (wxFile::Exists(path))
        wxCopyFile(path, path + ".bak", true);
    wxTempFile out(path);
    buildLines(rows, [&](const wxString& chunk) { out.Write(chunk, wxConvUTF8); });
    out.Flush();
    out.Commit();
}

// The window.

xqFrame* freshWindow(xqFrame* old)
{
    if (old) {
        old->Destroy();
        wxTheApp->ProcessIdle();
    }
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

struct Row
{
    std::string what;
    double ms;
    double baseMs;     // what the time is compared with; 0: nothing
    std::string base;  // its name
    long peakKb;       // 0: not measured
};

std::vector<Row> table;

struct Memory
{
    char size;
    long beforeKb;  // RSS of the process with a fresh window
    long openKb;    // RSS with the file open
    long peakKb;    // the highest RSS while it opened
    double perCell; // (open - before) per cell of the file, in bytes
};

std::vector<Memory> memory;

void report(const std::string& what, const std::vector<double>& times, double baseMs, const std::string& base,
            long peakKb)
{
    std::printf("%-26s", what.c_str());
    for (double t : times)
        std::printf(" %9.1f", t);
    std::printf("   median %9.1f ms", median(times));
    if (baseMs > 0)
        std::printf("  (%.3f x %s)", median(times) / baseMs, base.c_str());
    if (peakKb > 0)
        std::printf("  peak %ld MB", peakKb / 1024);
    std::printf("\n");
    std::fflush(stdout);
    table.push_back({what, median(times), baseMs, base, peakKb});
}

void runSize(const Size& size, const wxString& dir)
{
    const wxString path = dir + wxString::Format("/%c.csv", size.name);
    const wxString tiny = dir + "/tiny.csv";
    const wxString saved = dir + wxString::Format("/%c-saved.csv", size.name);
    generate(path.utf8_string(), size.lines);
    generate(tiny.utf8_string(), 10);
    const long cells = static_cast<long>(size.lines) * fieldsPerLine;
    std::printf("\n%c: %d lines x %d fields, %ld bytes\n", size.name, size.lines, fieldsPerLine,
                static_cast<long>(wxFileName::GetSize(path).GetValue()));

    // Floors.
    std::vector<double> readFloor, writeFloor, safeWrites;
    long readPeak = 0;
    if (measures('f')) {
        Cells rows;
        for (int i = 0; i < size.reps; ++i) {
            rows = Cells();
            malloc_trim(0);
            resetPeak();
            readFloor.push_back(millis([&] { rows = readCells(path); }));
            readPeak = std::max(readPeak, statusKb("VmHWM:"));
        }
        for (int i = 0; i < size.reps; ++i)
            writeFloor.push_back(millis([&] { writeCells(rows, dir + "/floor.csv"); }));
        for (int i = 0; i < size.reps; ++i)
            safeWrites.push_back(millis([&] { writeCellsSafely(rows, dir + "/floor.csv"); }));
        rows = Cells();
        malloc_trim(0);
        report(std::string("floor read ") + size.name, readFloor, 0, "", readPeak);
        report(std::string("floor write ") + size.name, writeFloor, 0, "", 0);
        report(std::string("write with .bak, sync ") + size.name, safeWrites, median(writeFloor), "floor", 0);
    }
    const double readBase = readFloor.empty() ? 0 : median(readFloor);
    const double writeBase = writeFloor.empty() ? 0 : median(writeFloor);

    // Opening, each time on a fresh window; a 10-line file right after.
    std::vector<double> opens, tinyOpens;
    long rssBefore = 0, rssAfter = 0, gridCells = 0;
    long openPeak = 0;
    xqFrame* frame = nullptr;
    const bool after = measures('a');
    for (int i = 0; i < (measures('o') || after ? size.reps : 1); ++i) {
        frame = freshWindow(frame);
        frame->Update();
        malloc_trim(0);
        const long before = statusKb("VmRSS:");
        resetPeak();
        if (measures('o'))
            opens.push_back(millis([&] { openIn(frame, path); }));
        else
            openIn(frame, path);
        openPeak = std::max(openPeak, statusKb("VmHWM:"));
        rssBefore = before;
        rssAfter = statusKb("VmRSS:");
        gridCells = static_cast<long>(xqCoFi->grid->GetNumberRows()) * xqCoFi->grid->GetNumberCols();
        if (xqCoFi->grid->GetNumberRows() != std::max(size.lines, 100))
            std::printf("!! the grid has %d rows\n", xqCoFi->grid->GetNumberRows());
        if (after)
            tinyOpens.push_back(millis([&] { openIn(frame, tiny); }));
    }
    if (!opens.empty()) {
        report(std::string("open ") + size.name, opens, readBase, "floor", openPeak);
        std::printf("%-26s RSS %ld MB before, %ld MB with the file open: %.0f bytes per cell of the file, "
                    "%.0f per cell of the grid (%ld)\n",
                    "", rssBefore / 1024, rssAfter / 1024, (rssAfter - rssBefore) * 1024.0 / cells,
                    (rssAfter - rssBefore) * 1024.0 / gridCells, gridCells);
        memory.push_back({size.name, rssBefore, rssAfter, openPeak, (rssAfter - rssBefore) * 1024.0 / cells});
    }
    if (!tinyOpens.empty())
        report(std::string("open 10 lines after ") + size.name, tinyOpens, opens.empty() ? 0 : median(opens),
               std::string("open ") + size.name, 0);

    // Saving what is open, to a file of its own, which exists from the
    // second time on and is then copied to .bak first, as on every Save.
    if (measures('s')) {
        if (!tinyOpens.empty())
            openIn(frame, path);
        std::vector<double> saves;
        for (int i = 0; i < size.reps; ++i) {
            xqCoFi->fullPath = saved;
            saves.push_back(millis([&] { frame->saveFile(false); }));
        }
        report(std::string("save ") + size.name, saves, writeBase, "floor", 0);
        if (fileBytes(saved) != fileBytes(path))
            std::printf("!! the saved file differs from the one read\n");
    }

    frame->Destroy();
    wxTheApp->ProcessIdle();
    for (const wxString& name : {path, saved, saved + ".bak", dir + "/floor.csv", dir + "/floor.csv.bak"})
        if (wxFileExists(name))
            wxRemoveFile(name);
    malloc_trim(0);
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
            else if (arg == "--no-dialog")
                xqProgress::delay = std::chrono::hours(1);
            else if (arg == "--only" && i + 1 < argc)
                phases = argv[++i].utf8_string();
            else
                letters += arg;
        }
        if (letters.empty())
            letters = "SML";
        for (Size s : {Size{'S', 10000, 5}, Size{'M', 100000, 5}, Size{'L', 1000000, 3}}) {
            if (letters.Find(s.name) == wxNOT_FOUND)
                continue;
            if (reps > 0)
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
        return wxApp::OnRun();
    }

private:
    void run()
    {
        char pattern[] = "/tmp/tarnel-bench-XXXXXX";
        const wxString dir = wxString::FromUTF8(mkdtemp(pattern));
        std::printf("tarnel benchmark on %ld cores, %s; times in ms, each run then the median\n",
                    sysconf(_SC_NPROCESSORS_ONLN), cpuModel().c_str());
        for (const Size& size : sizes)
            runSize(size, dir);
        wxFileName::Rmdir(dir, wxPATH_RMDIR_RECURSIVE);
        delete xqCoFi;
        xqCoFi = nullptr;

        std::printf("\n| case | median ms | compared with | ratio | peak MB |\n|---|---:|---|---:|---:|\n");
        for (const Row& row : table) {
            std::printf("| %s | %.1f | ", row.what.c_str(), row.ms);
            if (row.baseMs > 0)
                std::printf("%s (%.1f ms) | %.3f | ", row.base.c_str(), row.baseMs, row.ms / row.baseMs);
            else
                std::printf(" |  | ");
            if (row.peakKb > 0)
                std::printf("%ld |\n", row.peakKb / 1024);
            else
                std::printf(" |\n");
        }
        std::printf("\n| file open | RSS before | RSS open | peak while opening | bytes per cell |\n"
                    "|---|---:|---:|---:|---:|\n");
        for (const Memory& m : memory)
            std::printf("| %c | %ld MB | %ld MB | %ld MB | %.0f |\n", m.size, m.beforeKb / 1024, m.openKb / 1024,
                        m.peakKb / 1024, m.perCell);
        std::printf("\nprocess peak (ru_maxrss): %ld MB\n", maxRssKb() / 1024);
    }

    wxString letters;
    std::vector<Size> sizes;
};
}  // namespace

wxIMPLEMENT_APP(BenchApp);
