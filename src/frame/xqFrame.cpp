// Main window: construction, title and change marker, the command table and
// the command handlers.
#include "frame/xqFrame.h"

#include "dialogs/xqDelDia.h"
#include "dialogs/xqInsDia.h"
#include "document/table/xqBlockText.h"
#include "document/table/xqCount.h"
#include "document/xqFileDB.h"
#include "document/system/xqPlatform.h"
#include "document/save/xqSafeSave.h"
#include "document/table/xqTableModel.h"
#include "frame/xqMenuBar.h"
#include "frame/xqProgress.h"
#include "grid/xqCellView.h"
#include "grid/xqClipboard.h"
#include "grid/xqGrid.h"
#include "grid/xqPanel.h"

#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/grid.h>
#include <wx/icon.h>
#include <wx/iconbndl.h>
#include <wx/msgdlg.h>

#include <wx/utils.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <new>
#include <optional>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "tarnel.xpm"

namespace
{
// glibc keeps large freed blocks for the process; give them back.
void giveBackMemory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

// The file dialogs' two choices. Windows matches names without regard to
// case; GTK's chooser matches its patterns as they stand, so there every
// letter is given both ways. "*.csv" comes first either way: wxGTK takes the
// first pattern's extension for a name typed without one.
#ifdef __WINDOWS__
const wchar_t* const csvFilter = L"CSV Dateien (*.csv, *.txt, *.tsv, *.tab)|*.csv;*.txt;*.tsv;*.tab|"
                                 L"Alle Dateien (*.*)|*.*";
#else
const wchar_t* const csvFilter = L"CSV Dateien (*.csv, *.txt, *.tsv, *.tab)|"
                                 L"*.csv;*.[cC][sS][vV];*.[tT][xX][tT];*.[tT][sS][vV];*.[tT][aA][bB]|"
                                 L"Alle Dateien|*";
#endif

// wxGTK turns a pixel height into whole points and then measures the text,
// so most heights come out a pixel or two off and a step of the font
// commands can vanish altogether. Look through quarter points for the height
// asked for; failing that, take the nearest one on the side the step goes.
// Returns an invalid font when no height of at least 1 pixel fits.
wxFont fontOfHeight(const wxFont& base, int target, int current)
{
    wxFont font(base);
    font.SetPixelSize(wxSize(0, target));
    if (font.GetPixelSize().GetHeight() == target)
        return font;

    const bool up = target > current;
    wxFont below, above;  // the nearest reachable heights around the target
    for (double points = 0.25; points <= target + 1; points += 0.25) {
        wxFont probe(base);
        probe.SetFractionalPointSize(points);
        const int height = probe.GetPixelSize().GetHeight();
        if (height == target)
            return probe;
        if (height > target) {
            above = probe;
            break;  // heights only grow with the point size
        }
        if (height >= 1)
            below = probe;
    }
    if (up)
        return above;
    if (below.IsOk())
        return below;
    if (above.IsOk() && above.GetPixelSize().GetHeight() < current)
        return above;
    return wxFont();
}

// How many rows (or columns) one insertion may add: at most a million rows
// or ten thousand columns, and never so many that the grid's height (or
// width) passes the pixels it can reach (xqPixelReach), beyond which it can
// neither draw nor scroll, nor a journal be replayed.
int insertRoom(wxGrid& grid, bool rows)
{
    const int64_t reach = xqPixelReach;
    const int lines = rows ? grid.GetNumberRows() : grid.GetNumberCols();
    int64_t used = 0;
    if (lines > 0 && grid.GetNumberRows() > 0 && grid.GetNumberCols() > 0) {
        const wxRect last = rows ? grid.CellToRect(lines - 1, 0) : grid.CellToRect(0, lines - 1);
        used = rows ? int64_t(last.GetBottom()) + 1 : int64_t(last.GetRight()) + 1;
    }
    const int64_t each = std::max(1, rows ? grid.GetDefaultRowSize() : grid.GetDefaultColSize());
    const int64_t cap = rows ? xqMostNewRows : xqMostNewCols;
    return static_cast<int>(std::clamp<int64_t>((reach - used) / each, 0, cap));
}
}  // namespace

wxBEGIN_EVENT_TABLE(xqFrame, wxFrame)
    EVT_MENU(ID_OPEN, xqFrame::OnPageOpen)
    EVT_MENU(ID_SAVE, xqFrame::OnSave)
    EVT_MENU(ID_SAVE_AS, xqFrame::OnSave)
    EVT_MENU(wxID_EXIT, xqFrame::OnQuit)
    EVT_MENU(ID_UNDO, xqFrame::OnUndo)
    EVT_MENU(ID_DELETE, xqFrame::OnDelete)
    EVT_MENU(ID_COPY, xqFrame::OnCopy)
    EVT_MENU(ID_PASTE, xqFrame::OnPaste)
    EVT_MENU(ID_SUM, xqFrame::OnSum)
    EVT_MENU(ID_PASTE_SUM, xqFrame::OnPaSu)
    EVT_MENU(ID_INS_ROWS, xqFrame::OnIns)
    EVT_MENU(ID_INS_COLS, xqFrame::OnIns)
    EVT_MENU(ID_DEL_ROWS, xqFrame::OnShrink)
    EVT_MENU(ID_DEL_COLS, xqFrame::OnShrink)
    EVT_MENU(ID_ADD_ROWS, xqFrame::OnDim)
    EVT_MENU(ID_ADD_COLS, xqFrame::OnDim)
    EVT_MENU(ID_SEP_SEMICOLON, xqFrame::OnCsvType)
    EVT_MENU(ID_SEP_COMMA, xqFrame::OnCsvType)
    EVT_MENU(ID_SEP_TAB, xqFrame::OnCsvType)
    EVT_MENU(ID_SEP_COLON, xqFrame::OnCsvType)
    EVT_MENU(ID_SEP_BAR, xqFrame::OnCsvType)
    EVT_MENU(ID_SEP_BLANK, xqFrame::OnCsvType)
    EVT_MENU(ID_SEP_EQUALS, xqFrame::OnCsvType)
    EVT_MENU(ID_FONT_UP, xqFrame::OnFont)
    EVT_MENU(ID_FONT_DOWN, xqFrame::OnFont)
    EVT_MENU(ID_COLOUR, xqFrame::OnView)
    EVT_MENU(wxID_ABOUT, xqFrame::OnInfo)
    EVT_CLOSE(xqFrame::OnClose)
    EVT_GRID_CELL_LEFT_CLICK(xqFrame::OnGridClick)
    EVT_GRID_LABEL_LEFT_CLICK(xqFrame::OnGridClick)
    EVT_GRID_CELL_CHANGED(xqFrame::OnCellChanged)
    EVT_TIMER(ID_LOSS_WATCH, xqFrame::OnLossWatch)
wxEND_EVENT_TABLE()

xqFrame::xqFrame(const wxString& title, bool eng)
    // 800 × 480 at the standard resolution, as many pixels more as the
    // screen's scaling asks for (Windows gives sizes in physical pixels).
    : wxFrame(nullptr, wxID_ANY, title, wxDefaultPosition, wxWindow::FromDIP(wxSize(800, 480), nullptr),
              wxDEFAULT_FRAME_STYLE, "csv_ormil")
{
    // Long reads and writes show their progress over this window.
    xqCoFi->startWork = [this](const wxString& title, const wxString& name) -> std::unique_ptr<xqWork> {
        return std::make_unique<xqProgress>(this, title, name);
    };
    menuBar = new xqMenuBar(this, eng);
    panel = new xqPanel(this, this);
    // The grid's copy key is the menu's copy command, run as the menu runs it.
    if (xqGrid* grid = dynamic_cast<xqGrid*>(xqCoFi->grid))
        grid->copyCommand = [this] {
            wxCommandEvent copy(wxEVT_MENU, ID_COPY);
            copy.SetEventObject(this);
            ProcessWindowEvent(copy);
        };
    // The icon is compiled in, in the sizes a desktop shows it (title bar,
    // task switcher); the window manager takes the one that fits.
    wxIconBundle icons;
    for (const char* const* xpm : {tarnel_16_xpm, tarnel_32_xpm, tarnel_48_xpm, tarnel_64_xpm})
        icons.AddIcon(wxIcon(xpm));
    SetIcons(icons);
    if (shownPath.empty())
        startJournal();  // no file was loaded: a table without a file
    lossesSeen = xqMappedBytesLost();
    lossWatch.SetOwner(this, ID_LOSS_WATCH);
    lossWatch.Start(500);
}

xqFrame::~xqFrame()
{
    xqCoFi->startWork = nullptr;
}

void xqFrame::setFileName(const wxString& name)
{
    wxString title = GetTitle();
    const int bracket = title.Find('[');
    if (bracket != wxNOT_FOUND)
        title = title.Left(bracket > 0 ? bracket - 1 : 0);  // drop the blank before it too
    const int star = title.Find('*');
    if (star != wxNOT_FOUND)
        title = title.Left(star);
    if (!name.empty())
        title << " [" << name << "]";
    if (changed)
        title << "*";
    SetTitle(title);
}

void xqFrame::setChange(bool value)
{
    const bool old = changed;
    changed = value;
    if (old != value)
        setFileName(titleName);
}

bool xqFrame::setFile(const wxString& path)
{
    wxGrid* grid = xqCoFi->grid;
    commitCellEdit();  // before the table it belongs to is replaced
    const int oldCols = grid->GetNumberCols();
    wxFileName file(path);
    // Rows beyond what the grid can scroll to could not be shown.
    const size_t rowLimit = linesThatFit(grid->GetDefaultRowSize());
    const size_t colLimit = linesThatFit(defaultColumnWidth);
    wxString name = xqCoFi->readGrFile(file, rowLimit, colLimit);
    if (name.empty())
        return false;  // and its journal is not asked about: it could not go onto the file
    xqJournalOffer offer;
    bool replay = offerJournal(path, offer);
    if (replay && offer.scan.base.separator != xqCoFi->separator)
        replay = readWithSeparator(file, offer.scan.base.separator, name);
    // A file that names its separator is read and written with it.
    if (menuBar)
        menuBar->checkSeparator(xqCoFi->separator);
    sizeLoadedGrid(*grid, oldCols, *xqCoFi->table());
    // The new table shows from its start, whatever the old one showed.
    grid->ClearSelection();
    grid->GoToCell(0, 0);
    grid->Scroll(0, 0);
    dropRecord();  // it was taken from the table that is gone now
    showDocument(name);
    savedHere = false;
    if (replay)
        replayJournal(offer);
    return true;
}

bool xqFrame::readWithSeparator(wxFileName& file, int separator, wxString& name)
{
    // The records apply to the file as the journal's separator reads it;
    // where the file names its own, that is no choice of the user's to keep.
    wxGrid* grid = xqCoFi->grid;
    const int choice = xqCoFi->choiceOfSeparator();
    const int before = xqCoFi->separator;
    const bool fromFile = xqCoFi->separatorFromFile;
    setSeparator(separator);
    const wxString again =
        xqCoFi->readGrFile(file, linesThatFit(grid->GetDefaultRowSize()), linesThatFit(defaultColumnWidth));
    if (again.empty()) {
        // It was read a moment ago: what it shows stays, without the journal.
        xqCoFi->separator = before;
        xqCoFi->separatorFromFile = fromFile;
        xqCoFi->chosenSeparator = choice;
        return false;
    }
    if (xqCoFi->separatorFromFile)
        xqCoFi->chosenSeparator = choice;
    name = again;
    return true;
}

void xqFrame::showNewName(const wxString& name)
{
    titleName = xqDisplayName(name);
    setFileName(titleName);
}

void xqFrame::showDocument(const wxString& name)
{
    shownPath = xqCoFi->fullPath;
    changed = false;
    titleName = xqDisplayName(name);
    setFileName(titleName);
    startJournal();
}

bool xqFrame::ProcessEvent(wxEvent& event)
{
    // Whatever a command runs out of memory for, the window stays and says
    // so: each command that takes memory in proportion to the file or the
    // clipboard takes it before it changes the table or the file.
    try {
        return wxFrame::ProcessEvent(event);
    } catch (const std::bad_alloc&) {
        giveBackMemory();
        tellOutOfMemory();
        return true;
    }
}

void xqFrame::OnLossWatch(wxTimerEvent& WXUNUSED(event))
{
    takeLosses();
}

bool xqFrame::takeLosses()
{
    const unsigned losses = xqMappedBytesLost();
    if (losses == lossesSeen)
        return false;
    lossesSeen = losses;
    xqTableModel* table = xqCoFi->table();
    const xqFileBytes& bytes = table->loadedBytes();
    const bool rewritten = bytes.rewritten && bytes.rewritten();
    const int row = table->loseLinesFrom(bytes.lostFrom ? bytes.lostFrom() : nullptr, rewritten);
    if (row < 0 && !rewritten)
        return false;
    xqCoFi->grid->ForceRefresh();
    // The journal's records stand on the rows as they were: replayed onto
    // the file as it is now, they would land elsewhere.
    const wxString aside = journal.setAside();
    setChange(true);
    wxString told;
    if (!rewritten)
        told = wxString::Format(L"\"%s\" wurde von einem anderen Programm gekürzt, während tarnel nicht "
                                L"antworten konnte: ab Zeile %d fehlen die Zeilen der Datei, die Tabelle zeigt sie "
                                L"leer. Die Änderungen in der Tabelle sind noch da.",
                                xqCoFi->fullPath, row + 1);
    else if (row >= 0)
        told = wxString::Format(L"\"%s\" wurde von einem anderen Programm geändert, während tarnel nicht "
                                L"antworten konnte: ab Zeile %d fehlen die Zeilen der Datei, die Tabelle zeigt sie "
                                L"leer; die Zeilen davor zeigen, was jetzt an ihrer Stelle in der Datei steht, und "
                                L"nicht unbedingt, was beim Öffnen darin stand. Die Änderungen in der Tabelle sind "
                                L"noch da.",
                                xqCoFi->fullPath, row + 1);
    else
        told = wxString::Format(L"\"%s\" wurde von einem anderen Programm geändert, während tarnel nicht "
                                L"antworten konnte: die Zeilen der Datei zeigen, was jetzt an ihrer Stelle in der "
                                L"Datei steht, und nicht unbedingt, was beim Öffnen darin stand. Die Änderungen in "
                                L"der Tabelle sind noch da.",
                                xqCoFi->fullPath);
    if (!aside.empty())
        told << wxString::Format(L" Das Journal der ungesicherten Änderungen ist in \"%s\" aufgehoben.", aside);
    told << L" Bitte die Tabelle mit \"Speichern als..\" unter einem anderen Namen sichern.";
    wxMessageBox(told, "tarnel", wxOK | wxICON_WARNING, this);
    return true;
}

void xqFrame::tellOutOfMemory()
{
    wxMessageBox(L"Für diesen Befehl reicht der Speicher nicht. Die Tabelle und die Datei sind unverändert.",
                 "tarnel", wxOK | wxICON_ERROR, this);
}

bool xqFrame::TryBefore(wxEvent& event)
{
    if (event.GetEventType() == wxEVT_MENU)
        commitCellEdit();
    return wxFrame::TryBefore(event);
}

void xqFrame::commitCellEdit()
{
    // The same path as Enter: the grid saves the editor's text (sending the
    // cell-changing event, and so the change marker, only when it differs)
    // and closes the editor.
    wxGrid* grid = xqCoFi->grid;
    if (grid && grid->IsCellEditControlEnabled())
        grid->DisableCellEditControl();
}

bool xqFrame::askSaveChanges()
{
    if (!changed)
        return true;
    wxMessageDialog question(this, L"Veränderungen speichern?", "dedez", wxYES_NO | wxCANCEL);
    // The toolkit's own labels follow the system's language, which need
    // not be German.
    question.SetYesNoCancelLabels(L"&Ja", L"&Nein", L"Abbrechen");
    const int answer = question.ShowModal();
    if (answer == wxID_YES)
        return saveFile(false);  // a save that did not happen keeps the table
    return answer == wxID_NO;
}

void xqFrame::OnQuit(wxCommandEvent& WXUNUSED(event))
{
    if (askSaveChanges()) {
        journal.remove();  // saved, given up, or nothing to keep
        Close(true);
    }
}

void xqFrame::OnClose(wxCloseEvent& event)
{
    // A close that cannot be vetoed (the session ends, or Quit has already
    // asked) goes through; any other asks like Quit does, about the typing
    // still open in a cell too.
    commitCellEdit();
    if (event.CanVeto() && !askSaveChanges()) {
        event.Veto();
        return;
    }
    // Ended by the session, without the question: the journal stays.
    if (event.CanVeto())
        journal.remove();
    event.Skip();
}

// File commands.

void xqFrame::OnPageOpen(wxCommandEvent& WXUNUSED(event))
{
    // Unsaved edits are not dropped without the user's word, as on Quit.
    if (!askSaveChanges())
        return;
    const wxString path = wxFileSelector(L"Öffne  Datei", wxString(), wxString(), wxString(),
                                         csvFilter, 0, nullptr);
    if (path.empty())
        return;
    setFile(path);
}

void xqFrame::OnSave(wxCommandEvent& event)
{
    saveFile(event.GetId() == ID_SAVE_AS);
}

bool xqFrame::saveFile(bool saveAs)
{
    // Bytes the table showed that are gone since are told before anything
    // is written, not written as zeros; the user decides again.
    if (takeLosses())
        return false;
    wxString path = xqCoFi->fullPath;
    // Save goes over the file the window read, and only while the name
    // still leads there, unchanged; otherwise the user decides.
    bool overRead = !saveAs && !path.empty() && path == shownPath;
    if (overRead) {
        switch (confirmOverRead(path)) {
        case SaveChoice::write: break;
        case SaveChoice::elsewhere: saveAs = true; overRead = false; break;
        case SaveChoice::none: return false;
        }
    }
    // Replacing another existing file needs the user's word; the .bak copy
    // would not keep it for long, since the next save replaces the copy too.
    if (path.empty() || saveAs || !mayWriteUnasked(path))
        path = wxFileSelector("Speichern", wxString(), xqCoFi->fullPath, wxString(),
                              csvFilter, wxFD_SAVE | wxFD_OVERWRITE_PROMPT, nullptr);
    if (path.empty() || !mayWriteEncoding(path))
        return false;
    wxFileName file(path);
    wxString name;
    try {
        name = xqCoFi->saveGrFile(file, overRead);
    } catch (const std::bad_alloc&) {
        // The temporary files went with the save; the file is as it was.
        xqReportNotSaved(path, L"nicht genug Speicher");
    }
    if (name.empty())
        return false;
    showDocument(name);
    savedHere = true;
    return true;
}

bool xqFrame::mayWriteEncoding(const wxString& path)
{
    xqTableModel* table = xqCoFi->table();
    int row = 0;
    int col = 0;
    uint32_t code = 0;
    if (table->form().encoding != xqEncoding::cp1252 || !table->beyondCp1252(row, col, code))
        return true;
    const wxString shown = code < 0x20 || (code >= 0x7F && code < 0xA0) ? wxString() : wxString(wxUniChar(code));
    wxMessageDialog ask(this,
                        wxString::Format(L"„%s“ ist in Windows-1252 geschrieben. Das Zeichen „%s“ (U+%04X) in Zeile "
                                         L"%s, Spalte %s kann darin nicht geschrieben werden.\n\nDie Datei als UTF-8 "
                                         L"speichern? Sie bekommt dann die Kennung, an der andere Programme UTF-8 "
                                         L"erkennen; alle ihre Zeilen werden UTF-8.",
                                         wxFileName(path).GetFullName(), shown, static_cast<unsigned>(code),
                                         groupedCount(row + 1), xqCoFi->grid->GetColLabelValue(col)),
                        "Speichern", wxOK | wxCANCEL | wxCANCEL_DEFAULT | wxICON_WARNING);
    ask.SetOKCancelLabels(L"Als UTF-8 speichern", L"Abbrechen");
    if (ask.ShowModal() != wxID_OK)
        return false;
    table->writeIn(xqEncoding::utf8, true);
    return true;
}

xqFrame::SaveChoice xqFrame::confirmOverRead(const wxString& path)
{
    const xqFileIdentity now = xqIdentify(path);
    const xqFileChange change = xqCompareFile(xqCoFi->identity, now);
    if (change == xqFileChange::none)
        return SaveChoice::write;
    const wxString shown = xqShortPath(path);
    const wxString since = savedHere ? L"seit dem letzten Speichern" : L"seit dem Öffnen";
    if (change == xqFileChange::newLink) {
        // Not followed at all: it could lead to any file the user may write.
        wxMessageDialog ask(this,
                            wxString::Format(L"Unter „%s“ liegt %s eine symbolische Verknüpfung auf „%s“. "
                                             L"Ihr folgt das Speichern nicht, denn sie könnte zu einer ganz anderen "
                                             L"Datei führen.\n\nUnter einem anderen Namen speichern?",
                                             shown, since, xqDisplayName(now.linkText)),
                            "Speichern", wxOK | wxCANCEL | wxICON_WARNING);
        ask.SetOKCancelLabels(L"Speichern als..", L"Abbrechen");
        return ask.ShowModal() == wxID_OK ? SaveChoice::elsewhere : SaveChoice::none;
    }
    const wxString what = change == xqFileChange::replaced ? L"durch eine andere Datei ersetzt" : L"geändert";
    wxMessageDialog ask(this,
                        wxString::Format(L"„%s“ wurde %s %s, von einem anderen Programm oder Fenster.\n\n"
                                         L"Trotzdem speichern? Was dort steht, bliebe nur in der "
                                         L"Sicherungskopie „%s.bak“.",
                                         shown, since, what, wxFileName(path).GetFullName()),
                        "Speichern", wxYES_NO | wxCANCEL | wxNO_DEFAULT | wxICON_WARNING);
    ask.SetYesNoCancelLabels(L"Speichern", L"Speichern als..", L"Abbrechen");
    switch (ask.ShowModal()) {
    case wxID_YES: return SaveChoice::write;
    case wxID_NO: return SaveChoice::elsewhere;
    default: return SaveChoice::none;
    }
}

bool xqFrame::mayWriteUnasked(const wxString& path) const
{
    // A file whose content the window never showed (one that could not be
    // read, or one another program made after the start) is only written
    // over when the user chooses its name. Nothing, or something that is no
    // file, under the name is no content to lose.
    return path == shownPath || !wxFileName::FileExists(path);
}

// Clipboard, clearing, paste and restore.

void xqFrame::OnCopy(wxCommandEvent& WXUNUSED(event))
{
    if (!coordSelection())
        return;
    auto text = std::make_unique<xqClipText>();
    const bool large = isLargeBlock(selectedBlock());
    bool tooLarge = false;
    {
        // Busy cursor, and a progress dialog once it takes a while.
        std::unique_ptr<xqWork> report;
        if (large && xqCoFi->startWork)
            report = xqCoFi->startWork(L"Auswahl kopieren", xqCoFi->fileName);
        std::string piece;
        const auto add = [&text, &tooLarge](std::string& more) {
            tooLarge = text->size() + more.size() > xqClipText::most;
            if (!tooLarge)
                text->add(more);
            return !tooLarge;
        };
        // A cell without UTF-8 leaves the clipboard an empty text, as the
        // toolkit's conversion does.
        if (!blockUtf8(
                *xqCoFi->table(), selectedBlock(), piece,
                [&report](int done, int total) {
                    if (report)
                        report->writing(done, total);
                },
                add) ||
            !add(piece))
            text = std::make_unique<xqClipText>();
    }
    if (tooLarge) {
        // The clipboard keeps what it held.
        giveBackMemory();
        wxMessageBox(L"Die Auswahl ergibt mehr als 2 GB Text, mehr als die Zwischenablage weitergeben kann. "
                     L"Es wurde nichts kopiert.",
                     "tarnel", wxOK | wxICON_ERROR, this);
        return;
    }
    const bool put = putClipboardUtf8(std::move(text));
    if (large)
        giveBackMemory();
    if (put)
        menuBar->enablePaste(true);
}

void xqFrame::OnDelete(wxCommandEvent& WXUNUSED(event))
{
    if (!coordSelection())
        return;
    wxGrid* grid = xqCoFi->grid;
    grid->ClearSelection();
    const xqBlock block = selectedBlock();
    // A single empty cell leaves nothing to restore.
    if (block.top == block.bottom && block.left == block.right && xqCoFi->table()->isEmptyCell(block.top, block.left))
        return;
    clearCells(block);
    journalize({xqJournalCommand::clear, block.top, block.left, block.bottom, block.right});
}

void xqFrame::clearCells(const xqBlock& block)
{
    wxGrid* grid = xqCoFi->grid;
    std::optional<wxBusyCursor> busy;
    if (isLargeBlock(block))
        busy.emplace();
    const bool held = xqCoFi->table()->clearBlock(block.top, block.left, block.bottom, block.right, undoText);
    grid->ForceRefresh();
    if (busy)
        giveBackMemory();  // the record that was replaced
    undoRow = block.top;
    undoCol = block.left;
    menuBar->enableUndo(true);
    if (held)
        setChange(true);
}

void xqFrame::OnPaste(wxCommandEvent& WXUNUSED(event))
{
    wxBusyCursor busy;  // how long the clipboard's owner takes is not ours to know
    wxString text = takeClipboardText();
    if (!text.empty())
        pasteCommand(text);
}

void xqFrame::pasteCommand(wxString& text)
{
    const int row = xqCoFi->grid->GetGridCursorRow();
    const int col = xqCoFi->grid->GetGridCursorCol();
    if (row < 0 || col < 0)
        return;
    xqPasteExtent whole;
    std::shared_ptr<const xqPasteBlock> block = pasteOf(text, row, col, &whole);
    // The clipboard's text, four bytes a character, goes before the table
    // takes the fields.
    const bool large = isLargeBlock(static_cast<long long>(text.length()));
    text = wxString();
    if (large)
        giveBackMemory();
    pasteBlockAt(row, col, block);
    menuBar->enableUndo(true);
    // The journal records what landed, from the very block the table keeps.
    xqJournalCommand command(xqJournalCommand::pasted, row, col);
    command.block = std::move(block);
    journalize(command);
    // The grid does not grow for a paste; what fell beyond it is told.
    tellPasteLeftOut(row, col, whole);
}

void xqFrame::OnUndo(wxCommandEvent& WXUNUSED(event))
{
    if (undoText.empty()) {
        menuBar->enableUndo(false);
        return;
    }
    restoreBlock();
    journalize({xqJournalCommand::restore});
}

void xqFrame::restoreBlock()
{
    menuBar->enableUndo(false);
    if (undoText.empty())
        return;
    const bool large = isLargeBlock(static_cast<long long>(undoText.rows()) * undoText.cols());
    std::optional<wxBusyCursor> busy;
    if (large)
        busy.emplace();
    wxString none;
    pasteFunk(none, true);
    if (large)
        giveBackMemory();  // a pasted block's texts
}

void xqFrame::followRecord(const xqLineChange& change)
{
    if (undoText.empty())
        return;
    // Put back anywhere else, the record would overwrite cells that now hold
    // other texts, and leave its own where they went.
    const xqBlock block{undoRow, undoCol, undoRow + undoText.rows() - 1, undoCol + undoText.cols() - 1};
    const std::optional<xqBlock> moved = followBlock(block, change);
    if (!moved) {
        dropRecord();
        return;
    }
    undoRow = moved->top;
    undoCol = moved->left;
}

void xqFrame::dropRecord()
{
    undoText = xqCellRecord();
    menuBar->enableUndo(false);
}

void xqFrame::OnGridClick(wxGridEvent& event)
{
    // The grid adds the clicked cell, row or column as a block of its own;
    // with the old ones gone first, it is the only one.
    if (event.ControlDown())
        xqCoFi->grid->ClearSelection();
    event.Skip();
}

// Sums.

void xqFrame::OnSum(wxCommandEvent& WXUNUSED(event))
{
    CalcSum();
}

void xqFrame::OnPaSu(wxCommandEvent& WXUNUSED(event))
{
    wxGrid* grid = xqCoFi->grid;
    const int row = grid->GetGridCursorRow();
    const int col = grid->GetGridCursorCol();
    if (row < 0 || col < 0)
        return;
    const wxString text = formatSum(selSum);
    if (grid->GetCellValue(row, col) == text)
        return;
    setCellText(row, col, text);
    journalize({xqJournalCommand::edit, row, col}, text);
}

void xqFrame::setCellText(int row, int col, const wxString& text)
{
    xqCoFi->grid->SetCellValue(row, col, text);
    setChange(true);
}

// Inserting and deleting rows and columns.

void xqFrame::OnIns(wxCommandEvent& event)
{
    wxGrid* grid = xqCoFi->grid;
    const bool rows = event.GetId() == ID_INS_ROWS;
    const int row = grid->GetGridCursorRow();
    if (row < 0)
        return;
    const int count = rows ? grid->GetNumberRows() : grid->GetNumberCols();
    const int most = insertRoom(*grid, rows);
    if (most < 1) {
        tellNoRoom(rows, L"Einfügen");
        return;
    }
    xqInsDia* dialog = new xqInsDia(this, (rows ? row : grid->GetGridCursorCol()) + 1, rows, most);
    if (dialog->ShowModal() == wxID_OK) {
        int start = 0;
        int number = 0;
        dialog->getLines(start, number);
        if (start >= 1 && number >= 1) {
            const int at = start - 1 < count ? start - 1 : count;  // past the end appends
            if (insertLines(rows, at, number))
                journalize({rows ? xqJournalCommand::insertRows : xqJournalCommand::insertCols, at, number});
        }
    }
    dialog->Destroy();
}

bool xqFrame::insertLines(bool rows, int at, int number)
{
    wxGrid* grid = xqCoFi->grid;
    if (number > insertRoom(*grid, rows))
        return false;
    if (rows)
        grid->InsertRows(at, number);
    else
        grid->InsertCols(at, number);
    followRecord(xqLineChange{rows, true, at, number});
    setChange(true);
    return true;
}

void xqFrame::OnShrink(wxCommandEvent& event)
{
    wxGrid* grid = xqCoFi->grid;
    const bool rows = event.GetId() == ID_DEL_ROWS;
    int first = 0;
    int last = 0;
    const bool captured = grid->IsSelection() && coordSelection();
    if (captured) {
        first = (rows ? selTopRow : selLeftCol) + 1;
        last = (rows ? selBottomRow : selRightCol) + 1;
    } else {
        // Also when the selection could not be captured: the fields would
        // still hold some older block.
        const int row = grid->GetGridCursorRow();
        if (row < 0)
            return;
        first = last = (rows ? row : grid->GetGridCursorCol()) + 1;
    }
    xqDelDia* dialog = new xqDelDia(this, first, last, rows);
    if (dialog->ShowModal() == wxID_OK) {
        const int count = rows ? grid->GetNumberRows() : grid->GetNumberCols();
        dialog->getLines(first, last);
        if (last > count)
            last = count;  // a range past the end stops at the end
        if (first >= 1 && first <= last) {
            // The grid shrinks a selected block that loses its last rows (or
            // columns) by one too few, so that it reaches past the end and
            // the next click trips an assertion over it. The block only
            // served to propose the range that goes now.
            if (captured)
                grid->ClearSelection();
            deleteLines(rows, first - 1, last - first + 1);
            journalize({rows ? xqJournalCommand::deleteRows : xqJournalCommand::deleteCols, first - 1,
                        last - first + 1});
        }
    }
    dialog->Destroy();
}

void xqFrame::deleteLines(bool rows, int first, int number)
{
    wxGrid* grid = xqCoFi->grid;
    if (rows)
        grid->DeleteRows(first, number);
    else
        grid->DeleteCols(first, number);
    followRecord(xqLineChange{rows, false, first, number});
    setChange(true);
}

// Grid size, font, colour and separator.

void xqFrame::OnDim(wxCommandEvent& event)
{
    const bool rows = event.GetId() == ID_ADD_ROWS;
    const int number = rows ? 100 : 10;
    if (appendLines(rows, number))
        journalize({rows ? xqJournalCommand::appendRows : xqJournalCommand::appendCols, number});
    else
        tellNoRoom(rows, L"Anhängen");
}

void xqFrame::tellNoRoom(bool rows, const wxString& caption)
{
    wxMessageBox(wxString(L"Die Tabelle kann keine weiteren ") + (rows ? "Zeilen" : "Spalten") +
                     L" aufnehmen: mehr kann das Fenster nicht anzeigen.",
                 caption, wxOK | wxICON_INFORMATION, this);
}

bool xqFrame::appendLines(bool rows, int number)
{
    wxGrid* grid = xqCoFi->grid;
    // Beyond this the window could neither draw nor scroll the table.
    if (number > insertRoom(*grid, rows))
        return false;
    if (rows)
        grid->AppendRows(number);
    else
        grid->AppendCols(number);
    grid->ForceRefresh();
    return true;
}

void xqFrame::OnFont(wxCommandEvent& event)
{
    wxGrid* grid = xqCoFi->grid;
    int height = grid->GetDefaultCellFont().GetPixelSize().GetHeight();
    int rowHeight = grid->GetDefaultRowSize();
    if (event.GetId() == ID_FONT_UP) {
        height += 4;
        rowHeight += 8;
    } else {
        height -= 2;
        rowHeight -= 2;
    }
    // Every row takes the new height: the rows together must stay within
    // what the grid can scroll to, as on open and insert.
    if (static_cast<size_t>(grid->GetNumberRows()) > linesThatFit(rowHeight)) {
        wxMessageBox(L"Die Schrift kann nicht größer werden: die Zeilen der Tabelle wären zusammen höher, "
                     L"als das Fenster anzeigen kann.",
                     L"Schrift größer", wxOK | wxICON_INFORMATION, this);
        return;
    }
    showFont(height, rowHeight);
    // The rows' height decides how many rows may come: the replay needs it.
    journalize(
        {xqJournalCommand::font, grid->GetDefaultRowSize(), grid->GetDefaultCellFont().GetPixelSize().GetHeight()});
}

void xqFrame::showFont(int height, int rowHeight)
{
    wxGrid* grid = xqCoFi->grid;
    const wxFont before = grid->GetDefaultCellFont();
    wxFont font = before;
    if (height > 0) {
        const wxFont sized = fontOfHeight(font, height, font.GetPixelSize().GetHeight());
        if (sized.IsOk())
            font = sized;
    }
    grid->SetDefaultCellFont(font);
    // Rows never go below the toolkit's own minimum; a load may have set a
    // higher one, which a smaller font lowers again.
    const int lowest = grid->FromDIP(WXGRID_MIN_ROW_HEIGHT);
    if (rowHeight < grid->GetRowMinimalAcceptableHeight())
        grid->SetRowMinimalAcceptableHeight(std::max(rowHeight, lowest));
    grid->SetDefaultRowSize(rowHeight, true);
    if (xqGrid* own = dynamic_cast<xqGrid*>(grid))
        widenForFont(*own, before, *xqCoFi->table());
}

void xqFrame::OnView(wxCommandEvent& WXUNUSED(event))
{
    // Each window its own scheme, its menu item's check mark kept with it
    // (the toolkit has toggled the mark already where a click chose it).
    darkScheme = !darkScheme;
    menuBar->Check(ID_COLOUR, darkScheme);
    if (xqGrid* grid = dynamic_cast<xqGrid*>(xqCoFi->grid))
        grid->showScheme(darkScheme);
}

void xqFrame::OnCsvType(wxCommandEvent& event)
{
    const int code = xqMenuBar::separatorOf(event.GetId());
    if (code == 0)
        return;
    setSeparator(code);
    journalize({xqJournalCommand::separator, code});
}

void xqFrame::setSeparator(int code)
{
    xqCoFi->separator = code;
    xqCoFi->separatorFromFile = false;
    // The menu shows it too where the journal's replay set it.
    if (menuBar)
        menuBar->checkSeparator(code);
}
