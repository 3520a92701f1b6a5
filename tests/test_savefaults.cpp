// Saving when the disk, the folder or the names around the file are against
// it. Whatever happens, the old content survives where the user can find it
// (the file itself or its .bak copy), and a save that did not happen is never
// shown as done: the title keeps its "*".
#include "filetest.h"

#include <wx/dir.h>
#include <wx/filefn.h>
#include <wx/msgdlg.h>
#include <wx/testing.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <set>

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

class SaveFaultTest : public DocumentTest
{
protected:
    void TearDown() override
    {
        xqFileSeams = xqFileHooks();
        if (frame && closed()) {
            wxTheApp->ProcessIdle();
            frame = nullptr;
        }
        DocumentTest::TearDown();
    }

    bool closed() const { return wxTheApp->IsScheduledForDestruction(frame); }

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
    command(ID_SAVE);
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
        EXPECT_FALSE(frame->saveFile(false));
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
    command(ID_SAVE);
    expectNotSaved("t.csv");
    EXPECT_EQ(readFile(path), oldBytes);
    chmod(dir.fn_str(), 0755);
}

TEST_F(SaveFaultTest, TargetThatIsADirectoryIsLeftAlone)
{
    const wxString dir = tmp.path("t.csv");
    wxMkdir(dir);
    writeFile(dir + "/inhalt.csv", oldBytes);
    xqCoFi->fullPath = dir;
    editCell(0, 0, "neu");
    wxFileName file(dir);
    EXPECT_EQ(xqCoFi->saveGrFile(file), "");
    command(ID_SAVE);
    EXPECT_TRUE(frame->isChanged());
    EXPECT_EQ(frame->GetTitle(), "tarnel*");
    EXPECT_TRUE(wxDirExists(dir));
    EXPECT_EQ(readFile(dir + "/inhalt.csv"), oldBytes);
    EXPECT_EQ(namesIn(tmp.dir()), (std::set<std::string>{"t.csv"}));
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

// Another program that rewrites the open file in place (a shell redirect,
// an export) changes nothing in the window: the cells keep what was read,
// the rows past the file's new end still read, and a save writes the table,
// not a mix of both. Once with a file that only this user has open, and
// once with one that another descriptor holds open for writing as it is
// read.
TEST_F(SaveFaultTest, AFileRewrittenInPlaceElsewhereKeepsWhatTheWindowShows)
{
    std::string bytes;
    for (int line = 0; line < 5000; ++line)
        bytes += "zeile " + std::to_string(line) + ";wert\r\n";
    for (const bool heldForWriting : {false, true}) {
        SCOPED_TRACE(heldForWriting ? "held open for writing" : "only read here");
        const wxString path = writeFile(tmp.path("t.csv"), bytes);
        const int writer = heldForWriting ? open(path.fn_str(), O_WRONLY) : -1;
        ASSERT_TRUE(frame->setFile(path));
        if (heldForWriting) {
            ASSERT_EQ(ftruncate(writer, 0), 0);
            ASSERT_EQ(write(writer, "x", 1), 1);
            close(writer);
        } else {
            const std::string command = "printf x > '" + path.utf8_string() + "'";
            ASSERT_EQ(std::system(command.c_str()), 0);
        }
        ASSERT_EQ(readFile(path), "x");
        EXPECT_EQ(rowTexts(0, 2), (std::vector<std::string>{"zeile 0", "wert"}));
        EXPECT_EQ(rowTexts(4999, 2), (std::vector<std::string>{"zeile 4999", "wert"}));
        ASSERT_TRUE(frame->saveFile(false));
        EXPECT_EQ(readFile(path), bytes);
        EXPECT_EQ(readFile(path + ".bak"), "x");
    }
}
}  // namespace
