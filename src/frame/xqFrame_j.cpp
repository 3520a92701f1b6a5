// Main window, third part: the journal of unsaved changes. Each command's
// handler records what it did; a journal left by a program that did not end
// by the user's word is offered back when its file is opened again, and its
// records run through the very functions the handlers call.
#include "frame/xqFrame.h"

#include "document/table/xqBlock.h"
#include "document/table/xqCount.h"
#include "document/xqFileDB.h"
#include "document/journal/xqJournalFile.h"
#include "document/system/xqPlatform.h"
#include "frame/xqMenuBar.h"
#include "grid/xqCellView.h"

#include <wx/datetime.h>
#include <wx/dialog.h>
#include <wx/filename.h>
#include <wx/grid.h>
#include <wx/log.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>

namespace
{
// Whatever a modal dialog waits for (the user, or a system that never comes
// back), the work before it is on the disk.
class SyncBeforeDialogs : public wxModalDialogHook
{
public:
    explicit SyncBeforeDialogs(xqJournal& journal) : journal(journal) { Register(); }
    ~SyncBeforeDialogs() override { Unregister(); }

protected:
    int Enter(wxDialog* WXUNUSED(dialog)) override
    {
        journal.sync();
        return wxID_NONE;
    }
    void Exit(wxDialog* WXUNUSED(dialog)) override {}

private:
    xqJournal& journal;
};

// The path the journal is known by: the same file whatever the working
// folder was when it was named.
wxString lastingPath(const wxString& path)
{
    if (path.empty())
        return path;
    wxFileName name(path);
    name.MakeAbsolute();
    return name.GetFullPath();
}

wxString shownName(const wxString& path)
{
    return path.empty() ? wxString(L"die Tabelle ohne Datei")
                        : L"\u201E" + xqDisplayName(wxFileName(path).GetFullName()) + L"\u201C";
}

wxString timeText(int64_t seconds)
{
    return wxDateTime(static_cast<time_t>(seconds)).Format("%d.%m.%Y %H:%M:%S");
}

void tellUnrecorded(const wxString& problem)
{
    wxLogError(L"Die ungesicherten \u00C4nderungen k\u00F6nnen nicht mitgeschrieben werden: %s\n"
               L"Die Arbeit geht weiter, aber was nicht gespeichert ist, ginge bei einem Absturz verloren.",
               problem);
}

}  // namespace

void xqFrame::journalize(const xqJournalCommand& command, const wxString& text)
{
    if (!journalSyncHook)
        journalSyncHook = std::make_unique<SyncBeforeDialogs>(journal);
    if (!journal.tellLate)
        journal.tellLate = tellUnrecorded;
    wxString problem;
    if (!journal.add(command, text, problem) && !problem.empty())
        tellUnrecorded(problem);
}

void xqFrame::startJournal()
{
    wxGrid* grid = xqCoFi->grid;
    // A table that is no file's content (a start without a file, or with
    // one that could not be read) is a table without a file; one started
    // with the name of a new file goes by that name.
    const wxString& named = xqCoFi->fullPath;
    const bool isFile = !shownPath.empty() || (!named.empty() && !wxFileName::Exists(named));
    xqJournalBase base = xqJournalBaseOf(isFile ? lastingPath(named) : wxString(), xqCoFi->separator);
    base.rows = grid->GetNumberRows();
    base.cols = grid->GetNumberCols();
    base.rowHeight = grid->GetDefaultRowSize();
    base.fontHeight = grid->GetDefaultCellFont().GetPixelSize().GetHeight();
    // A save keeps the restore record, but the file no longer holds what it
    // puts back: the journal begins with that. One too large for it goes
    // with the save, rather than be lost after a crash.
    xqJournalRestore& restore = base.restore;
    if (!undoText.empty()) {
        if (xqCoFi->table()->restoredTexts(undoText, xqJournalRestoreMost, restore.widths, restore.texts)) {
            restore.row = undoRow;
            restore.col = undoCol;
        } else {
            dropRecord();
        }
    }
    journal.startBase(base);
    if (!shownPath.empty())
        return;
    xqJournalOffer offer;
    if (offerJournal(base.path, offer)) {
        setSeparator(offer.scan.base.separator);  // the records apply to the table as it was read
        replayJournal(offer);
    }
}

namespace
{
// What a message says of a journal set aside: where it is kept, or that it
// could not be moved (it lies read-only where it was, and is not offered
// again, so this is said once).
wxString asideText(const wxString& journal, const wxString& moved, const wxString& problem)
{
    if (!moved.empty())
        return wxString::Format(L"Das Journal bleibt eine Woche in \"%s\".", moved);
    return wxString::Format(
        L"Das Journal \"%s\" kann nicht beiseitegelegt werden (%s); es bleibt schreibgesch\u00FCtzt "
        L"dort und wird nicht mehr angeboten.",
        journal, problem);
}

// Sets the journal aside; what a message says of it then.
wxString setAsideText(const wxString& journal)
{
    wxString problem;
    const wxString moved = xqJournalSetAside(journal, problem);
    return asideText(journal, moved, problem);
}

// A journal whose records need more memory than the program can have is
// not offered: nothing of it is read in whole.
void tellTooLarge(const wxString& path, const wxString& journal)
{
    wxLogError("%s %s",
               wxString::Format(L"F\u00FCr %s gibt es ungesicherte \u00C4nderungen, aber ihr Journal braucht mehr "
                                L"Speicher, als das Programm bekommt. Sie werden nicht \u00FCbernommen.",
                                shownName(path)),
               setAsideText(journal));
}

// Whether another window holds the journal: it writes it, and nothing is
// said of it nor done to it.
bool inUse(const wxString& journal)
{
    xqJournalFile file;
    return !file.open(journal);
}

// Tells what became of a journal of the file that is not offered.
void tellJournal(const xqJournalFound& found, const wxString& path)
{
    if (found.fit == xqJournalFound::offered || (found.fit != xqJournalFound::unreadable && inUse(found.path)))
        return;
    const wxString name = shownName(path);
    wxString problem;
    switch (found.fit) {
    case xqJournalFound::changed:
    case xqJournalFound::created:
    case xqJournalFound::damaged: {
        const wxString moved = xqJournalSetAside(found.path, problem);
        const wxString what =
            found.fit == xqJournalFound::changed
                ? L"F\u00FCr %s gibt es ungesicherte \u00C4nderungen, aber die Datei wurde seither ge\u00E4ndert. "
                  L"Sie werden nicht \u00FCbernommen."
            : found.fit == xqJournalFound::created
                ? L"F\u00FCr %s gibt es ungesicherte \u00C4nderungen aus der Zeit, als es die Datei noch nicht gab. "
                  L"Sie werden nicht \u00FCbernommen."
                : L"F\u00FCr %s gibt es ein Journal ungesicherter \u00C4nderungen, das besch\u00E4digt ist. Es wird "
                  L"nicht \u00FCbernommen.";
        wxLogError("%s %s", wxString::Format(what, name), asideText(found.path, moved, problem));
        return;
    }
    case xqJournalFound::missing:
        wxLogError(L"F\u00FCr %s gibt es ungesicherte \u00C4nderungen, aber die Datei fehlt: sie wurde gel\u00F6scht "
                   L"oder umbenannt, oder ihr Laufwerk ist nicht verbunden. Das Journal bleibt in \"%s\"; es wird "
                   L"wieder angeboten, wenn die Datei da ist.",
                   name, found.path);
        return;
    case xqJournalFound::empty:
        wxRemoveFile(found.path);  // it holds nothing
        wxLogError(L"F\u00FCr %s gibt es ein Journal, das leer ist: es wurde angelegt, aber nichts hineingeschrieben "
                   L"(war der Datentr\u00E4ger voll?). Es gibt keine \u00C4nderungen wiederherzustellen; \"%s\" "
                   L"ist entfernt.",
                   name, found.path);
        return;
    case xqJournalFound::unreadable:
        wxLogError(L"F\u00FCr %s gibt es ein Journal ungesicherter \u00C4nderungen, das nicht gelesen werden kann: "
                   L"\"%s\": %s. Es bleibt, wo es ist.",
                   name, found.path, found.problem);
        return;
    case xqJournalFound::offered: return;
    }
}

// A journal whose last record the end of the program cut off while it was
// being written (a large paste's record goes to the disk a moment after
// the paste shows).
const wchar_t* const tornText = L"Die letzte \u00C4nderung vor dem Ende des Programms wurde nicht mehr vollst\u00E4ndig "
                                L"ins Journal geschrieben; sie fehlt.";

// The question about an offered journal's records.
wxString questionOf(const xqJournalFound& found, const xqJournalScan& scan, const wxString& path, bool torn)
{
    const size_t count = scan.records.size();
    wxString question = wxString::Format(
        count == 1 ? L"F\u00FCr %s gibt es %s vom %s.\n" : L"F\u00FCr %s gibt es %s, die letzte vom %s.\n",
        shownName(path),
        countedGerman(static_cast<long long>(count), L"ungesicherte \u00C4nderung", L"ungesicherte \u00C4nderungen"),
        timeText(scan.lastTime));
    if (found.recorded != path)
        question << wxString::Format(count == 1 ? L"Sie wurde an \"%s\" gemacht, derselben Datei unter anderem "
                                                  L"Namen.\n"
                                                : L"Sie wurden an \"%s\" gemacht, derselben Datei unter anderem "
                                                  L"Namen.\n",
                                     found.recorded);
    if (found.aside)
        question << wxString::Format(L"Das Journal wurde am %s abgelegt.\n", timeText(found.asideSince));
    if (scan.damaged)
        question << L"Das Journal ist dahinter besch\u00E4digt; was danach kam, fehlt.\n";
    if (torn)
        question << tornText << L"\n";
    question << (count == 1 ? L"Soll sie wiederhergestellt werden?" : L"Sollen sie wiederhergestellt werden?");
    return question;
}
}  // namespace

bool xqFrame::offerJournal(const wxString& given, xqJournalOffer& offer)
{
    // A folder another user may write could hold a journal of theirs: none
    // is offered from it (the journal's start tells why it is off).
    if (!xqJournalFolderProblem(xqJournalFolder()).empty())
        return false;
    xqJournalSweep();
    const wxString path = lastingPath(given);
    const std::vector<xqJournalFound> found = xqJournalsOf(path, xqJournalBaseOf(path, xqCoFi->separator));
    for (const xqJournalFound& journal : found)
        tellJournal(journal, path);
    for (const xqJournalFound& journal : found)
        if (journal.fit == xqJournalFound::offered && askJournal(journal, path, offer))
            return true;
    return false;
}

bool xqFrame::askJournal(const xqJournalFound& found, const wxString& path, xqJournalOffer& offer)
{
    xqJournalFile file;
    if (!file.open(found.path))
        return false;  // another window writes it
    xqJournalScan scan;
    const xqJournalReading reading = xqJournalReadFile(file, scan);
    if (reading == xqJournalReading::tooLarge) {
        file.close();
        tellTooLarge(path, found.path);
        return false;
    }
    if (reading == xqJournalReading::unread || !scan.valid)
        return false;
    uint64_t size = 0;
    const bool torn = !scan.damaged && file.size(size) && size > scan.soundEnd;
    if (scan.records.empty()) {
        file.close();
        if (!scan.damaged) {
            wxRemoveFile(found.path);  // made, and nothing (whole) came of it
            if (torn)
                wxLogError(L"F\u00FCr %s gibt es keine ungesicherten \u00C4nderungen wiederherzustellen: %s",
                           shownName(path), tornText);
            return false;
        }
        // Damaged before its first change: there is nothing to bring back,
        // and a question of none would be no true one.
        xqJournalFound damaged = found;
        damaged.fit = xqJournalFound::damaged;
        tellJournal(damaged, path);
        return false;
    }
    wxMessageDialog ask(this, questionOf(found, scan, path, torn), L"Wiederherstellen", wxYES_NO | wxICON_QUESTION);
    // GTK's stock labels follow the system's language; the program speaks German.
    ask.SetYesNoLabels(L"Ja", L"Nein");
    // What was told before comes first, not over the question.
    wxLog::FlushActive();
    // The journal stays held while the user decides: a second start on
    // the same file meanwhile finds it in use and does not offer it, so
    // that one window never writes into a journal another set aside.
    const bool taken = ask.ShowModal() == wxID_YES;
    wxString where = found.path;
    if (!taken) {
        file.close();
        wxString problem;
        if (xqJournalSetAside(found.path, problem, true).empty())
            wxLogError("%s", asideText(found.path, wxString(), problem));
        return false;
    }
    // One set aside goes back among the live ones, where the sweep leaves it
    // alone; Windows moves no file that is held.
    if (found.aside) {
        file.close();
        where = xqJournalTakeBack(found.path, path);
        if (where.empty() || !file.open(where)) {
            wxLogError(L"Das Journal \"%s\" kann nicht wieder aufgenommen werden: %s", found.path,
                       xqSystemErrorText(wxSysErrorCode()));
            return false;
        }
    }
    offer.file = std::move(file);
    offer.path = where;
    offer.scan = std::move(scan);
    return true;
}

void xqFrame::replayJournal(xqJournalOffer& offer)
{
    wxGrid* grid = xqCoFi->grid;
    const xqJournalBase& base = offer.scan.base;
    const size_t count = offer.scan.records.size();
    size_t done = 0;
    // Why the replay stopped short: a record that cannot be read (damage
    // the checksum let through, or the disk), or a sound one the table as
    // loaded cannot take, or memory.
    enum class Stop
    {
        none,
        unreadable,
        misfit,
        outOfMemory,
    } stop = Stop::none;
    bool baseRebuilt = false;
    {
        wxBusyCursor busy;
        wxGridUpdateLocker lock(grid);
        const xqJournalSource source = xqJournalSourceOf(offer.file);
        try {
            xqJournalCommand command;
            baseRebuilt = rebuildBase(base);
            if (!baseRebuilt)
                stop = Stop::misfit;
            for (; stop == Stop::none && done < count; ++done) {
                if (xqJournalBeforeReplay)
                    xqJournalBeforeReplay();
                if (!offer.scan.command(source, done, command)) {
                    stop = Stop::unreadable;
                    break;
                }
                if (!command.fits(grid->GetNumberRows(), grid->GetNumberCols()) || !replayCommand(command)) {
                    stop = Stop::misfit;
                    break;
                }
            }
        } catch (const std::bad_alloc&) {
            stop = Stop::outOfMemory;
        }
    }
    if (stop == Stop::outOfMemory || stop == Stop::misfit) {
        // The journal holds sound changes that are not shown: it is kept
        // aside whole, and the window goes on without one.
        offer.file.close();
        const wxString aside = setAsideText(offer.path);
        journal.setAside();  // its base is not what the table now shows
        const wxString shown =
            done > 0 ? wxString::Format(L"die Tabelle zeigt %zu der %zu ungesicherten \u00C4nderungen.", done, count)
                     : wxString::Format(L"die Tabelle zeigt die Datei, wie sie geladen wurde, ohne die %zu "
                                        L"ungesicherten \u00C4nderungen.",
                                        count);
        const wxString why =
            stop == Stop::outOfMemory ? wxString(L"F\u00FCr die Wiederherstellung reicht der Speicher nicht")
            : !baseRebuilt
                ? wxString::Format(L"Die Tabelle, mit der das Journal beginnt (%s Zeilen, %s Spalten), kann nicht "
                                   L"wiederhergestellt werden",
                                   groupedCount(base.rows), groupedCount(base.cols))
                : wxString::Format(L"Die %zu. \u00C4nderung des Journals passt nicht auf die Tabelle und kann nicht "
                                   L"wiederhergestellt werden",
                                   done + 1);
        wxLogError(L"%s: %s %s Was jetzt ge\u00E4ndert wird, wird nicht mitgeschrieben.", why, shown, aside);
    } else if (stop == Stop::unreadable) {
        wxLogError(L"Das Journal \"%s\" ist ab der %zu. \u00C4nderung besch\u00E4digt; die %zu davor sind "
                   L"wiederhergestellt.",
                   offer.path, done + 1, done);
    }
    grid->ForceRefresh();
    dropRecord();  // restore takes back the user's next command, not the replay's
    if (done > 0)
        setChange(true);
    if (stop == Stop::outOfMemory || stop == Stop::misfit)
        return;
    if (!journalSyncHook)
        journalSyncHook = std::make_unique<SyncBeforeDialogs>(journal);
    journal.adopt(std::move(offer.file), offer.path, base, offer.scan.endAfter(done), offer.scan.form);
}

bool xqFrame::rebuildBase(const xqJournalBase& base)
{
    // A load keeps the size of the table before it where that was larger,
    // and what lies beyond the file's own cells is empty; a smaller font let
    // more rows in. A sound journal never asks for more than the grid shows.
    wxGrid* grid = xqCoFi->grid;
    const int rowHeight = base.rowHeight > 0 ? base.rowHeight : grid->GetDefaultRowSize();
    if (static_cast<size_t>(base.rows) > linesThatFit(rowHeight) ||
        static_cast<size_t>(base.cols) > linesThatFit(defaultColumnWidth))
        return false;
    const xqJournalRestore& restore = base.restore;
    size_t cells = 0;
    for (uint32_t width : restore.widths) {
        if (int64_t(restore.col) + width > base.cols)
            return false;
        cells += width;
    }
    if (int64_t(restore.row) + int64_t(restore.widths.size()) > base.rows || cells != restore.texts.size())
        return false;
    // Fewer rows first, more after the new height: never more than fit.
    if (grid->GetNumberRows() > base.rows)
        grid->DeleteRows(base.rows, grid->GetNumberRows() - base.rows);
    if (grid->GetNumberCols() > base.cols)
        grid->DeleteCols(base.cols, grid->GetNumberCols() - base.cols);
    if (base.rowHeight > 0)
        showFont(base.fontHeight, base.rowHeight);
    if (grid->GetNumberRows() < base.rows)
        grid->AppendRows(base.rows - grid->GetNumberRows());
    if (grid->GetNumberCols() < base.cols)
        grid->AppendCols(base.cols - grid->GetNumberCols());
    if (!restore.empty()) {
        xqCoFi->table()->recordOfTexts(restore.row, restore.col, restore.widths, restore.texts, undoText);
        undoRow = restore.row;
        undoCol = restore.col;
        menuBar->enableUndo(true);
    }
    return true;
}

bool xqFrame::replayCommand(const xqJournalCommand& c)
{
    wxGrid* grid = xqCoFi->grid;
    switch (c.kind) {
    case xqJournalCommand::edit: setCellText(c.a, c.b, c.text); return true;
    case xqJournalCommand::clear: clearCells(xqBlock{c.a, c.b, c.c, c.d}); return true;
    case xqJournalCommand::paste: {
        grid->SetGridCursor(c.a, c.b);
        wxString text = c.text;
        pasteFunk(text, false);
        menuBar->enableUndo(true);
        return true;
    }
    case xqJournalCommand::pasted:
        grid->SetGridCursor(c.a, c.b);
        pasteBlockAt(c.a, c.b, c.block);
        menuBar->enableUndo(true);
        return true;
    case xqJournalCommand::restore: restoreBlock(); return true;
    case xqJournalCommand::insertRows: return insertLines(true, c.a, c.b);
    case xqJournalCommand::insertCols: return insertLines(false, c.a, c.b);
    case xqJournalCommand::deleteRows: deleteLines(true, c.a, c.b); return true;
    case xqJournalCommand::deleteCols: deleteLines(false, c.a, c.b); return true;
    case xqJournalCommand::appendRows: return appendLines(true, c.a);
    case xqJournalCommand::appendCols: return appendLines(false, c.a);
    case xqJournalCommand::separator: setSeparator(c.a); return true;
    case xqJournalCommand::font:
        if (static_cast<size_t>(grid->GetNumberRows()) > linesThatFit(c.a))
            return false;
        showFont(c.b, c.a);
        return true;
    default: return false;
    }
}

void xqFrame::OnCellChanged(wxGridEvent& event)
{
    // The grid reports a cell again when its editor closes after a save of
    // the same text; the event carries the text before.
    const int row = event.GetRow();
    const int col = event.GetCol();
    const wxString text = xqCoFi->grid->GetCellValue(row, col);
    if (text != event.GetString())
        journalize({xqJournalCommand::edit, row, col}, text);
    event.Skip();
}
