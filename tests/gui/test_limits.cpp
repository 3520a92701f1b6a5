// Where the program meets the limits of the machine and of the toolkit:
// memory that runs out in the middle of a command, a clipboard owner that
// never answers, a grid whose rows would pass what it can scroll to. None of
// them ends the program or changes the table unasked; each is told.
#include "filetest.h"
#include "logcapture.h"
#include "message.h"
#include "setting.h"

#include "grid/xqClipboard.h"

#include <wx/msgdlg.h>
#include <wx/stopwatch.h>
#include <wx/testing.h>
#include <wx/uiaction.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

extern char** environ;

// An allocation-failure seam: while `failFrom` is below SIZE_MAX, every
// allocation through operator new of that many bytes or more fails, as
// when the address space is used up. The sanitizer builds keep their own
// allocator, and the tests that need the seam skip there.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TARNEL_ALLOCATION_SEAM 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TARNEL_ALLOCATION_SEAM 0
#endif
#endif
#ifndef TARNEL_ALLOCATION_SEAM
#define TARNEL_ALLOCATION_SEAM 1
#endif

namespace
{
std::atomic<size_t> failFrom{SIZE_MAX};
}  // namespace

// The C++ library's operator delete gives the block back with free(), so
// this operator new, which takes it with malloc(), pairs with it as its own.
#if TARNEL_ALLOCATION_SEAM
void* operator new(size_t size)
{
    if (size >= failFrom.load(std::memory_order_relaxed))
        throw std::bad_alloc();
    if (void* block = std::malloc(size ? size : 1))
        return block;
    throw std::bad_alloc();
}
#endif

namespace
{
// Allocations of `bytes` or more fail while it lives.
class MemoryRunsOut
{
public:
    explicit MemoryRunsOut(size_t bytes) { failFrom = bytes; }
    ~MemoryRunsOut() { failFrom = SIZE_MAX; }
};

const char* const noMemory = "reicht der Speicher nicht";

// Another program that owns the clipboard and offers a text: xclip, which
// stays until it is ended, and can be stopped as a program that hangs.
class ClipboardOwner
{
public:
    explicit ClipboardOwner(const wxString& file)
    {
        const std::string name = file.utf8_string();
        std::vector<char*> argv = {const_cast<char*>("xclip"), const_cast<char*>("-quiet"),
                                   const_cast<char*>("-selection"), const_cast<char*>("clipboard"),
                                   const_cast<char*>("-i"), const_cast<char*>(name.c_str()), nullptr};
        posix_spawn_file_actions_t quiet;
        posix_spawn_file_actions_init(&quiet);
        posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
        if (posix_spawnp(&pid, "xclip", &quiet, nullptr, argv.data(), environ) != 0)
            pid = 0;
        posix_spawn_file_actions_destroy(&quiet);
    }
    ~ClipboardOwner()
    {
        if (pid == 0)
            return;
        kill(pid, SIGCONT);
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }

    bool started() const { return pid != 0; }
    // Waits until the clipboard offers `text` (xclip takes it over a moment
    // after it starts, or once it runs again).
    static bool offers(const wxString& text)
    {
        const wxStopWatch watch;
        while (watch.Time() < 10000) {
            if (takeClipboardText() == text)
                return true;
            wxMilliSleep(20);
        }
        return false;
    }
    void stop() { kill(pid, SIGSTOP); }
    void resume() { kill(pid, SIGCONT); }

private:
    pid_t pid = 0;
};

// A clipboard owner of the tests' own (tests/children/clipowner.cpp), which serves
// the text of `file` badly or slowly as `mode` says; it ends with the object.
class PoorOwner
{
public:
    PoorOwner(const char* mode, const wxString& file, int pieces, int gapMs)
    {
        const std::string name = file.utf8_string();
        const std::string count = std::to_string(pieces);
        const std::string gap = std::to_string(gapMs);
        std::vector<char*> argv = {const_cast<char*>(TARNEL_CLIPOWNER), const_cast<char*>(mode),
                                   const_cast<char*>(name.c_str()),     const_cast<char*>(count.c_str()),
                                   const_cast<char*>(gap.c_str()),      nullptr};
        int out[2];
        if (pipe(out) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        posix_spawn_file_actions_addclose(&actions, out[1]);
        if (posix_spawn(&pid, TARNEL_CLIPOWNER, &actions, nullptr, argv.data(), environ) != 0)
            pid = 0;
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        // It says "ready" once the clipboard is its own.
        pollfd said{out[0], POLLIN, 0};
        char line[6] = {};
        owns = pid != 0 && poll(&said, 1, 10000) == 1 && read(out[0], line, 5) == 5 && std::string(line) == "ready";
        close(out[0]);
    }
    ~PoorOwner()
    {
        if (pid == 0)
            return;
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }

    bool owns = false;

private:
    pid_t pid = 0;
};

// The ways text comes from the clipboard into a cell: the paste command,
// and the cell editor's own paste (Ctrl+V) in the one-line entry and in the
// text area. The cell (0, 0) holds `cell` before.
struct PasteWay
{
    const char* name;
    const char* cell;
    bool editor;
};

const PasteWay pasteWays[] = {
    {"the paste command", "alt", false},
    {"the entry's paste", "alt", true},
    {"the text area's paste", "alt\nneu", true},
};

class LimitTest : public FrameTest
{
protected:
    void TearDown() override
    {
        failFrom = SIZE_MAX;
        FrameTest::TearDown();
    }

    // No cell of the table's first rows and columns holds text, but for
    // (0, 0), which holds `first`.
    bool tableEmpty(const wxString& first = wxString()) const
    {
        for (int r = 0; r < 60; ++r)
            for (int c = 0; c < 26; ++c)
                if (grid()->GetCellValue(r, c) != (r == 0 && c == 0 ? first : wxString()))
                    return false;
        return true;
    }

    // Makes (0, 0) hold the way's cell and, for a way of the editor's, opens
    // the editor there: its control, or null for the paste command.
    wxTextCtrl* prepare(const PasteWay& way)
    {
        grid()->SetCellValue(0, 0, way.cell);
        grid()->SetGridCursor(0, 0);
        if (!way.editor)
            return nullptr;
        grid()->EnableCellEditControl();
        wxTextCtrl* control = editorControl(0, 0);
        if (!control) {
            ADD_FAILURE() << "no editor";
            return nullptr;
        }
        EXPECT_EQ(control->IsMultiLine(), wxString(way.cell).Contains("\n"));
        control->SetInsertionPointEnd();
        return control;
    }

    // The paste command, or the editor's paste as Ctrl+V starts it (GTK's
    // paste signal).
    void paste(wxTextCtrl* control)
    {
        if (control)
            control->Paste();
        else
            command(ID_PASTE);
    }

    // Pastes the clipboard's text into (0, 0) the way `way` does. The
    // editor's text right after its paste, or the cell's after the command.
    wxString pasteBy(const PasteWay& way)
    {
        wxTextCtrl* control = prepare(way);
        if (way.editor && !control)
            return wxString();
        paste(control);
        const wxString text = control ? control->GetValue() : grid()->GetCellValue(0, 0);
        if (control)
            grid()->DisableCellEditControl();
        return text;
    }
};

// A paste of clipboard text too large for the memory left: the transfer
// itself runs out, inside the toolkit. The window says so and the table
// stays as it was.
TEST_F(LimitTest, PasteWithoutMemoryForTheClipboardsTextIsToldAndChangesNothing)
{
    if (!TARNEL_ALLOCATION_SEAM)
        GTEST_SKIP() << "the sanitizer build keeps its own allocator";
    std::string text;
    while (text.size() < (size_t(8) << 20))
        text += "eins\tzwei\r\n";
    ClipboardOwner owner(writeFile(tmp.path("clip.txt"), text));
    if (!owner.started())
        GTEST_SKIP() << "xclip is not installed";
    ASSERT_TRUE(ClipboardOwner::offers(wxString::FromUTF8(text)));
    grid()->SetGridCursor(0, 0);
    wxString message;
    {
        MemoryRunsOut out(size_t(4) << 20);
        wxTEST_DIALOG(command(ID_PASTE), ExpectMessage(wxID_OK, &message));
    }
    EXPECT_NE(message.Find(noMemory), wxNOT_FOUND) << message;
    EXPECT_TRUE(tableEmpty());
    EXPECT_FALSE(frame->isChanged());
    EXPECT_FALSE(frame->menuBar->IsEnabled(ID_UNDO));
}

// A copy of a block whose text does not fit: told, and the clipboard keeps
// what it held.
TEST_F(LimitTest, CopyWithoutMemoryIsToldAndLeavesTheClipboard)
{
    if (!TARNEL_ALLOCATION_SEAM)
        GTEST_SKIP() << "the sanitizer build keeps its own allocator";
    for (int r = 0; r < 50; ++r)
        grid()->SetCellValue(r, 0, wxString('x', 100000));
    grid()->SelectBlock(0, 0, 49, 0);
    ASSERT_TRUE(putClipboardText("vorher"));
    wxString message;
    {
        MemoryRunsOut out(size_t(4) << 20);
        wxTEST_DIALOG(command(ID_COPY), ExpectMessage(wxID_OK, &message));
    }
    EXPECT_NE(message.Find(noMemory), wxNOT_FOUND) << message;
    EXPECT_EQ(takeClipboardText(), "vorher");
    EXPECT_EQ(grid()->GetCellValue(49, 0).length(), 100000u);
}

// "Schrift größer" gives every row the larger height: on a table whose rows
// would then pass what the grid can scroll to (2^31 pixels), it is refused
// as opening and inserting are, and nothing changes; smaller still works.
TEST_F(LimitTest, LargerFontIsRefusedWhereTheRowsWouldPassTheGridsReach)
{
    const int height = 1000;
    grid()->SetDefaultRowSize(height, true);
    const int rows = (INT_MAX - (1 << 20)) / height;
    grid()->AppendRows(rows - grid()->GetNumberRows());
    const wxFont font = grid()->GetDefaultCellFont();
    wxString message;
    wxTEST_DIALOG(command(ID_FONT_UP), ExpectMessage(wxID_OK, &message));
    EXPECT_NE(message.Find(L"Schrift kann nicht größer werden"), wxNOT_FOUND) << message;
    EXPECT_EQ(grid()->GetDefaultRowSize(), height);
    EXPECT_TRUE(grid()->GetDefaultCellFont() == font);
    command(ID_FONT_DOWN);
    EXPECT_EQ(grid()->GetDefaultRowSize(), height - 2);
}

// A program that owns the clipboard but has stopped: the paste gives up
// after the patience (shortened here), tells the user, and leaves the
// table; once the owner answers again, the paste works.
TEST_F(LimitTest, AClipboardOwnerThatDoesNotAnswerIsGivenUpWithAMessage)
{
    const wxString offered = "von\txclip";
    ClipboardOwner owner(writeFile(tmp.path("clip.txt"), offered.utf8_string()));
    if (!owner.started())
        GTEST_SKIP() << "xclip is not installed";
    ASSERT_TRUE(ClipboardOwner::offers(offered));

    owner.stop();
    const long patience = xqClipboardPatienceMs;
    xqClipboardPatienceMs = 500;
    grid()->SetGridCursor(0, 0);
    {
        LogCapture log;
        command(ID_PASTE);
        EXPECT_EQ(log.errors.size(), 1u);
        for (const wxString& error : log.errors)
            EXPECT_NE(error.Find(L"antwortet nicht"), wxNOT_FOUND) << error;
    }
    xqClipboardPatienceMs = patience;
    EXPECT_TRUE(tableEmpty());
    EXPECT_FALSE(frame->isChanged());

    owner.resume();
    EXPECT_TRUE(ClipboardOwner::offers(offered));
    command(ID_PASTE);
    EXPECT_EQ(grid()->GetCellValue(0, 1), "xclip");
}

// Owners that stop in the middle of a paste: one that never answers the
// question for the text, one whose pieces come slower than the patience
// (shortened here), one that goes away after its first piece, which is seen
// at once, whatever the patience. Each paste, the command's and the
// editor's, gives up, tells the user, and leaves the cell as it was.
TEST_F(LimitTest, AClipboardTransferThatStopsIsGivenUpWithAMessage)
{
    std::string text;
    for (int r = 0; r < 1000; ++r)
        text += "neu\tneu\r\n";
    const wxString file = writeFile(tmp.path("clip.txt"), text);
    const struct
    {
        const char* mode;
        int gapMs;
        long patienceMs;
    } owners[] = {{"silent", 0, 500}, {"incr", 3000, 500}, {"vanish", 0, 60000}};
    for (const auto& owner : owners) {
        Setting<long> patience(xqClipboardPatienceMs, owner.patienceMs);
        for (const PasteWay& way : pasteWays) {
            SCOPED_TRACE(std::string(owner.mode) + ", " + way.name);
            PoorOwner poor(owner.mode, file, 3, owner.gapMs);
            ASSERT_TRUE(poor.owns);
            LogCapture log;
            const wxStopWatch watch;
            EXPECT_EQ(pasteBy(way), way.cell);
            // Well before GTK itself would give up, after half a minute.
            EXPECT_LT(watch.Time(), 10000);
            EXPECT_EQ(log.errors.size(), 1u);
            for (const wxString& error : log.errors)
                EXPECT_NE(error.Find(L"antwortet nicht"), wxNOT_FOUND) << error;
            EXPECT_TRUE(tableEmpty(way.cell));
        }
    }
}

// A transfer whose pieces keep coming within the patience goes on however
// long it takes as a whole, and arrives whole.
TEST_F(LimitTest, AClipboardTransferThatKeepsDeliveringCompletes)
{
    std::string text;
    for (int r = 0; r < 90; ++r)
        text += "z" + std::to_string(r) + "\t" + std::string(1000, char('a' + r % 26)) + "\n";
    const wxString file = writeFile(tmp.path("clip.txt"), text);
    // Eight pieces 200 ms apart: longer than the patience in all.
    Setting<long> patience(xqClipboardPatienceMs, 1000);
    for (const PasteWay& way : {pasteWays[0], pasteWays[2]}) {
        SCOPED_TRACE(way.name);
        PoorOwner owner("incr", file, 8, 200);
        ASSERT_TRUE(owner.owns);
        LogCapture log;
        const wxString pasted = pasteBy(way);
        EXPECT_TRUE(log.errors.empty());
        if (way.editor) {
            EXPECT_TRUE(pasted == wxString(way.cell) + wxString::FromUTF8(text));
            continue;
        }
        for (int r = 0; r < 90; ++r) {
            EXPECT_EQ(grid()->GetCellValue(r, 0), "z" + std::to_string(r));
            EXPECT_TRUE(grid()->GetCellValue(r, 1) == wxString(1000, char('a' + r % 26))) << r;
        }
    }
}

// Escape gives a paste up at once, however long the patience, and without a
// message. In the cell editor the Escape was the paste's: the edit stays.
TEST_F(LimitTest, EscapeGivesAPasteUp)
{
    const wxString file = writeFile(tmp.path("clip.txt"), "neu");
    Setting<long> patience(xqClipboardPatienceMs, 60000);
    for (const PasteWay& way : pasteWays) {
        SCOPED_TRACE(way.name);
        PoorOwner owner("silent", file, 1, 0);
        ASSERT_TRUE(owner.owns);
        // The window first: a focus that moves after the editor opened
        // closes it.
        focusForKeys(grid()->GetGridWindow());
        wxTextCtrl* control = prepare(way);
        if (control) {
            control->SetFocus();
            wxTheApp->Yield(true);
            ASSERT_TRUE(grid()->IsCellEditControlShown());
        }
        LogCapture log;
        wxUIActionSimulator keys;
        const wxStopWatch watch;
        keys.KeyDown(WXK_ESCAPE);
        paste(control);
        keys.KeyUp(WXK_ESCAPE);
        EXPECT_LT(watch.Time(), 10000);
        for (int round = 0; round < 20; ++round) {
            wxTheApp->Yield(true);
            wxMilliSleep(5);
        }
        EXPECT_TRUE(log.errors.empty());
        if (control) {
            EXPECT_TRUE(grid()->IsCellEditControlShown());
            EXPECT_EQ(control->GetValue(), way.cell);
            grid()->DisableCellEditControl();
        }
        EXPECT_TRUE(tableEmpty(way.cell));
    }
}
}  // namespace
