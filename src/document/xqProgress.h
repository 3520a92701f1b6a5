// What the user sees while a file is read or written: a busy cursor from the
// start, and, once the work has taken longer than about a second, a progress
// dialog with the file's name and how many of its lines are done. Files that
// take less never flash a dialog.
#pragma once

#include <wx/longlong.h>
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

    // A file of `bytes` is about to be read and decoded, which is done in
    // one piece with no lines to count. A file so large that this alone
    // takes longer than the delay gets the dialog now.
    void decoding(wxULongLong bytes);

    // Line `done` of `total` is next. Cheap enough for every line: it looks
    // at the clock only now and then.
    void step(int done, int total)
    {
        if (--countdown <= 0)
            check(done, total);
    }

    // How long the work runs before the dialog comes up.
    static std::chrono::milliseconds delay;
    // The size from which decoding alone takes about that long.
    static wxULongLong largeFile;

private:
    using Clock = std::chrono::steady_clock;

    void check(int done, int total);
    void show(const wxString& message, int maximum);

    wxBusyCursor busy;
    wxWindow* parent;
    wxString title;
    wxString name;
    Clock::time_point start;
    Clock::time_point shown;  // when the dialog last changed
    int countdown = 1;
    int range = 0;
    std::unique_ptr<wxProgressDialog> dialog;
};
