// The safe save alone, in this process: the old file's copy as NAME.bak, the
// new content in a temporary file beside it, the rename over the file; what
// the folder holds at each step, and a failure at each step leaving the old
// file whole with nothing of the save left behind.
#include "files.h"
#include "logcapture.h"

#include "document/save/xqSafeSave.h"
#include "document/xqSeams.h"

#include <gtest/gtest.h>
#include <wx/dir.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace
{
const std::string oldBytes = "alt;datei\r\n";
const std::string newBytes = "neu;datei\r\nzweite;zeile\r\n";

// The names in a folder.
std::set<std::string> namesIn(const wxString& dir)
{
    std::set<std::string> names;
    wxDir folder(dir);
    wxString name;
    for (bool more = folder.GetFirst(&name); more; more = folder.GetNext(&name))
        names.insert(name.utf8_string());
    return names;
}

// The seams are put back however a test ends.
class SafeSaveTest : public ::testing::Test
{
protected:
    void TearDown() override { xqFileSeams = xqFileHooks(); }

    // Saves the new content to `path` in two writes; false at the first
    // call that fails.
    static bool save(const wxString& path)
    {
        xqSafeSave out;
        const size_t half = newBytes.size() / 2;
        return out.begin(path) && out.write(newBytes.data(), half) &&
               out.write(newBytes.data() + half, newBytes.size() - half) && out.commit();
    }

    TempDir tmp;
};

// What the folder holds when a step is done.
struct Seen
{
    xqSaveStep step;
    std::string file;              // the bytes under the name
    std::string bak;               // under NAME.bak; "-" when there is none
    std::set<std::string> others;  // every other name: the save's temporary files
    std::string temp;              // the bytes of the one other file, if there is one
};

// Each step, in order, leaves the file whole: its old content until the
// rename, its new one after. The old content is NAME.bak before the new
// content is written, which goes to a temporary file beside the file, whole
// before it is renamed; nothing else is left.
TEST_F(SafeSaveTest, EachStepLeavesTheFileWholeAndTheNewContentBesideIt)
{
    const wxString path = writeFile(tmp.path("t.csv"), oldBytes);
    std::vector<Seen> seen;
    xqFileSeams.atStep = [&](xqSaveStep step) {
        Seen now{step, readFile(path), wxFileExists(path + ".bak") ? readFile(path + ".bak") : "-", {}, {}};
        for (const std::string& name : namesIn(tmp.dir()))
            if (name != "t.csv" && name != "t.csv.bak")
                now.others.insert(name);
        if (now.others.size() == 1)
            now.temp = readFile(tmp.path(wxString::FromUTF8(*now.others.begin())));
        seen.push_back(now);
    };
    ASSERT_TRUE(save(path));

    using S = xqSaveStep;
    std::vector<xqSaveStep> steps;
    for (const Seen& s : seen)
        steps.push_back(s.step);
    // The old file gets a second name, or where the system makes none, a
    // copy.
    const bool linked = !steps.empty() && steps[0] == S::bakLinked;
    std::vector<xqSaveStep> expected = {S::bakCreated, S::bakWritten};
    if (linked)
        expected = {S::bakLinked};
    for (const S step : {S::bakSynced, S::tempCreated, S::bakInPlace, S::partWritten, S::partWritten, S::tempSynced,
                         S::replaced, S::folderSynced})
        expected.push_back(step);
    EXPECT_EQ(steps, expected);
    for (const Seen& s : seen) {
        SCOPED_TRACE(static_cast<int>(s.step));
        const bool renamed = s.step >= S::replaced;
        EXPECT_EQ(s.file, renamed ? newBytes : oldBytes);
        EXPECT_EQ(s.bak, s.step >= S::bakInPlace ? oldBytes : "-");
        // Until it is NAME.bak, the old content stands under a temporary
        // name; until the rename, so does the new content.
        const size_t temporary = (s.step < S::bakInPlace ? 1 : 0) + (s.step >= S::tempCreated && !renamed ? 1 : 0);
        EXPECT_EQ(s.others.size(), temporary);
        if (s.step == S::tempSynced) {
            EXPECT_EQ(s.temp, newBytes);
        }
    }
    EXPECT_EQ(readFile(path), newBytes);
    EXPECT_EQ(readFile(path + ".bak"), oldBytes);
    EXPECT_EQ(namesIn(tmp.dir()), (std::set<std::string>{"t.csv", "t.csv.bak"}));
}

// A name under which nothing lies yet gets the new content and no copy.
TEST_F(SafeSaveTest, ANewFileGetsNoBak)
{
    ASSERT_TRUE(save(tmp.path("neu.csv")));
    EXPECT_EQ(readFile(tmp.path("neu.csv")), newBytes);
    EXPECT_EQ(namesIn(tmp.dir()), std::set<std::string>{"neu.csv"});
}

struct FailCase
{
    const char* what;
    std::function<void(const wxString& path)> prepare;
    bool replaced;        // whether the new content took the file's place all the same
    bool commits = true;  // false: the save goes without its commit
};

const FailCase failures[] = {
    {"NAME.bak cannot be made", [](const wxString& path) { wxMkdir(path + ".bak"); }, false},
    {"a write fails", [](const wxString&) { xqFileSeams.allowWrite = [] { return false; }; }, false},
    {"the later write fails",
     [](const wxString&) { xqFileSeams.allowWrite = [writes = 0]() mutable { return ++writes < 2; }; }, false},
    {"the new content cannot be synced",
     [](const wxString&) { xqFileSeams.failStep = [](xqSaveStep step) { return step == xqSaveStep::tempSynced; }; },
     false},
    {"the rename fails",
     [](const wxString&) { xqFileSeams.failStep = [](xqSaveStep step) { return step == xqSaveStep::replaced; }; },
     false},
    {"the folder cannot be synced",
     [](const wxString&) { xqFileSeams.failStep = [](xqSaveStep step) { return step == xqSaveStep::folderSynced; }; },
     true},
    {"no commit", [](const wxString&) {}, false, false},
};

// A save that fails at any step says so once, and leaves the file whole:
// its old content, or the new one where the rename was done; NAME.bak holds
// the old content where it could be made, and no temporary file is left.
TEST_F(SafeSaveTest, AFailureAtEachStepLeavesTheFileWholeAndNothingBehind)
{
    for (const FailCase& c : failures) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const wxString path = writeFile(dir.path("t.csv"), oldBytes);
        c.prepare(path);
        bool replaced = false;
        {
            LogCapture log;
            xqSafeSave out;
            bool done =
                out.begin(path) && out.write(newBytes.data(), 4) && out.write(newBytes.data() + 4, newBytes.size() - 4);
            if (done && c.commits)
                done = out.commit();
            EXPECT_FALSE(done && c.commits);
            replaced = out.replacedFile();
            EXPECT_EQ(log.errors.size(), c.commits ? 1u : 0u);
        }
        xqFileSeams = xqFileHooks();
        EXPECT_EQ(replaced, c.replaced);
        EXPECT_EQ(readFile(path), c.replaced ? newBytes : oldBytes);
        const bool bakIsFolder = wxDirExists(path + ".bak");
        if (!bakIsFolder) {
            EXPECT_EQ(readFile(path + ".bak"), oldBytes);
        }
        EXPECT_EQ(namesIn(dir.dir()), (std::set<std::string>{"t.csv", "t.csv.bak"}));
    }
}
}  // namespace
