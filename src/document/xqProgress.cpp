// Busy cursor and progress dialog for long reads and writes.
#include "document/xqProgress.h"

#include <wx/progdlg.h>

std::chrono::milliseconds xqProgress::delay(1000);

namespace
{
// Lines between two looks at the clock.
const int linesPerLook = 64;
// Changes of the dialog, each of which repaints it, come no faster than this.
const std::chrono::milliseconds updateEvery(100);

wxString message(const wxString& name, int done, int total)
{
    return name + "\n" + wxString::Format(L"Zeile %d von %d", done + 1, total);
}
}  // namespace

xqProgress::xqProgress(wxWindow* parent, const wxString& title, const wxString& name)
    : parent(parent), title(title), name(name), start(Clock::now())
{
}

xqProgress::~xqProgress() = default;

void xqProgress::check(int done, int total)
{
    countdown = linesPerLook;
    const Clock::time_point now = Clock::now();
    if (!dialog) {
        if (now - start < delay)
            return;
        // Modeless: the window behind it is disabled while it is up, and it
        // ends with the work. Its gauge never reaches the end, so it never
        // waits for a click.
        dialog = std::make_unique<wxProgressDialog>(title, message(name, done, total), total + 1, parent,
                                                    wxPD_APP_MODAL | wxPD_AUTO_HIDE);
        dialog->Update(done);
        shown = now;
        return;
    }
    if (now - shown < updateEvery)
        return;
    shown = now;
    dialog->Update(done, message(name, done, total));
}
