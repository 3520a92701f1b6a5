// Busy cursor and progress dialog for long reads and writes.
#include "frame/xqProgress.h"

#include "document/table/xqCount.h"

#include <wx/progdlg.h>

std::chrono::milliseconds xqProgress::delay(1000);
// Reading runs at about 600 MB a second here.
wxULongLong xqProgress::largeFile(wxULongLong(0, 1024u * 1024 * 1024));
// Saving ten million rows of ten short fields takes about a second and a half.
int xqProgress::largeTable = 10000000;

namespace
{
// Lines between two looks at the clock.
const int linesPerLook = 64;
// Changes of the dialog, each of which repaints it, come no faster than this.
const std::chrono::milliseconds updateEvery(100);
// The gauge of a read counts in thousandths.
const int readSteps = 1000;
}  // namespace

xqProgress::xqProgress(wxWindow* parent, const wxString& title, const wxString& name, Pace pace)
    : parent(parent), title(title), name(name), pace(pace), start(Clock::now())
{
}

xqProgress::~xqProgress() = default;

void xqProgress::show(const wxString& message, int maximum)
{
    // Modeless: the window behind it is disabled while it is up, and it
    // ends with the work. Its gauge never reaches the end, so it never waits
    // for a click.
    dialog = std::make_unique<wxProgressDialog>(title, message, maximum, parent, wxPD_APP_MODAL | wxPD_AUTO_HIDE);
    range = maximum;
    shown = Clock::now();
}

bool xqProgress::due(Clock::time_point now) const
{
    return dialog ? now - shown >= updateEvery : now - start >= delay;
}

void xqProgress::reading(uint64_t done, uint64_t total)
{
    const Clock::time_point now = Clock::now();
    // A large file gets the dialog at once.
    if (!due(now) && (dialog || total < largeFile.GetValue()))
        return;
    if (dialog)
        shown = now;
    else
        show(name + "\n" + L"wird gelesen", readSteps);
    dialog->Update(total ? static_cast<int>(done * (readSteps - 1) / total) : 0);
}

void xqProgress::check(int done, int total)
{
    countdown = linesPerLook;
    const Clock::time_point now = Clock::now();
    const bool atOnce = !dialog && pace == rowsTakeTime && total >= largeTable;
    if (!atOnce && !due(now) && (!dialog || range == total + 1))
        return;
    const wxString message = name + "\n" + wxString::Format(L"Zeile %s von %s", groupedCount(done + 1), groupedCount(total));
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
