// What the user sees while a file is read or written: a busy cursor from the
// start, and, once the work has taken longer than about a second, a progress
// dialog with the file's name and how far the work is. Files that take less
// never flash a dialog.
#pragma once

#include "document/xqWork.h"

#include <wx/longlong.h>
#include <wx/string.h>
#include <wx/utils.h>

#include <chrono>
#include <memory>

class wxProgressDialog;
class wxWindow;

class xqProgress : public xqWork
{
public:
    // Work that goes through a large table quickly (a sum: ten million rows
    // in about half a second) gets the dialog only after the delay.
    enum Pace
    {
        rowsTakeTime,
        rowsAreQuick,
    };
    xqProgress(wxWindow* parent, const wxString& title, const wxString& name, Pace pace = rowsTakeTime);
    ~xqProgress() override;

    void reading(uint64_t done, uint64_t total) override;
    void writing(int done, int total) override
    {
        if (--countdown <= 0)
            check(done, total);
    }

    // How long the work runs before the dialog comes up.
    static std::chrono::milliseconds delay;
    // The size from which reading takes about that long: such a file gets
    // the dialog at once.
    static wxULongLong largeFile;
    // The rows from which writing or going through a table takes about that
    // long: such work gets the dialog from its first moment, unless its rows
    // are quick.
    static int largeTable;

private:
    using Clock = std::chrono::steady_clock;

    void check(int done, int total);
    void show(const wxString& message, int maximum);
    // Whether the dialog may change now: changes repaint it, and come no
    // faster than a few times a second.
    bool due(Clock::time_point now) const;

    wxBusyCursor busy;
    wxWindow* parent;
    wxString title;
    wxString name;
    Pace pace;
    Clock::time_point start;
    Clock::time_point shown;  // when the dialog last changed
    int countdown = 1;
    int range = 0;
    std::unique_ptr<wxProgressDialog> dialog;
};
