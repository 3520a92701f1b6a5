// The main window: title and change marker, the state the editing commands
// share, and the handlers of every menu command.
#pragma once

#include "document/sums/xqSumNumber.h"
#include "document/journal/xqJournal.h"
#include "document/table/xqBlock.h"
#include "document/table/xqTableModel.h"
#include "grid/xqPanel.h"

#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/modalhook.h>
#include <wx/string.h>
#include <wx/timer.h>

#include <memory>
#include <vector>

class wxCloseEvent;
class wxGridEvent;
struct xqBlock;
class xqMenuBar;
struct xqLineChange;
struct xqPasteExtent;

class xqFrame : public wxFrame, public xqPanelHost
{
public:
    xqFrame(const wxString& title, bool eng);
    ~xqFrame() override;

    void setFileName(const wxString& name);
    void setChange(bool value) override;
    bool setFile(const wxString& path) override;
    bool saveFile(bool saveAs);
    // The table is to become the file of this name, which is not there yet:
    // the title says so. What Save may write unasked stays as it was.
    void showNewName(const wxString& name);

    bool coordSelection();
    // `whole`, when given, hears how much a pasted text holds, inside the
    // table and beyond its edges.
    int pasteFunk(wxString& text, bool restore, xqPasteExtent* whole = nullptr);
    // The paste command once it has the clipboard's text, which it empties:
    // the fields go in at the cursor and into the journal.
    void pasteCommand(wxString& text);
    void CalcSum();

    bool isChanged() const { return changed; }
    const wxString& getTitleName() const { return titleName; }

    // State shared by the editing commands; the tests read it as well.
    xqMenuBar* menuBar = nullptr;
    // The grid panel; the window owns it and reaches the grid through the
    // document record, so nothing reads it back.
    xqPanel* panel;
    // The one record restore puts back, anchored at (undoRow, undoCol). It
    // holds the block's range and the edited cells that the command hid, not
    // the block's text: a clear of every cell of a large file keeps it small.
    int undoRow = 0;
    int undoCol = 0;
    xqCellRecord undoText;
    int selLeftCol = 0;
    int selRightCol = 0;
    int selTopRow = 0;
    int selBottomRow = 0;
    xqSumTotal selSum;  // the last total, exact where its numbers were

    // Every event of the window, run so that running out of memory ends the
    // command with a message rather than the program.
    bool ProcessEvent(wxEvent& event) override;

protected:
    // Every menu command, chosen with the mouse or a key, passes here first.
    bool TryBefore(wxEvent& event) override;

private:
    // An edit still open in a cell goes into the table as Enter would put it
    // there, so that commands and the quit question see what was typed.
    void commitCellEdit();
    // True when the window may go on to close or replace the table: nothing
    // unsaved, the user said No, or Yes and the save happened.
    bool askSaveChanges();
    // The message for a command that found no memory for its work.
    void tellOutOfMemory();
    // The document is the file of this name, as loaded or saved: no marker.
    void showDocument(const wxString& name);
    // Whether Save may write to the record's path without the save dialog.
    bool mayWriteUnasked(const wxString& path) const;
    // What a save over the file the window read does when the name no longer
    // leads to that file as it was read: the user's choice.
    enum class SaveChoice { write, elsewhere, none };
    SaveChoice confirmOverRead(const wxString& path);
    // A table read in Windows-1252 that now holds a character it cannot hold
    // is saved as UTF-8 where the user says so; false: nothing is saved.
    bool mayWriteEncoding(const wxString& path);
    // Rows or columns went in or out: the restore record follows its cells,
    // or is dropped when the change cut into them.
    void followRecord(const xqLineChange& change);
    // Nothing is left to restore, and the menu says so.
    void dropRecord();
    // The selected block as the capture left it.
    xqBlock selectedBlock() const;

    // What each command does to the table, once its input is known: the
    // handlers and the journal's replay both call these.
    void clearCells(const xqBlock& block);
    void restoreBlock();
    bool insertLines(bool rows, int at, int number);
    void deleteLines(bool rows, int first, int number);
    bool appendLines(bool rows, int number);
    void setCellText(int row, int col, const wxString& text);
    void setSeparator(int code);
    // The cells' font of this height in pixels (where one can be had), and
    // every row of this height.
    void showFont(int height, int rowHeight);
    // The fields of `text` that land in the table at (row, col).
    std::shared_ptr<const xqPasteBlock> pasteOf(const wxString& text, int row, int col, xqPasteExtent* whole);
    // Lays the fields over the table at (row, col), with their restore record.
    void pasteBlockAt(int row, int col, const std::shared_ptr<const xqPasteBlock>& block);
    // Says what of a paste at (row, col) fell beyond the table's edges.
    void tellPasteLeftOut(int row, int col, const xqPasteExtent& whole);
    // Says that the grid can take no more rows (or columns).
    void tellNoRoom(bool rows, const wxString& caption);

    // The journal of unsaved changes (xqFrame_j.cpp).
    void journalize(const xqJournalCommand& command, const wxString& text = wxString());
    // The table is the one of the file or start-up just shown: a new base.
    void startJournal();
    // Once `path` is read (or at a start without a file): a journal for it
    // is offered; true when the user wants it back, which `offer` then holds.
    bool offerJournal(const wxString& path, xqJournalOffer& offer);
    // Reads the file again with an offered journal's separator; false, with
    // the table as it was, when it cannot.
    bool readWithSeparator(wxFileName& file, int separator, wxString& name);
    // Asks about one journal found for the file; true when it is taken.
    bool askJournal(const xqJournalFound& found, const wxString& path, xqJournalOffer& offer);
    // After the load: the offered journal's commands run again.
    void replayJournal(xqJournalOffer& offer);
    // The table's size, rows' height and restore record as the journal
    // began; false when the journal asks for what the grid cannot show.
    bool rebuildBase(const xqJournalBase& base);
    bool replayCommand(const xqJournalCommand& command);
    void OnCellChanged(wxGridEvent& event);

    void OnPageOpen(wxCommandEvent& event);
    void OnSave(wxCommandEvent& event);
    void OnQuit(wxCommandEvent& event);
    void OnUndo(wxCommandEvent& event);
    void OnDelete(wxCommandEvent& event);
    void OnCopy(wxCommandEvent& event);
    void OnPaste(wxCommandEvent& event);
    void OnSum(wxCommandEvent& event);
    void OnPaSu(wxCommandEvent& event);
    void OnIns(wxCommandEvent& event);
    void OnShrink(wxCommandEvent& event);
    void OnDim(wxCommandEvent& event);
    void OnCsvType(wxCommandEvent& event);
    void OnFont(wxCommandEvent& event);
    void OnView(wxCommandEvent& event);
    void OnInfo(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);
    // A Ctrl+click starts a new block instead of adding one: the commands
    // act on one block, so the grid never shows more than one.
    void OnGridClick(wxGridEvent& event);
    // Looks whether bytes of the mapped file were lost, and says which rows.
    void OnLossWatch(wxTimerEvent& event);
    // Shows the table as what is left of its file's bytes after another
    // program cut or wrote the file while this one could not answer, and
    // tells the user; false when nothing changed.
    bool takeLosses();

    wxString titleName;
    wxString shownPath;  // the file whose content the table showed when loaded or saved
    bool changed = false;
    bool savedHere = false;  // the shown file was last saved, not opened, by this window
    xqJournal journal;
    std::unique_ptr<wxModalDialogHook> journalSyncHook;  // syncs before any modal dialog
    wxTimer lossWatch;
    bool darkScheme = true;  // white on black, as the grid starts
    unsigned lossesSeen = 0;

    wxDECLARE_EVENT_TABLE();
};
