// Busy cursor and progress dialog for long reads and writes.
#include "document/xqProgress.h"

#include <wx/filename.h>
#include <wx/progdlg.h>

std::chrono::milliseconds xqProgress::delay(1000);
// Decoding runs at about 20 MB a second here.
wxULongLong xqProgress::largeFile(16 * 1024 * 1024);

namespace
{
// Lines between two looks at the clock.
const int linesPerLook = 64;
// Changes of the dialog, each of which repaints it, come no faster than this.
const std::chrono::milliseconds updateEvery(100);
}  // namespace

xqProgress::xqProgress(wxWindow* parent, const wxString& title, const wxString& name)
    : parent(parent), title(title), name(name), start(Clock::now())
{
}

xqProgress::~xqProgress() = default;

void xqProgress::decoding(wxULongLong bytes)
{
    if (bytes != wxInvalidSize && bytes >= largeFile && !dialog) {
        show(name + "\n" + L"wird gelesen", 1);
        dialog->Pulse();
    }
}

void xqProgress::show(const wxString& message, int maximum)
{
    // Modeless: the window behind it is disabled while it is up, and it
    // ends with the work. Its gauge never reaches the end, so it never waits
    // for a click.
    dialog = std::make_unique<wxProgressDialog>(title, message, maximum, parent, wxPD_APP_MODAL | wxPD_AUTO_HIDE);
    range = maximum;
    shown = Clock::now();
}

void xqProgress::check(int done, int total)
{
    countdown = linesPerLook;
    const Clock::time_point now = Clock::now();
    if (dialog ? now - shown < updateEvery && range == total + 1 : now - start < delay)
        return;
    const wxString message = name + "\n" + wxString::Format(L"Zeile %d von %d", done + 1, total);
    if (!dialog) {
        show(message, total + 1);
        dialog->Update(done);
        return;
    }
    shown = now;
    if (range != total + 1) {
        range = total + 1;
        dialog->SetRange(range);
        dialog->Update(done, message);
        // The line count is wider than the note it replaces, and GTK does
        // not lay the text out again by itself while the work goes on.
        dialog->Fit();
        return;
    }
    dialog->Update(done, message);
}
