// Saving when the disk, the folder or the names around the file are against
// it. Whatever happens, the old content survives where the user can find it
// (the file itself or its .bak copy), and a save that did not happen is never
// shown as done: the title keeps its "*".
#include "filetest.h"
#include "logcapture.h"

#include "document/system/xqMapLease.h"
#include "leaseprobe.h"

#include <wx/dir.h>
#include <wx/file.h>
#include <wx/filefn.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/testing.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

namespace
{
const std::string oldBytes = "alt;datei\r\nzweite;zeile\r\n";

// A small tmpfs of our own, for a disk that is really full or a folder that
// is really read-only. Mounting needs root; without it the tests that need
// one are skipped.
class SmallDisk
{
public:
    explicit SmallDisk(const wxString& dir) : dir(dir)
    {
        wxMkdir(dir);
        mounted = mount("tmpfs", dir.fn_str(), "tmpfs", 0, "size=64k") == 0;
    }
    ~SmallDisk()
    {
        if (mounted)
            umount2(dir.fn_str(), MNT_DETACH);
    }
    bool ok() const { return mounted; }
    bool makeReadOnly()
    {
        return mount("tmpfs", dir.fn_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=64k") == 0;
    }

private:
    wxString dir;
    bool mounted = false;
};

std::set<std::string> namesIn(const wxString& dir)
{
    std::set<std::string> names;
    wxDir d(dir);
    wxString name;
    for (bool more = d.GetFirst(&name); more; more = d.GetNext(&name))
        names.insert(name.utf8_string());
    return names;
}

bool isLink(const wxString& path)
{
    struct stat st;
    return lstat(path.fn_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// One message for a save that did not happen: in German, naming the file the
// user chose (never a temporary file), and saying what failed.
void expectReported(const LogCapture& log, const wxString& path, const std::string& what)
{
    ASSERT_EQ(log.errors.size(), 1u);
    const std::string text = log.errors[0].utf8_string();
    EXPECT_EQ(text.rfind("\"" + path.utf8_string() + "\" wurde nicht gespeichert: ", 0), 0u) << text;
    EXPECT_NE(text.find(what), std::string::npos) << text;
}

class SaveFaultTest : public DocumentTest
{
protected:
    void TearDown() override
    {
        xqFileSeams = xqFileHooks();
        xqLeaseSeams.clear();
        DocumentTest::TearDown();
    }

    // Opens the old file and edits the table, as a user would before saving.
    void openAndEdit(const wxString& path)
    {
        writeFile(path, oldBytes);
        ASSERT_TRUE(frame->setFile(path));
        editCell(0, 0, "neu");
    }

    // A table too big for the small disk: about 200 kB.
    void makeBig()
    {
        for (int r = 0; r < 20; ++r)
            grid()->SetCellValue(r, 1, wxString('x', 10000));
    }

    void expectNotSaved(const wxString& name)
    {
        EXPECT_TRUE(frame->isChanged());
        EXPECT_EQ(frame->GetTitle(), "tarnel [" + name + "]*");
        EXPECT_EQ(frame->getTitleName(), name);
    }
};

TEST_F(SaveFaultTest, DiskFullKeepsTheOldFile)
{
    SmallDisk disk(tmp.path("klein"));
    if (!disk.ok())
        GTEST_SKIP() << "no tmpfs without root";
    const wxString path = tmp.path("klein/t.csv");
    openAndEdit(path);
    makeBig();
    LogCapture log;
    command(ID_SAVE);
    expectReported(log, path, "(kein Platz mehr auf dem Datenträger)");
    expectNotSaved("t.csv");
    EXPECT_EQ(readFile(path), oldBytes);
    // The copy is made first and holds the old content too; nothing else is
    // left behind.
    EXPECT_EQ(namesIn(tmp.path("klein")), (std::set<std::string>{"t.csv", "t.csv.bak"}));
}

// The same fault at each write of the new content, through the writer's seam.
TEST_F(SaveFaultTest, WriteErrorPartWayKeepsTheOldFile)
{
    const wxString path = tmp.path("t.csv");
    openAndEdit(path);
    // Three pieces of a million characters and a rest.
    for (int r = 0; r < 35; ++r)
        grid()->SetCellValue(r, 1, wxString('x', 100000));
    int writes = 0;
    xqFileSeams.allowWrite = [&writes] {
        ++writes;
        return true;
    };
    ASSERT_TRUE(frame->saveFile(false));
    ASSERT_GE(writes, 3);
    const std::string saved = readFile(path);
    editCell(0, 0, "neuer");

    for (int failing = 1; failing <= writes; ++failing) {
        SCOPED_TRACE(failing);
        int count = 0;
        xqFileSeams.allowWrite = [&count, failing] { return ++count != failing; };
        LogCapture log;
        EXPECT_FALSE(frame->saveFile(false));
        expectReported(log, path, "der neue Inhalt kann nicht geschrieben werden");
        expectNotSaved("t.csv");
        EXPECT_EQ(readFile(path), saved);
        EXPECT_EQ(namesIn(tmp.dir()), (std::set<std::string>{"t.csv", "t.csv.bak"}));
    }
}

TEST_F(SaveFaultTest, FolderNotWritableKeepsTheOldFile)
{
    const wxString dir = tmp.path("nurlesen");
    SmallDisk disk(dir);
    const wxString path = dir + "/t.csv";
    openAndEdit(path);
    if (geteuid() != 0)
        chmod(dir.fn_str(), 0555);
    else if (!disk.ok() || !disk.makeReadOnly())
        GTEST_SKIP() << "as root only a read-only mount stops writing, and it cannot be made here";
    LogCapture log;
    command(ID_SAVE);
    expectReported(log, path,
                   geteuid() != 0 ? "(keine Berechtigung)" : "(der Datenträger ist schreibgeschützt)");
    expectNotSaved("t.csv");
    EXPECT_EQ(readFile(path), oldBytes);
    chmod(dir.fn_str(), 0755);
}

// Whatever stands in the way, a save that does not happen says so, for the
// user's own file name, and leaves what is under the name as it was.
TEST_F(SaveFaultTest, EveryFailedSaveTellsTheUserWhatFailed)
{
    struct Case
    {
        const char* name;
        std::function<wxString()> prepare;  // starts the window, edits; the path saved to
        std::string what;                    // in the message
        std::string title;
    };
    const auto startWith = [this](const wxString& path) {
        restart(args({"tarnel", path}));
        editCell(0, 0, "neu");
        return path;
    };
    const Case cases[] = {
        {"a folder named at the start",
         [&] {
             wxMkdir(tmp.path("ordner.csv"));
             return startWith(tmp.path("ordner.csv"));
         },
         "unter diesem Namen liegt ein Ordner", "tarnel*"},
        {"a FIFO named at the start",
         [&] {
             mkfifo(tmp.path("rohr.csv").fn_str(), 0600);
             return startWith(tmp.path("rohr.csv"));
         },
         "keine gewöhnliche Datei", "tarnel*"},
        {"/dev/null named at the start", [&] { return startWith("/dev/null"); }, "keine gewöhnliche Datei",
         "tarnel*"},
        {"the open file replaced by a folder",
         [&] {
             const wxString path = tmp.path("weg.csv");
             openAndEdit(path);
             wxRemoveFile(path);
             wxMkdir(path);
             return path;
         },
         "unter diesem Namen liegt ein Ordner", "tarnel [weg.csv]*"},
        {"a folder under NAME.bak",
         [&] {
             const wxString path = tmp.path("b.csv");
             openAndEdit(path);
             wxMkdir(path + ".bak");
             return path;
         },
         "die Sicherungskopie \"b.csv.bak\" kann nicht angelegt werden", "tarnel [b.csv]*"},
        {"the folder gone", [&] { return startWith(tmp.path("fehlt/neu.csv")); },
         "im Ordner der Datei kann keine neue Datei angelegt werden (der Ordner ist nicht vorhanden)",
         "tarnel [neu.csv]*"},
        {"a write that fails",
         [&] {
             const wxString path = tmp.path("w.csv");
             openAndEdit(path);
             xqFileSeams.allowWrite = [] { return false; };
             return path;
         },
         "der neue Inhalt kann nicht geschrieben werden", "tarnel [w.csv]*"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const wxString path = c.prepare();
        const bool wasFolder = wxDirExists(path);
        const std::string before = wxFile::Exists(path) ? readFile(path) : "";
        LogCapture log;
        command(ID_SAVE);
        expectReported(log, path, c.what);
        EXPECT_TRUE(frame->isChanged());
        EXPECT_EQ(frame->GetTitle(), c.title);
        EXPECT_EQ(wxDirExists(path), wasFolder);
        if (wxFile::Exists(path)) {
            EXPECT_EQ(readFile(path), before);
        }
        xqFileSeams = xqFileHooks();
        wxSetWorkingDirectory(cwd);
    }
    struct stat st;
    ASSERT_EQ(stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    // Nothing left behind but what the cases made.
    EXPECT_EQ(namesIn(tmp.dir()), (std::set<std::string>{"ordner.csv", "rohr.csv", "weg.csv",
                                                          "b.csv", "b.csv.bak", "w.csv", "w.csv.bak"}));
}

// A step after the last write that fails (the sync and close of the new
// content, its rename over the file, the sync of the folder) is a save that
// did not happen: the user is told, the "*" stays, and the file holds its old
// or its new content whole, its copy the old. The next save goes through.
TEST_F(SaveFaultTest, AFailedStepAfterTheWriteIsToldAndLeavesTheFileWhole)
{
    struct Case
    {
        xqSaveStep step;
        std::string what;  // in the message
        bool fileIsNew;
    };
    const Case cases[] = {
        {xqSaveStep::tempSynced, "der neue Inhalt kann nicht auf den Datentr\xC3\xA4ger geschrieben werden", false},
        {xqSaveStep::replaced, "der neue Inhalt kann nicht an die Stelle der Datei treten", false},
        {xqSaveStep::folderSynced,
         "die Datei ist ersetzt, aber ihr Ordner l\xC3\xA4sst sich nicht auf den Datentr\xC3\xA4ger schreiben", true},
    };
    const std::string newBytes = "neu;datei\r\nzweite;zeile\r\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const wxString path = tmp.path("t.csv");
        if (wxFileExists(path + ".bak"))
            wxRemoveFile(path + ".bak");
        openAndEdit(path);
        xqFileSeams.failStep = [&c](xqSaveStep step) { return step == c.step; };
        {
            LogCapture log;
            command(ID_SAVE);
            expectReported(log, path, c.what);
        }
        expectNotSaved("t.csv");
        EXPECT_EQ(readFile(path), c.fileIsNew ? newBytes : oldBytes);
        EXPECT_EQ(readFile(path + ".bak"), oldBytes);
        EXPECT_EQ(namesIn(tmp.dir()), (std::set<std::string>{"t.csv", "t.csv.bak"}));

        xqFileSeams = xqFileHooks();
        command(ID_SAVE);
        EXPECT_FALSE(frame->isChanged());
        EXPECT_EQ(readFile(path), newBytes);
        wxSetWorkingDirectory(cwd);
    }
}

// Without a copy the old content would be gone after the save: the save does
// not happen.
TEST_F(SaveFaultTest, BakThatIsADirectoryStopsTheSave)
{
    const wxString path = tmp.path("t.csv");
    openAndEdit(path);
    wxMkdir(path + ".bak");
    command(ID_SAVE);
    expectNotSaved("t.csv");
    EXPECT_EQ(readFile(path), oldBytes);
    EXPECT_TRUE(wxDirExists(path + ".bak"));
    EXPECT_EQ(namesIn(tmp.dir()), (std::set<std::string>{"t.csv", "t.csv.bak"}));
}

// A link is kept and written through: the file it points to gets the new
// content, and the copy of the old one lies beside the link, under the name
// the user opened.
TEST_F(SaveFaultTest, SymbolicLinkStaysALinkAndIsWrittenThrough)
{
    wxMkdir(tmp.path("echt"));
    const wxString target = tmp.path("echt/daten.csv");
    const wxString link = tmp.path("t.csv");
    writeFile(target, oldBytes);
    ASSERT_EQ(symlink("echt/daten.csv", link.fn_str()), 0);
    ASSERT_TRUE(frame->setFile(link));
    editCell(0, 0, "neu");
    command(ID_SAVE);
    EXPECT_FALSE(frame->isChanged());
    EXPECT_EQ(frame->GetTitle(), "tarnel [t.csv]");
    EXPECT_TRUE(isLink(link));
    EXPECT_EQ(readFile(target), "neu;datei\r\nzweite;zeile\r\n");
    EXPECT_EQ(readFile(link + ".bak"), oldBytes);
    EXPECT_FALSE(isLink(link + ".bak"));
    EXPECT_EQ(namesIn(tmp.path("echt")), (std::set<std::string>{"daten.csv"}));

    // A link whose file is not there yet: the file is made where it points.
    const wxString dangling = tmp.path("neu.csv");
    ASSERT_EQ(symlink("echt/neu.csv", dangling.fn_str()), 0);
    wxFileName file(dangling);
    EXPECT_EQ(xqCoFi->saveGrFile(file), "neu.csv");
    EXPECT_TRUE(isLink(dangling));
    EXPECT_EQ(readFile(tmp.path("echt/neu.csv")), "neu;datei\r\nzweite;zeile\r\n");
}

// The new content takes the old file's place by a rename: the file keeps its
// permissions, and its owner and group where the process may set them (as
// root, any); its copy is as private as it was. A second name of the same
// file (a hard link) keeps the old content: the saved file is a new one.
TEST_F(SaveFaultTest, SavedFileKeepsPermissionsOwnerAndGroupButNoHardLink)
{
    const wxString path = tmp.path("t.csv");
    const wxString other = tmp.path("zweiter-name.csv");
    openAndEdit(path);
    ASSERT_EQ(link(path.fn_str(), other.fn_str()), 0);
    const bool root = geteuid() == 0;
    const uid_t owner = root ? 65534 : geteuid();
    const gid_t group = root ? 65534 : getegid();
    ASSERT_EQ(chown(path.fn_str(), owner, group), 0);
    ASSERT_EQ(chmod(path.fn_str(), 0640), 0);

    command(ID_SAVE);
    EXPECT_FALSE(frame->isChanged());
    EXPECT_EQ(readFile(path), "neu;datei\r\nzweite;zeile\r\n");
    for (const wxString& name : {path, path + ".bak"}) {
        SCOPED_TRACE(name.utf8_string());
        struct stat st;
        ASSERT_EQ(stat(name.fn_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0640u);
        EXPECT_EQ(st.st_uid, owner);
        EXPECT_EQ(st.st_gid, group);
    }
    EXPECT_EQ(readFile(other), oldBytes);
    EXPECT_EQ(namesIn(tmp.dir()), (std::set<std::string>{"t.csv", "t.csv.bak", "zweiter-name.csv"}));
}

// Temporary names always fit: a file whose name leaves no room for six more
// characters saves as any other. Where NAME.bak cannot exist, the save is
// refused and says what to do; the message stays short enough for a window.
TEST_F(SaveFaultTest, LongNamesSaveWhereTheirBakFitsAndAreRefusedWhereNot)
{
    const size_t most = 255;  // ext4, tmpfs, btrfs, xfs
    for (const size_t length : {245, 248, 251, 252, 255}) {
        SCOPED_TRACE(length);
        const wxString name = wxString('n', length - 4) + ".csv";
        const wxString path = tmp.path(name);
        openAndEdit(path);
        LogCapture log;
        const bool saved = frame->saveFile(false);
        if (length + 4 <= most) {
            EXPECT_TRUE(saved);
            EXPECT_TRUE(log.errors.empty());
            EXPECT_EQ(readFile(path), "neu;datei\r\nzweite;zeile\r\n");
            EXPECT_EQ(readFile(path + ".bak"), oldBytes);
        } else {
            EXPECT_FALSE(saved);
            expectNotSaved(name);
            EXPECT_EQ(readFile(path), oldBytes);
            ASSERT_EQ(log.errors.size(), 1u);
            const wxString text = log.errors[0];
            EXPECT_TRUE(text.Contains(L"der Name ist zu lang")) << text;
            EXPECT_TRUE(text.Contains(L"\"Speichern als..\"")) << text;
            // The path shows its start and its end, and no more than about
            // two lines of the window.
            EXPECT_TRUE(text.StartsWith("\"" + tmp.dir().Left(20))) << text;
            EXPECT_TRUE(text.Contains(wxString('n', 20) + ".csv\" wurde nicht gespeichert")) << text;
            EXPECT_LT(text.length(), 350u) << text;
        }
        // A new file of any length that fits has no .bak to make.
        wxRemoveFile(path + ".bak");
        wxRemoveFile(path);
        EXPECT_TRUE(frame->saveFile(false));
        EXPECT_EQ(readFile(path), "neu;datei\r\nzweite;zeile\r\n");
        wxRemoveFile(path);
        wxSetWorkingDirectory(cwd);
    }
    EXPECT_TRUE(namesIn(tmp.dir()).empty());
}

// Closing the window and answering Yes saves first; when that save does not
// happen, the window stays open with its table.
TEST_F(SaveFaultTest, WindowCloseAnsweredYesSavesAndClosesOnlyWhenSaved)
{
    const wxString path = tmp.path("t.csv");
    openAndEdit(path);
    wxMkdir(path + ".bak");
    wxTEST_DIALOG(frame->Close(false), wxExpectModal<wxMessageDialog>(wxYES));
    EXPECT_FALSE(closed());
    expectNotSaved("t.csv");
    EXPECT_EQ(readFile(path), oldBytes);

    wxRmdir(path + ".bak");
    wxTEST_DIALOG(frame->Close(false), wxExpectModal<wxMessageDialog>(wxYES));
    EXPECT_TRUE(closed());
    EXPECT_EQ(readFile(path), "neu;datei\r\nzweite;zeile\r\n");
    EXPECT_EQ(readFile(path + ".bak"), oldBytes);
}

// The read leases that this process holds, by the inode numbers of their
// files, as the system lists them.
std::multiset<unsigned long> leasedInodes()
{
    std::multiset<unsigned long> inodes;
    std::ifstream in("/proc/locks");
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string number, type, state, mode, device;
        long pid = 0;
        if (fields >> number >> type >> state >> mode >> pid >> device && type == "LEASE" && pid == getpid())
            inodes.insert(std::stoul(device.substr(device.rfind(':') + 1)));
    }
    return inodes;
}

unsigned long inodeOf(const wxString& path)
{
    struct stat st;
    return stat(path.fn_str(), &st) == 0 ? static_cast<unsigned long>(st.st_ino) : 0;
}

// The process's mappings (/proc/self/maps): whether the file of this inode is
// mapped, and the folders of the deleted files that are.
struct Mappings
{
    Mappings()
    {
        std::ifstream in("/proc/self/maps");
        for (std::string line; std::getline(in, line);) {
            std::istringstream fields(line);
            std::string range, perms, offset, device, path;
            unsigned long inode = 0;
            fields >> range >> perms >> offset >> device >> inode;
            std::getline(fields >> std::ws, path);
            inodes.insert(inode);
            const std::string deleted = " (deleted)";
            if (path.size() > deleted.size() && path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0)
                deletedIn.insert(path.substr(0, path.rfind('/')));
        }
    }
    std::set<unsigned long> inodes;
    std::set<std::string> deletedIn;
};

// Another program that rewrites the open file in place (a shell redirect,
// an export) changes nothing in the window: the cells keep what was read,
// the rows past the file's new end still read, and a save writes the table,
// not a mix of both. The file is mapped under a lease until the rewrite, and
// then the window's copy is private: in memory, or, where there is no memory
// for it, in a nameless file in the temporary folder or beside the file. A
// file that another descriptor holds open for writing as it is read gets no
// lease and is read as a copy at once.
TEST_F(SaveFaultTest, AFileRewrittenInPlaceElsewhereKeepsWhatTheWindowShows)
{
    std::string bytes;
    for (int line = 0; line < 5000; ++line)
        bytes += "zeile " + std::to_string(line) + ";wert\r\n";
    const char* tmpdir = std::getenv("TMPDIR");
    const std::string tempFolder = tmpdir && *tmpdir ? tmpdir : "/tmp";
    struct Case
    {
        const char* name;
        bool heldForWriting;
        bool noMemory;
        bool noTempFolder;
        std::string copyIn;  // the folder of the nameless copy; empty: in memory
    };
    const Case cases[] = {
        {"copied to memory", false, false, false, ""},
        {"no memory: a nameless file in the temporary folder", false, true, false, tempFolder},
        {"no memory, no temporary folder: a nameless file beside it", false, true, true, tmp.dir().utf8_string()},
        {"held open for writing: read as a copy", true, false, false, ""},
    };
    SKIP_WITHOUT_LEASES(tmp.dir());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const wxString path = writeFile(tmp.path("t.csv"), bytes);
        const unsigned long inode = inodeOf(path);
        const int writer = c.heldForWriting ? open(path.fn_str(), O_WRONLY) : -1;
        ASSERT_TRUE(frame->setFile(path));
        ASSERT_EQ(leasedInodes().count(inode), c.heldForWriting ? 0u : 1u);
        EXPECT_EQ(Mappings().inodes.count(inode), c.heldForWriting ? 0u : 1u);
        xqLeaseSeams.noMemory = c.noMemory;
        xqLeaseSeams.noTempFolder = c.noTempFolder;
        if (c.heldForWriting) {
            ASSERT_EQ(ftruncate(writer, 0), 0);
            ASSERT_EQ(write(writer, "x", 1), 1);
            close(writer);
        } else {
            const std::string command = "printf x > '" + path.utf8_string() + "'";
            ASSERT_EQ(std::system(command.c_str()), 0);
        }
        xqLeaseSeams.clear();
        ASSERT_EQ(readFile(path), "x");
        EXPECT_EQ(leasedInodes().count(inode), 0u);
        const Mappings after;
        EXPECT_EQ(after.inodes.count(inode), 0u);
        EXPECT_EQ(after.deletedIn.count(tempFolder) + after.deletedIn.count(tmp.dir().utf8_string()),
                  c.copyIn.empty() ? 0u : 1u);
        if (!c.copyIn.empty()) {
            EXPECT_EQ(after.deletedIn.count(c.copyIn), 1u);
        }
        EXPECT_EQ(rowTexts(0, 2), (std::vector<std::string>{"zeile 0", "wert"}));
        EXPECT_EQ(rowTexts(4999, 2), (std::vector<std::string>{"zeile 4999", "wert"}));
        // The file changed since it was read: Speichern asks first.
        bool saved = false;
        wxTEST_DIALOG(saved = frame->saveFile(false), wxExpectModal<wxMessageDialog>(wxYES));
        ASSERT_TRUE(saved);
        EXPECT_EQ(readFile(path), bytes);
        EXPECT_EQ(readFile(path + ".bak"), "x");
    }
}

// Where neither memory nor a temporary file can take the copy, the lease is
// kept: the writer waits, the table keeps its bytes, and the user is told to
// save the table elsewhere. Once a copy can be made, it is, and the writer
// may go on.
TEST_F(SaveFaultTest, WithoutRoomForACopyTheLeaseIsKeptAndTheUserTold)
{
    std::string bytes;
    for (int line = 0; line < 5000; ++line)
        bytes += "zeile " + std::to_string(line) + ";wert\r\n";
    SKIP_WITHOUT_LEASES(tmp.dir());
    const wxString path = writeFile(tmp.path("t.csv"), bytes);
    const unsigned long inode = inodeOf(path);
    ASSERT_TRUE(frame->setFile(path));
    ASSERT_EQ(leasedInodes().count(inode), 1u);
    xqLeaseSeams.noMemory = true;
    xqLeaseSeams.noTempFolder = true;
    xqLeaseSeams.noFileFolder = true;
    LogCapture log;
    // An open for writing that does not wait: it asks for the lease back and
    // fails at once while the lease stands.
    EXPECT_EQ(open(path.fn_str(), O_WRONLY | O_NONBLOCK), -1);
    EXPECT_EQ(errno, EWOULDBLOCK);
    for (int round = 0; round < 100 && log.errors.empty(); ++round) {
        wxMilliSleep(20);
        wxTheApp->ProcessIdle();
    }
    ASSERT_EQ(log.errors.size(), 1u);
    const wxString text = log.errors[0];
    EXPECT_TRUE(text.StartsWith("\"" + path + "\" wird von einem anderen Programm ge")) << text;
    EXPECT_TRUE(text.Contains(L"\"Speichern als..\"")) << text;
    EXPECT_EQ(leasedInodes().count(inode), 1u);
    EXPECT_EQ(rowTexts(4999, 2), (std::vector<std::string>{"zeile 4999", "wert"}));

    xqLeaseSeams.clear();
    for (int round = 0; round < 100 && leasedInodes().count(inode) != 0; ++round)
        wxMilliSleep(20);
    EXPECT_EQ(leasedInodes().count(inode), 0u);
    const int writer = open(path.fn_str(), O_WRONLY | O_TRUNC | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    EXPECT_EQ(write(writer, "x", 1), 1);
    close(writer);
    EXPECT_EQ(rowTexts(0, 2), (std::vector<std::string>{"zeile 0", "wert"}));
    EXPECT_EQ(rowTexts(4999, 2), (std::vector<std::string>{"zeile 4999", "wert"}));
    EXPECT_EQ(log.errors.size(), 1u);
}

// Each open takes a lease on its file and gives the one of the file before
// back: far more opens than there are slots all map their file.
TEST_F(SaveFaultTest, EveryOpenLeasesItsFileAndGivesTheLastOneBack)
{
    SKIP_WITHOUT_LEASES(tmp.dir());
    for (int open = 0; open < 40; ++open) {
        SCOPED_TRACE(open);
        const wxString path = writeFile(tmp.path(wxString::Format("t%d.csv", open % 3)), oldBytes);
        ASSERT_TRUE(frame->setFile(path));
        EXPECT_EQ(leasedInodes(), (std::multiset<unsigned long>{inodeOf(path)}));
        if (open % 5 == 4) {
            editCell(0, 0, "neu");
            ASSERT_TRUE(frame->saveFile(false));
        }
    }
}

// A file that another program starts to write between the lease and the
// mapping: the lease is given up at once, and the window shows what the
// file holds once the writer is through, read as a copy.
std::string writtenWhileMapping;

TEST_F(SaveFaultTest, AFileWrittenWhileItIsMappedIsReadAfresh)
{
    SKIP_WITHOUT_LEASES(tmp.dir());
    const wxString first = writeFile(tmp.path("erst.csv"), oldBytes);
    ASSERT_TRUE(frame->setFile(first));
    ASSERT_EQ(leasedInodes().count(inodeOf(first)), 1u);
    const wxString path = writeFile(tmp.path("t.csv"), oldBytes);
    writtenWhileMapping = path.utf8_string();
    xqLeaseSeams.beforeMap = [] {
        const int fd = open(writtenWhileMapping.c_str(), O_WRONLY | O_TRUNC);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(write(fd, "neu;wert\r\n", 10), 10);
        close(fd);
    };
    const bool loaded = frame->setFile(path);
    xqLeaseSeams.clear();
    ASSERT_TRUE(loaded);
    EXPECT_EQ(rowTexts(0, 2), (std::vector<std::string>{"neu", "wert"}));
    EXPECT_EQ(rowTexts(1, 2), (std::vector<std::string>{"", ""}));
    EXPECT_EQ(leasedInodes().count(inodeOf(path)), 0u);
    EXPECT_EQ(Mappings().inodes.count(inodeOf(path)), 0u);
}
}  // namespace

namespace
{
// A save copies the long runs of untouched records by reading the file
// rather than its mapping, as long as the lease vouches that the file still
// holds what the window shows. A writer that comes in the middle of that
// changes nothing in what is saved.
std::string rewrittenDuringSave;
int readsThroughFile = 0;
int rewriteAtRead = 0;

void rewriteInPlace()
{
    if (++readsThroughFile != rewriteAtRead)
        return;
    const int fd = open(rewrittenDuringSave.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    const std::string other(readFile(wxString::FromUTF8(rewrittenDuringSave)).size(), 'Z');
    EXPECT_EQ(pwrite(fd, other.data(), other.size(), 0), static_cast<ssize_t>(other.size()));
    close(fd);
}

TEST_F(SaveFaultTest, AnUntouchedFileIsSavedAsTheWindowShowsItEvenWhenRewrittenMeanwhile)
{
    std::string lines;
    for (int line = 0; line < 200000; ++line)
        lines += "zeile " + std::to_string(line) + ";wert " + std::to_string(line * 7) + "\r\n";
    struct Case
    {
        const char* name;
        std::string mark;
        int rewriteAt;  // the read through the file before which a writer comes; 0: none
    };
    const Case cases[] = {
        {"nobody writes", "", 0},
        {"after a byte-order mark", "\xEF\xBB\xBF", 0},
        {"a writer before the first read", "", 1},
        {"a writer in the middle", "", 3},
    };
    SKIP_WITHOUT_LEASES(tmp.dir());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const wxString path = writeFile(tmp.path("gross.csv"), c.mark + lines);
        ASSERT_TRUE(frame->setFile(path));
        rewrittenDuringSave = path.utf8_string();
        readsThroughFile = 0;
        rewriteAtRead = c.rewriteAt;
        xqLeaseSeams.beforeRead = rewriteInPlace;
        const bool saved = frame->saveFile(false);
        xqLeaseSeams.clear();
        ASSERT_TRUE(saved);
        EXPECT_GE(readsThroughFile, std::max(c.rewriteAt, 1));
        EXPECT_TRUE(readFile(path) == c.mark + lines) << "the saved file differs from what was read";
        EXPECT_EQ(rowTexts(199999, 2), (std::vector<std::string>{"zeile 199999", "wert 1399993"}));
    }
}
}  // namespace

// A save that cannot make the new content's file leaves the old NAME.bak
// as it was: the old content takes that name only once the file exists.
TEST_F(SaveFaultTest, NoTemporaryFileLeavesTheOldCopy)
{
    const wxString path = tmp.path("t.csv");
    writeFile(path + ".bak", "aeltere;fassung\r\n");
    openAndEdit(path);
    xqFileSeams.failStep = [](xqSaveStep step) { return step == xqSaveStep::tempCreated; };
    {
        LogCapture log;
        command(ID_SAVE);
        expectReported(log, path, "im Ordner der Datei kann keine neue Datei angelegt werden");
    }
    xqFileSeams = xqFileHooks();
    expectNotSaved("t.csv");
    EXPECT_EQ(readFile(path), oldBytes);
    EXPECT_EQ(readFile(path + ".bak"), "aeltere;fassung\r\n");
    EXPECT_EQ(namesIn(tmp.dir()), (std::set<std::string>{"t.csv", "t.csv.bak"}));
}

// Another user who may write the folder puts a link under the new content's
// name, to a private file of the user's: its owner and mode are never set
// by name, and since the name no longer leads to the file written, nothing
// is renamed; the user is told, the "*" stays, and the file and the private
// file stay as they were.
TEST_F(SaveFaultTest, ALinkPutUnderTheTemporaryNameIsNeverRenamedOrChanged)
{
    const wxString path = tmp.path("t.csv");
    const wxString privat = writeFile(tmp.path("privat.txt"), "geheim\n");
    ASSERT_EQ(chmod(privat.fn_str(), 0600), 0);
    openAndEdit(path);
    ASSERT_EQ(chmod(path.fn_str(), 0644), 0);
    xqFileSeams.atStep = [&](xqSaveStep step) {
        if (step != xqSaveStep::tempCreated)
            return;
        for (const std::string& name : namesIn(tmp.dir())) {
            if (name.rfind("t.csv.", 0) == 0 && name != "t.csv.bak" && name.find(".bak.") == std::string::npos) {
                const wxString temporary = tmp.path(wxString::FromUTF8(name));
                ASSERT_EQ(unlink(temporary.fn_str()), 0);
                ASSERT_EQ(symlink(privat.fn_str(), temporary.fn_str()), 0);
            }
        }
    };
    {
        LogCapture log;
        command(ID_SAVE);
        expectReported(log, path, "unter dem Namen der neuen Fassung liegt jetzt eine andere Datei");
    }
    xqFileSeams = xqFileHooks();
    expectNotSaved("t.csv");
    struct stat st;
    ASSERT_EQ(lstat(path.fn_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(readFile(path), oldBytes);
    ASSERT_EQ(stat(privat.fn_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(readFile(privat), "geheim\n");
}
