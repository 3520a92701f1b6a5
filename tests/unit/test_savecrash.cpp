// A save killed at any of its steps leaves the file whole, with its old or
// its new content, and NAME.bak whole; a clean save syncs and renames in the
// one order that keeps this true after a power cut as well. Both run the save
// in a process of its own (tarnel_savechild), which can die without taking
// the tests with it and which strace can follow. The kills run on Windows
// too; permissions, leases and the trace are Linux's.
#include "files.h"
#include "savechild.h"

#include "document/xqSeams.h"

#include <gtest/gtest.h>
#include <wx/dir.h>
#include <wx/filename.h>

#ifdef __WINDOWS__
#include <wx/stdpaths.h>

#include <windows.h>
#else
#include "leaseprobe.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#ifndef __WINDOWS__
extern char** environ;
#endif

namespace
{
const std::string olderBytes = "uralt\r\n";
const std::string oldBytes = "alt;datei\r\nzweite;zeile\r\n";
const std::string newBytes = "neu;datei\r\nzweite;zeile\r\ndritte;zeile\r\n";

#ifdef __WINDOWS__
// One argument of a command line, quoted so that the C library of the
// program started splits it out again as it was.
std::wstring quoted(const std::string& utf8)
{
    const std::wstring arg(wxString::FromUTF8(utf8).wc_str());
    std::wstring out = L"\"";
    size_t backslashes = 0;
    for (const wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes before a quote are doubled, and the quote escaped.
        out.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(2 * backslashes, L'\\');  // before the closing quote
    return out + L"\"";
}

// Runs a program and waits for it. Its exit code; -1 when it cannot be
// started.
int run(const std::vector<std::string>& argv)
{
    std::wstring line;
    for (const std::string& arg : argv)
        line += (line.empty() ? L"" : L" ") + quoted(arg);
    STARTUPINFOW start = {};
    start.cb = sizeof start;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &start, &process))
        return -1;
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<int>(code);
}

bool exitedWith(int status, int code)
{
    return status != -1 && status == code;
}

// Ended at its step, with no chance to finish anything.
bool killed(int status)
{
    return status == static_cast<int>(savechildKilled);
}

// The child lies beside the test program.
std::string saveChild()
{
    const wxFileName self(wxStandardPaths::Get().GetExecutablePath());
    return wxFileName(self.GetPath(), "tarnel_savechild.exe").GetFullPath().utf8_string();
}
#else
// Runs a program (found on PATH) and waits for it; its standard error goes
// to the file `errors` when one is named. Its wait status; -1 when it
// cannot be started.
int run(const std::vector<std::string>& argv, const std::string& errors = std::string())
{
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!errors.empty())
        posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid;
    const int started = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0)
        return -1;
    int status = -1;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

bool exitedWith(int status, int code)
{
    return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == code;
}

bool killed(int status)
{
    return status != -1 && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

std::string saveChild()
{
    return TARNEL_SAVECHILD;
}
#endif

// The command line of a process that saves the new bytes to `path`, and
// kills itself at `step` when one is given.
std::vector<std::string> saving(const wxString& path, int step = -1)
{
    std::vector<std::string> argv = {saveChild(), path.utf8_string(), newBytes};
    if (step >= 0)
        argv.push_back(std::to_string(step));
    return argv;
}

std::set<std::string> namesIn(const wxString& dir)
{
    std::set<std::string> names;
    wxDir d(dir);
    wxString name;
    for (bool more = d.GetFirst(&name, wxEmptyString, wxDIR_FILES | wxDIR_DIRS | wxDIR_HIDDEN); more;
         more = d.GetNext(&name))
        names.insert(name.utf8_string());
    return names;
}

// A save's temporary files: the file's or the copy's name, a dot and six
// random characters. Never a name that a user or another program takes for
// the file.
const std::regex temporary(R"(((?:.*/)?\w+\.csv(\.bak)?)\.[A-Za-z0-9]{6})");

struct Kill
{
    xqSaveStep step;
    const char* name;
    bool fileIsNew;  // the file holds the new bytes, else the old ones (or none)
    bool bakIsOld;   // NAME.bak holds the old bytes, else the copy before them
    bool linked;     // reached where the old file becomes the .bak by a link
    bool copied;     // reached where it is copied
};

const Kill kills[] = {
    {xqSaveStep::bakLinked, "bakLinked", false, false, true, false},
    {xqSaveStep::bakCreated, "bakCreated", false, false, false, true},
    {xqSaveStep::bakWritten, "bakWritten", false, false, false, true},
    {xqSaveStep::bakSynced, "bakSynced", false, false, true, true},
    {xqSaveStep::tempCreated, "tempCreated", false, false, true, true},
    {xqSaveStep::bakInPlace, "bakInPlace", false, true, true, true},
    {xqSaveStep::partWritten, "partWritten", false, true, true, true},
    {xqSaveStep::tempSynced, "tempSynced", false, true, true, true},
    {xqSaveStep::replaced, "replaced", true, true, true, true},
    {xqSaveStep::folderSynced, "folderSynced", true, true, true, true},
};

// How the old file is kept: it becomes the .bak by a second name where it
// has one name only; a file with another name already (here in another
// folder) is copied. Windows makes no second names: there every old file is
// copied.
enum class Keep
{
    none,  // no old file
    link,
    copy,
};

#ifdef __WINDOWS__
const Keep keeps[] = {Keep::copy, Keep::none};
const char* const copiedFile = " over a file";
#else
const Keep keeps[] = {Keep::link, Keep::copy, Keep::none};
const char* const copiedFile = " over a file with two names";

// The mode of the temporary file in the folder for the new content, or for
// the copy of the old one (`bak`); 0 when there is none.
mode_t temporaryMode(const wxString& dir, bool bak)
{
    std::smatch parts;
    for (const std::string& name : namesIn(dir)) {
        struct stat st;
        if (std::regex_match(name, parts, temporary) && parts[2].matched == bak &&
            stat((dir + "/" + wxString::FromUTF8(name)).fn_str(), &st) == 0)
            return st.st_mode & 07777;
    }
    return 0;
}
#endif

TEST(SaveCrash, KilledAtAnyStepTheFileIsOldOrNewAndTheCopyWhole)
{
    for (const Kill& kill : kills) {
        for (const Keep keep : keeps) {
            const bool existing = keep != Keep::none;
            // A file that is not there yet has no copy to make.
            const bool bakStep = kill.step < xqSaveStep::tempCreated || kill.step == xqSaveStep::bakInPlace;
            if ((!existing && bakStep) || (keep == Keep::link && !kill.linked) || (keep == Keep::copy && !kill.copied))
                continue;
            SCOPED_TRACE(std::string(kill.name) + (keep == Keep::link   ? " over a file"
                                                   : keep == Keep::copy ? copiedFile
                                                                        : " as a new file"));
            TempDir tmp;
            const wxString path = tmp.path("t.csv");
            if (existing) {
                writeFile(path, oldBytes);
                writeFile(path + ".bak", olderBytes);
            }
#ifndef __WINDOWS__
            TempDir elsewhere;
            if (existing) {
                ASSERT_EQ(chmod(path.fn_str(), 0644), 0);
            }
            if (keep == Keep::copy) {
                ASSERT_EQ(link(path.fn_str(), elsewhere.path("zweiter-name").fn_str()), 0);
            }
#endif
            const int status = run(saving(path, static_cast<int>(kill.step)));
            ASSERT_TRUE(killed(status)) << "the save did not reach the step; status " << status;

            if (kill.fileIsNew)
                EXPECT_EQ(readFile(path), newBytes);
            else if (existing)
                EXPECT_EQ(readFile(path), oldBytes);
            else
                EXPECT_FALSE(wxFileExists(path));
            if (existing)
                EXPECT_EQ(readFile(path + ".bak"), kill.bakIsOld ? oldBytes : olderBytes);
            else
                EXPECT_FALSE(wxFileExists(path + ".bak"));
#ifndef __WINDOWS__
            if (keep == Keep::copy) {
                EXPECT_EQ(readFile(elsewhere.path("zweiter-name")), oldBytes);
            }
#endif
            int temporaries = 0;
            for (const std::string& name : namesIn(tmp.dir())) {
                if (name == "t.csv" || name == "t.csv.bak")
                    continue;
                EXPECT_TRUE(std::regex_match(name, temporary)) << name;
                ++temporaries;
            }
            // The copy of the old content until it is NAME.bak, and the new
            // content's file, which exists before the copy takes that name.
            EXPECT_LE(temporaries, existing && kill.step == xqSaveStep::tempCreated ? 2 : 1);
#ifndef __WINDOWS__
            // A temporary file that will hold the old or the new content is
            // the owner's alone until it has the file's permissions.
            if (existing && kill.step == xqSaveStep::tempCreated) {
                EXPECT_EQ(temporaryMode(tmp.dir(), false), 0600u);
            }
            if (existing && kill.step == xqSaveStep::bakCreated) {
                EXPECT_EQ(temporaryMode(tmp.dir(), true), 0600u);
            }
#endif

            // The next save goes through as if nothing had happened.
            const bool there = wxFileExists(path);
            const std::string before = there ? readFile(path) : "";
            ASSERT_TRUE(exitedWith(run(saving(path)), 0));
            EXPECT_EQ(readFile(path), newBytes);
            if (there) {
                EXPECT_EQ(readFile(path + ".bak"), before);
            }
        }
    }
}

#ifndef __WINDOWS__
// A save killed after the old file got its second name leaves that name
// (t.csv.bak.xxxxxx), a hard link that would keep the old content's blocks
// on the disk for good. The next save removes it: it can prove the name its
// own, one more name of the file. A file of the user's under a name of the
// same pattern, and a temporary file it cannot prove its own, stay.
TEST(SaveCrash, TheNextSaveRemovesTheLinkAKilledSaveLeft)
{
    TempDir tmp;
    const wxString path = writeFile(tmp.path("t.csv"), oldBytes);
    const wxString users = writeFile(tmp.path("t.csv.bak.backup"), "meins\n");
    ASSERT_TRUE(killed(run(saving(path, static_cast<int>(xqSaveStep::bakLinked)))));
    ASSERT_EQ(namesIn(tmp.dir()).size(), 3u);
    ASSERT_TRUE(exitedWith(run(saving(path)), 0));
    EXPECT_EQ(namesIn(tmp.dir()), (std::set<std::string>{"t.csv", "t.csv.bak", "t.csv.bak.backup"}));
    EXPECT_EQ(readFile(path), newBytes);
    EXPECT_EQ(readFile(path + ".bak"), oldBytes);
    EXPECT_EQ(readFile(users), "meins\n");
}

// A save killed while it wrote the new content leaves that file
// (t.csv.xxxxxx), part of the content. The next save removes it: the mark
// the save left in the state folder names it with its identity. A file of
// the user's under a name of the same pattern stays, and so does a file
// put under the leftover's name since, which the mark does not name.
TEST(SaveCrash, TheNextSaveRemovesThePartOfTheContentAKilledSaveLeft)
{
    for (const bool replacedSince : {false, true}) {
        SCOPED_TRACE(replacedSince ? "another file under its name since" : "as the save left it");
        TempDir tmp;
        const wxString path = writeFile(tmp.path("t.csv"), oldBytes);
        const wxString users = writeFile(tmp.path("t.csv.meins1"), "meins\n");
        ASSERT_TRUE(killed(run(saving(path, static_cast<int>(xqSaveStep::partWritten)))));
        std::set<std::string> names = namesIn(tmp.dir());
        ASSERT_EQ(names.size(), 4u);
        for (const char* known : {"t.csv", "t.csv.bak", "t.csv.meins1"})
            names.erase(known);
        const wxString left = tmp.path(wxString::FromUTF8(*names.begin()));
        struct statx born;
        if (statx(AT_FDCWD, left.fn_str(), 0, STATX_BTIME, &born) != 0 || !(born.stx_mask & STATX_BTIME))
            GTEST_SKIP() << "the file system keeps no time of birth, by which the leftover is told from a new file";
        if (replacedSince) {
            ASSERT_TRUE(wxRemoveFile(left));
            writeFile(left, "nicht von tarnel\n");
        }
        ASSERT_TRUE(exitedWith(run(saving(path)), 0));
        std::set<std::string> expected = {"t.csv", "t.csv.bak", "t.csv.meins1"};
        if (replacedSince)
            expected.insert(*names.begin());
        EXPECT_EQ(namesIn(tmp.dir()), expected);
        EXPECT_EQ(readFile(path), newBytes);
        EXPECT_EQ(readFile(users), "meins\n");
        if (replacedSince) {
            EXPECT_EQ(readFile(left), "nicht von tarnel\n");
        }
    }
}

// Out of memory, a load or a save ends with a message, never with the
// process. The child may take only a little more address space than it has
// when it starts its work, far less than the file: the file cannot be
// mapped, and a copy in memory could not be made. The load refuses the file
// and says why; the save of a file with a second name, whose old content is
// copied to the .bak rather than linked, copies it a piece at a time and
// goes through.
TEST(SaveMemory, WithTooLittleMemoryALoadRefusesAndASaveCopiesInPieces)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // The sanitizers' own bookkeeping needs more address space than the
    // child is given, and it ends the child before the program can answer.
    GTEST_SKIP() << "built with a sanitizer, which cannot run under an address-space limit";
#endif
    TempDir tmp;
    TempDir logs;
    const std::string line = "eins;zwei;drei;vier;fuenf;sechs;sieben\r\n";
    std::string big;
    while (big.size() < (size_t(48) << 20))
        big += line;
    const wxString path = writeFile(tmp.path("gross.csv"), big);
    const std::string errors = logs.path("fehler").utf8_string();

    const int loaded = run({saveChild(), "--room", "16", "--open", path.utf8_string()}, errors);
    EXPECT_TRUE(exitedWith(loaded, 1)) << "status " << loaded << ": " << readFile(errors);
    EXPECT_NE(readFile(errors).find("reicht der Speicher nicht"), std::string::npos) << readFile(errors);

    ASSERT_EQ(link(path.fn_str(), tmp.path("zweiter-name").fn_str()), 0);
    std::vector<std::string> argv = saving(path);
    argv.insert(argv.begin() + 1, {"--room", "16"});
    const int saved = run(argv, errors);
    EXPECT_TRUE(exitedWith(saved, 0)) << "status " << saved << ": " << readFile(errors);
    EXPECT_EQ(readFile(path), newBytes);
    EXPECT_TRUE(readFile(path + ".bak") == big);
    EXPECT_TRUE(readFile(tmp.path("zweiter-name")) == big);
}

// A save respects the file's own permission: a file the user may not write
// is not replaced, although the folder would let the rename through, and the
// user is told. Where the test runs as root, the save runs as nobody, since
// root may write any file; root's own save of such a file goes through, as
// an administrator's does.
TEST(SavePermission, AFileTheUserMayNotWriteIsNotReplaced)
{
    TempDir tmp;
    TempDir logs;
    const bool root = geteuid() == 0;
    const uid_t user = root ? 65534 : geteuid();
    const gid_t group = root ? 65534 : getegid();
    const auto savingAs = [&](const wxString& path) {
        std::vector<std::string> argv = saving(path);
        if (root)
            argv.insert(argv.begin() + 1, {"--as", std::to_string(user)});
        return argv;
    };
    // A shared folder, where everybody may make and rename files.
    const wxString shared = tmp.path("geteilt");
    ASSERT_TRUE(wxMkdir(shared));
    ASSERT_EQ(chmod(tmp.dir().fn_str(), 0755), 0);
    ASSERT_EQ(chmod(shared.fn_str(), 0777), 0);
    const std::string errors = logs.path("fehler").utf8_string();

    // Another user's file, or the user's own made read-only.
    const wxString theirs = writeFile(shared + "/fremd.csv", oldBytes);
    ASSERT_EQ(chmod(theirs.fn_str(), root ? 0644 : 0444), 0);
    EXPECT_TRUE(exitedWith(run(savingAs(theirs), errors), 1));
    EXPECT_EQ(readFile(theirs), oldBytes);
    struct stat st;
    ASSERT_EQ(stat(theirs.fn_str(), &st), 0);
    EXPECT_EQ(st.st_uid, geteuid());
    EXPECT_EQ(namesIn(shared), (std::set<std::string>{"fremd.csv"}));
    EXPECT_NE(readFile(errors).find("\"" + theirs.utf8_string() + "\" wurde nicht gespeichert: keine "
                                    "Schreibberechtigung f\xC3\xBCr die Datei"),
              std::string::npos)
        << readFile(errors);

    // The user's own file that they may write: saved.
    const wxString own = writeFile(shared + "/eigen.csv", oldBytes);
    ASSERT_EQ(chown(own.fn_str(), user, group), 0);
    ASSERT_EQ(chmod(own.fn_str(), 0644), 0);
    EXPECT_TRUE(exitedWith(run(savingAs(own)), 0));
    EXPECT_EQ(readFile(own), newBytes);
    EXPECT_EQ(readFile(own + ".bak"), oldBytes);

    if (root) {
        EXPECT_TRUE(exitedWith(run(saving(theirs)), 0));
        EXPECT_EQ(readFile(theirs), newBytes);

        // A folder that keeps its users' files apart (sticky, as /tmp):
        // another user's NAME.bak there cannot be replaced, and the user is
        // told which file is in the way rather than "no permission".
        const wxString sticky = tmp.path("klebrig");
        ASSERT_TRUE(wxMkdir(sticky));
        ASSERT_EQ(chmod(sticky.fn_str(), 01777), 0);
        const wxString mine = writeFile(sticky + "/daten.csv", oldBytes);
        ASSERT_EQ(chown(mine.fn_str(), user, group), 0);
        const wxString planted = writeFile(sticky + "/daten.csv.bak", "fremd");
        const std::string told = logs.path("bak").utf8_string();
        EXPECT_TRUE(exitedWith(run(savingAs(mine), told), 1));
        EXPECT_EQ(readFile(mine), oldBytes);
        EXPECT_EQ(readFile(planted), "fremd");
        EXPECT_NE(readFile(told).find("die vorhandene Sicherungskopie \"daten.csv.bak\" geh\xC3\xB6rt einem anderen "
                                      "Benutzer und darf nicht ersetzt werden"),
                  std::string::npos)
            << readFile(told);
    }
}

// The lease takes its signal only where nothing else in the process handles
// it already: another handler is left as it is, and the file is read as a
// copy instead.
TEST(SaveLease, ASignalHandledElsewhereIsLeftAloneAndTheFileReadAsACopy)
{
    TempDir tmp;
    SKIP_WITHOUT_LEASES(tmp.dir());
    const wxString path = writeFile(tmp.path("t.csv"), oldBytes);
    const std::string name = path.utf8_string();
    EXPECT_TRUE(exitedWith(run({saveChild(), "--lease", name}), 0));
    EXPECT_TRUE(exitedWith(run({saveChild(), "--lease", "--taken", name}), 1));
}

// One event of the trace: the call and the names it touched, short.
std::string event(const std::string& line, const std::vector<std::string>& dirs)
{
    static const std::regex call(R"(^\d+\s+(\w+)\((.*)\)\s+=\s+(-?\d+))");
    static const std::regex quoted(R"lit("([^"]*)")lit");
    static const std::regex descriptor(R"(^\d+<([^>]*)>)");
    std::smatch m;
    if (!std::regex_search(line, m, call))
        return "";
    const std::string name = m[1], args = m[2], result = m[3];

    // A path in the folder, with the random part of a temporary name hidden.
    const auto shorten = [&dirs](const std::string& path) -> std::string {
        for (const std::string& dir : dirs) {
            if (path == dir)
                return "folder";
            if (path.compare(0, dir.size() + 1, dir + "/") != 0)
                continue;
            std::string rest = path.substr(dir.size() + 1);
            std::smatch t;
            if (std::regex_match(rest, t, temporary))
                rest = t[1].str() + ".*";
            return rest;
        }
        return "";
    };
    std::vector<std::string> paths;
    if (name == "fsync" || name == "fdatasync" || name == "ftruncate") {
        std::smatch d;
        if (std::regex_search(args, d, descriptor))
            paths.push_back(d[1]);
    } else {
        // Opened read-only is no event: only files written to are.
        if (name == "openat" && args.find("O_WRONLY") == std::string::npos &&
            args.find("O_RDWR") == std::string::npos && args.find("O_CREAT") == std::string::npos &&
            args.find("O_TRUNC") == std::string::npos)
            return "";
        for (auto q = std::sregex_iterator(args.begin(), args.end(), quoted); q != std::sregex_iterator(); ++q)
            paths.push_back((*q)[1]);
    }
    std::string text = name == "openat"                 ? "open for writing"
                       : name.substr(0, 6) == "rename" ? "rename"
                       : name.substr(0, 4) == "link"   ? "link"
                                                       : name;
    bool ours = false;
    for (const std::string& path : paths) {
        const std::string shortPath = shorten(path);
        ours = ours || !shortPath.empty();
        text += " " + (shortPath.empty() ? path : shortPath);
    }
    if (result != "0" && name != "openat")
        text += " failed";
    return ours ? text : "";
}

// The events of a save to `path` (the name given) in `folder`, traced by
// strace: the calls that write, sync, link or rename, with the names in the
// folder shortened.
std::vector<std::string> tracedSave(const wxString& folder, const wxString& path)
{
    TempDir logs;
    const std::string log = logs.path("trace").utf8_string();
    std::vector<std::string> argv = {"strace", "-f", "-y", "-qq", "-o", log, "-e",
                                     "trace=openat,creat,fsync,fdatasync,rename,renameat,renameat2,"
                                     "unlink,unlinkat,link,linkat,truncate,ftruncate"};
    // LeakSanitizer cannot run under a tracer; the sanitizer build checks the
    // same process for leaks in the crash test.
    const char* asan = std::getenv("ASAN_OPTIONS");
    argv.push_back("-E");
    argv.push_back(std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : "") + "detect_leaks=0");
    for (const std::string& arg : saving(path))
        argv.push_back(arg);
    EXPECT_TRUE(exitedWith(run(argv), 0));

    // A descriptor's path is traced as the real one, a name as it was given.
    const std::string given = folder.utf8_string();
    const std::vector<std::string> dirs = {given, std::filesystem::canonical(given).string()};
    std::vector<std::string> events;
    std::ifstream in(log);
    // A call that another thread's call interrupts in the trace comes in two
    // lines, "<unfinished ...>" and "<... NAME resumed>": joined again.
    static const std::regex resumed(R"(^(\d+)\s+<\.\.\. \w+ resumed>(.*)$)");
    const std::string unfinished = " <unfinished ...>";
    std::map<std::string, std::string> pending;
    for (std::string line; std::getline(in, line);) {
        const std::string pid = line.substr(0, line.find(' '));
        const size_t cut = line.find(unfinished);
        if (cut != std::string::npos) {
            pending[pid] = line.substr(0, cut);
            continue;
        }
        std::smatch m;
        if (std::regex_match(line, m, resumed)) {
            // The matches point into `line`: take them before it changes.
            const std::string thread = m[1].str();
            const std::string rest = m[2].str();
            line = pending[thread] + rest;
            pending.erase(thread);
        }
        const std::string e = event(line, dirs);
        if (!e.empty())
            events.push_back(e);
    }
    return events;
}

// strace is one of the build packages (scripts/setup.sh); a container may
// still forbid tracing.
#define SKIP_WITHOUT_STRACE()                                                              \
    do {                                                                                   \
        const int probe = run({"strace", "-qq", "-o", "/dev/null", "true"});               \
        ASSERT_NE(probe, -1) << "strace is missing: scripts/setup.sh installs it";         \
        if (!exitedWith(probe, 0))                                                         \
            GTEST_SKIP() << "strace cannot trace here";                                    \
    } while (false)

// The old file becomes the .bak by a second name, made under a temporary
// name, synced, and renamed once the new content's file exists: not a byte
// of it is read or written. Where it has a second name already, it is
// copied as before.
TEST(SaveTrace, OldFileLinkedSyncedAndInPlaceThenNewContentSyncedAndRenamedThenFolderSynced)
{
    SKIP_WITHOUT_STRACE();
    TempDir tmp;
    const wxString path = tmp.path("t.csv");
    writeFile(path, oldBytes);
    const std::vector<std::string> linked = {
        "link t.csv t.csv.bak.*",
        "fsync t.csv",
        "open for writing t.csv.*",
        "rename t.csv.bak.* t.csv.bak",
        "fsync t.csv.*",
        "rename t.csv.* t.csv",
        "fsync folder",
    };
    EXPECT_EQ(tracedSave(tmp.dir(), path), linked);
    EXPECT_EQ(readFile(path), newBytes);
    EXPECT_EQ(readFile(path + ".bak"), oldBytes);

    TempDir elsewhere;
    writeFile(path, oldBytes);
    ASSERT_EQ(link(path.fn_str(), elsewhere.path("zweiter-name").fn_str()), 0);
    const std::vector<std::string> copied = {
        "open for writing t.csv.bak.*",
        "fsync t.csv.bak.*",
        "open for writing t.csv.*",
        "rename t.csv.bak.* t.csv.bak",
        "fsync t.csv.*",
        "rename t.csv.* t.csv",
        "fsync folder",
    };
    EXPECT_EQ(tracedSave(tmp.dir(), path), copied);
    EXPECT_EQ(readFile(path), newBytes);
    EXPECT_EQ(readFile(path + ".bak"), oldBytes);
    EXPECT_EQ(readFile(elsewhere.path("zweiter-name")), oldBytes);
}

// Saved through a symbolic link into another folder: the file there gets
// the new content, the .bak lies beside the link, and both folders are
// synced, since each had a rename.
TEST(SaveTrace, ThroughALinkIntoAnotherFolderBothFoldersAreSynced)
{
    SKIP_WITHOUT_STRACE();
    TempDir tmp;
    ASSERT_TRUE(wxMkdir(tmp.path("echt")));
    writeFile(tmp.path("echt/daten.csv"), oldBytes);
    const wxString path = tmp.path("t.csv");
    ASSERT_EQ(symlink("echt/daten.csv", path.fn_str()), 0);
    const std::vector<std::string> expected = {
        "link echt/daten.csv t.csv.bak.*",
        "fsync echt/daten.csv",
        "open for writing echt/daten.csv.*",
        "rename t.csv.bak.* t.csv.bak",
        "fsync echt/daten.csv.*",
        "rename echt/daten.csv.* echt/daten.csv",
        "fsync echt",
        "fsync folder",
    };
    EXPECT_EQ(tracedSave(tmp.dir(), path), expected);
    EXPECT_EQ(readFile(tmp.path("echt/daten.csv")), newBytes);
    EXPECT_EQ(readFile(path + ".bak"), oldBytes);
}
#endif
}  // namespace
