// What every GUI test shares: a fresh main window on a fresh document record,
// a way to run a menu command, and an in-place cell edit as the user makes it.
#pragma once

#include "files.h"

#include "app/dedez.h"
#include "document/xqFileDB.h"
#include "frame/xqFrame.h"
#include "frame/xqMenuBar.h"

#include <gtest/gtest.h>
#include <wx/filename.h>
#include <wx/grid.h>
#include <wx/string.h>
#include <wx/textctrl.h>

#include <initializer_list>
#include <string>

// A main window built the way start-up builds it, destroyed after the test.
class FrameTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Replaces the window with a new one started with these arguments.
    void restart(const wxArrayString& args, bool eng = false);
    // Whether the window has closed: a closed frame waits for the next idle
    // time to be destroyed.
    bool closed() const;
    // Sends the menu command as the menu bar would.
    void command(int id);
    // Types `text` into the cell's editor and commits it, like a user.
    void editCell(int row, int col, const wxString& text);

    // The text control of the cell editor that is open on (row, col).
    wxTextCtrl* editorControl(int row, int col) const;

    wxGrid* grid() const { return xqCoFi->grid; }

    xqFrame* frame = nullptr;
    TempDir tmp;
    // A window dropped without its close leaves its journal as a crash
    // would; it is removed, so that the next window is not offered it,
    // unless the test looks at it.
    bool keepJournals = false;

private:
    // Destroys the window, or lets the toolkit finish what a close began.
    void dropFrame();
};

// A command line, the program name first.
wxArrayString args(std::initializer_list<wxString> items);

// Destroys a top-level window now rather than at the next idle time.
void destroyNow(wxWindow* window);

// Gives the window the focus, for keys sent through the system
// (wxUIActionSimulator), and moves the pointer off the program's windows.
// Without a window manager the server hands a key to the window under the
// pointer when that lies inside the focused window, and there it misses the
// focused control: where the pointer happens to stand (the screen's middle,
// or where an earlier test clicked) would make a test hold on one screen
// size and fail on another.
void focusForKeys(wxWindow* window);
