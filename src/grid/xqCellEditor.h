// The in-place cell editor: GTK's one-line entry for ordinary texts, a text
// area for long ones, and a refusal with its reason for a cell too long to
// edit in time. Opening and closing it without typing never changes a cell.
#pragma once

#include <wx/grid.h>

#include <cstddef>

// Which control edits a text of this many characters.
enum class xqEditorKind
{
    line,    // the one-line entry
    area,    // a text area: longer texts, or texts with a line break
    refused,    // too long: the cell is only shown
    unholdable  // holds what the toolkit's text fields drop: only shown
};

// Up to this many characters a text goes into the one-line entry. GTK's
// entry holds at most 65,534 (the 65,535th is dropped) and lays out its
// whole text on every change, which at tens of thousands of characters
// takes seconds; the text area is quicker there.
const size_t lineEditorChars = 1000;
// Up to this many characters the text area opens within about a second:
// the toolkit lays out a line of text whole, some 100,000 characters a
// second here.
const size_t areaEditorChars = 100000;

// The control for a text of `length` characters; `lineBreak` when it holds
// a line break, which the one-line entry cannot show.
xqEditorKind editorKindFor(size_t length, bool lineBreak);

// Whether GTK's text fields take the text whole: they hold UTF-8 up to its
// first NUL, so a NUL, a lone surrogate or a code past Unicode's end would
// cut or empty the text, and closing the editor would write that back.
bool editorCanHold(const wxString& text);

// What the user is told when a cell is too long to edit (the number in it
// is `areaEditorChars`), or holds what the editor cannot.
wxString refusedEditMessage();
wxString unholdableEditMessage();

class xqTextEditor : public wxGridCellTextEditor
{
public:
    // New text typed into a cell stops at `limit` characters; a longer cell
    // keeps its text when it is opened.
    explicit xqTextEditor(size_t limit);

    void Create(wxWindow* parent, wxWindowID id, wxEvtHandler* evtHandler) override;
    void SetSize(const wxRect& rect) override;
    wxGridActivationResult TryActivate(int row, int col, wxGrid* grid,
                                       const wxGridActivationSource& source) override;
    void BeginEdit(int row, int col, wxGrid* grid) override;
    // A character typed on a cell replaces its whole text, however long and
    // however many lines: the text area opens with nothing selected.
    void StartingKey(wxKeyEvent& event) override;
    // Alt+Return and Ctrl+Return: a line break where the caret stands (over
    // what is selected), and the caret after it.
    void HandleReturn(wxKeyEvent& event) override;
    wxGridCellEditor* Clone() const override { return new xqTextEditor(limit); }

private:
    // The area takes no more text than it can open again.
    void OnAreaChar(wxKeyEvent& event);
    void OnPaste(wxClipboardTextEvent& event);
    size_t areaRoom() const;

    size_t limit;
    xqEditorKind kind = xqEditorKind::line;  // of the control made last
};
