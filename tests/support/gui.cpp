/*
 * Puts a main window and its document record in place for a test and drives them as a user would.
 * SetUp goes through restart, which fills the global xqCoFi and then builds the frame; command and
 * editCell act on that pair. TearDown takes both down again, the frame first.
 */
#include "gui.h"

#include "document/journal/xqJournal.h"

#include <wx/app.h>
#include <wx/dir.h>
#include <wx/filefn.h>
#include <wx/textctrl.h>
#include <wx/gdicmn.h>
#include <wx/toplevel.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include <cstdlib>

#ifdef __WXGTK__
#include <gtk/gtk.h>
#endif

wxArrayString args(std::initializer_list<wxString> items)
{
    wxArrayString result;
    for (const wxString& item : items)
        result.Add(item);
    return result;
}

void destroyNow(wxWindow* window)
{
    window->Destroy();
    wxTheApp->ProcessIdle();  // deletes windows pending destruction
}

void focusForKeys(wxWindow* window)
{
    wxWindow* top = wxGetTopLevelParent(window);
#ifdef __WXGTK__
    // The server's own focus: without a window manager, GTK gives it
    // straight to the window; a window shown after another one went has none.
    gtk_window_present_with_time(GTK_WINDOW(top->GetHandle()), GDK_CURRENT_TIME);
#else
    top->Raise();
#endif
    window->SetFocus();
    // The corner of the screen that lies farthest from the window.
    const wxRect screen = wxGetClientDisplayRect();
    const wxRect own = top->GetScreenRect();
    // Each axis takes the screen edge with the wider gap, right or bottom on a tie: on a screen
    // from 0 to 1919, a window from 100 to 899 leaves 100 and 1020, so x becomes 1919.
    const wxPoint away(own.GetLeft() - screen.GetLeft() > screen.GetRight() - own.GetRight() ? screen.GetLeft()
                                                                                           : screen.GetRight(),
                       own.GetTop() - screen.GetTop() > screen.GetBottom() - own.GetBottom() ? screen.GetTop()
                                                                                             : screen.GetBottom());
    wxUIActionSimulator().MouseMove(away);
    // Focus and pointer changes arrive as events, so the loop runs for at least 100 ms.
    for (int round = 0; round < 20; ++round) {
        wxTheApp->Yield(true);
        wxMilliSleep(5);
    }
}

void FrameTest::SetUp()
{
    restart(args({"tarnel"}));
}

void FrameTest::TearDown()
{
    dropFrame();
    delete xqCoFi;
    xqCoFi = nullptr;
}

void FrameTest::restart(const wxArrayString& args, bool eng)
{
    // The old window goes while its record still exists, and the new record stands before the new
    // window is built.
    dropFrame();
    delete xqCoFi;
    xqCoFi = new xqFile();
    frame = startMainWindow(args, eng);
}

bool FrameTest::closed() const
{
    return frame && wxTheApp->IsScheduledForDestruction(frame);
}

void FrameTest::dropFrame()
{
    // A closed frame is already pending, so one idle pass deletes it; without a frame neither
    // branch runs.
    if (closed())
        wxTheApp->ProcessIdle();
    else if (frame)
        destroyNow(frame);
    frame = nullptr;
    if (!keepJournals && wxDirExists(xqJournalFolder()))
        wxFileName::Rmdir(xqJournalFolder(), wxPATH_RMDIR_RECURSIVE);
}

void FrameTest::command(int id)
{
    wxCommandEvent event(wxEVT_MENU, id);
    event.SetEventObject(frame);
    frame->ProcessWindowEvent(event);
}

void FrameTest::editCell(int row, int col, const wxString& text)
{
    grid()->SetGridCursor(row, col);
    grid()->EnableCellEditControl();
    wxTextCtrl* control = editorControl(row, col);
    // A failure here leaves only editCell; the calling test goes on.
    ASSERT_TRUE(control);
    control->SetValue(text);
    grid()->SaveEditControlValue();
    grid()->DisableCellEditControl();
}

wxTextCtrl* FrameTest::editorControl(int row, int col) const
{
    wxGridCellEditor* editor = grid()->GetCellEditor(row, col);
    wxTextCtrl* control = dynamic_cast<wxTextCtrl*>(editor->GetControl());
    // GetCellEditor added a reference for the caller, which must be given back.
    editor->DecRef();
    return control;
}
