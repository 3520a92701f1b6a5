// What the user sees while a file is read or written: a busy cursor from the
// start, and, once the work has taken longer than about a second, a progress
// dialog with the file's name and how many of its lines are done. Files that
// take less never flash a dialog.
#pragma once

#include <wx/string.h>
#include <wx/utils.h>

#include <chrono>
#include <memory>

class wxProgressDialog;
class wxWindow;

class xqProgress
{
public:
    xqProgress(wxWindow* parent, const wxString& title, const wxString& name);
    ~xqProgress();

    // Line `done` of `total` is next. Cheap enough for every line: it looks
    // at the clock only now and then.
    void step(int done, int total)
    {
        if (--countdown <= 0)
            check(done, total);
    }

    // How long the work runs before the dialog comes up.
    static std::chrono::milliseconds delay;

private:
    using Clock = std::chrono::steady_clock;

    void check(int done, int total);

    wxBusyCursor busy;
    wxWindow* parent;
    wxString title;
    wxString name;
    Clock::time_point start;
    Clock::time_point shown;  // when the dialog last changed
    int countdown = 1;
    std::unique_ptr<wxProgressDialog> dialog;
};
