// The in-place cell editor and the choice of its control.
#include "grid/xqCellEditor.h"

#include "document/table/xqTableModel.h"
#include "grid/xqClipboard.h"
#include "grid/xqGridTable.h"

#include <wx/msgdlg.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <string>

xqEditorKind editorKindFor(size_t length, bool lineBreak)
{
    if (length > areaEditorChars)
        return xqEditorKind::refused;
    if (length > lineEditorChars || lineBreak)
        return xqEditorKind::area;
    return xqEditorKind::line;
}

bool editorCanHold(const wxString& text)
{
    for (const wxUniChar c : text) {
        const wxUint32 code = c.GetValue();
        if (code == 0 || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
            return false;
    }
    return true;
}

wxString unholdableEditMessage()
{
    return L"Diese Zelle enthält Zeichen, die der Zelleneditor nicht fassen kann (etwa ein Nullzeichen). "
           L"Die Zelle wird nur angezeigt und bleibt unverändert.";
}

wxString refusedEditMessage()
{
    return L"Diese Zelle hat mehr als 100.000 Zeichen. So lange Zellen kann der Zelleneditor nicht "
           L"bearbeiten: die Zelle wird nur angezeigt und bleibt unverändert.";
}

namespace
{
// The start of the cell's text, one character more than the text area
// takes: enough to choose the control without reading a field of
// megabytes.
wxString headOf(wxGrid& grid, int row, int col)
{
    if (xqGridTable* table = dynamic_cast<xqGridTable*>(grid.GetTable()))
        return table->model().valuePrefix(row, col, areaEditorChars + 1);
    return grid.GetCellValue(row, col);
}

bool hasLineBreak(const wxString& text)
{
    return text.find_first_of("\r\n") != wxString::npos;
}
}  // namespace

xqTextEditor::xqTextEditor(size_t limit) : wxGridCellTextEditor(limit), limit(limit) {}

void xqTextEditor::Create(wxWindow* parent, wxWindowID id, wxEvtHandler* evtHandler)
{
    if (kind != xqEditorKind::area) {
        SetParameters(std::to_string(limit));
        wxGridCellTextEditor::Create(parent, id, evtHandler);
        Text()->Bind(wxEVT_TEXT_PASTE, [this](wxClipboardTextEvent& event) { OnPaste(event); });
        return;
    }
    // GTK's text area has no maximum length of its own; see OnAreaChar.
    SetParameters(wxString());
    // Without wrapping: the toolkit wraps a long word character by
    // character, and that takes minutes on a field without blanks.
    DoCreate(parent, id, evtHandler, wxTE_MULTILINE | wxTE_DONTWRAP);
    Text()->Bind(wxEVT_CHAR, [this](wxKeyEvent& event) { OnAreaChar(event); });
    Text()->Bind(wxEVT_TEXT_PASTE, [this](wxClipboardTextEvent& event) { OnPaste(event); });
}

void xqTextEditor::SetSize(const wxRect& rect)
{
    if (kind != xqEditorKind::area) {
        wxGridCellTextEditor::SetSize(rect);
        return;
    }
    // A long text needs more room than its cell to be read and edited, but
    // no more than the window shows: a column sized to a long field is far
    // wider.
    const wxSize window = GetWindow()->GetParent()->GetClientSize();
    wxRect room(rect);
    room.width = std::max(std::min(std::max(rect.width, 480), window.x - rect.x), std::min(rect.width, 100));
    room.height = std::max(std::min(std::max(rect.height, 200), window.y - rect.y), rect.height);
    wxGridCellTextEditor::SetSize(room);
}

wxGridActivationResult xqTextEditor::TryActivate(int row, int col, wxGrid* grid,
                                                 const wxGridActivationSource& WXUNUSED(source))
{
    const wxString head = headOf(*grid, row, col);
    xqEditorKind wanted = editorKindFor(head.length(), hasLineBreak(head));
    if (wanted != xqEditorKind::refused && !editorCanHold(head))
        wanted = xqEditorKind::unholdable;
    if (wanted == xqEditorKind::refused || wanted == xqEditorKind::unholdable) {
        wxMessageBox(wanted == xqEditorKind::refused ? refusedEditMessage() : unholdableEditMessage(),
                     "Zelle bearbeiten", wxOK | wxICON_INFORMATION, grid);
        return wxGridActivationResult::DoNothing();
    }
    // The grid makes the control anew when there is none.
    if (wanted != kind) {
        Destroy();
        kind = wanted;
    }
    return wxGridActivationResult::DoEdit();
}

void xqTextEditor::BeginEdit(int row, int col, wxGrid* grid)
{
    // GTK cuts the entry's text to its maximum length, so the limit grows to
    // a longer text.
    if (kind == xqEditorKind::line) {
        const size_t length = grid->GetTable()->GetValue(row, col).length();
        Text()->SetMaxLength(std::max(limit, length));
    }
    wxGridCellTextEditor::BeginEdit(row, col, grid);
    // A long text opens at its start, with nothing selected: the first key
    // typed must not replace pages of text.
    if (kind == xqEditorKind::area) {
        Text()->SetInsertionPoint(0);
        Text()->ShowPosition(0);
    }
}

void xqTextEditor::StartingKey(wxKeyEvent& event)
{
    const int key = event.GetUnicodeKey();
    if (key != WXK_NONE && key >= WXK_SPACE && key != WXK_DELETE)
        Text()->Clear();
    wxGridCellTextEditor::StartingKey(event);
}

void xqTextEditor::HandleReturn(wxKeyEvent& WXUNUSED(event))
{
    if (kind == xqEditorKind::area && areaRoom() == 0) {
        wxBell();
        return;
    }
    Text()->WriteText("\n");
}

size_t xqTextEditor::areaRoom() const
{
    long from = 0;
    long to = 0;
    Text()->GetSelection(&from, &to);
    const size_t kept = static_cast<size_t>(Text()->GetLastPosition() - (to - from));
    return kept < areaEditorChars ? areaEditorChars - kept : 0;
}

void xqTextEditor::OnAreaChar(wxKeyEvent& event)
{
    const wxChar key = event.GetUnicodeKey();
    const bool adds = key != WXK_NONE && (key >= ' ' || key == '\t') && key != WXK_DELETE &&
                      !event.ControlDown() && !event.AltDown();
    if (adds && areaRoom() == 0) {
        wxBell();
        return;
    }
    event.Skip();
}

void xqTextEditor::OnPaste(wxClipboardTextEvent& event)
{
    const bool area = kind == xqEditorKind::area;
#ifdef __WXMSW__
    // Windows hands the text over at once: the control pastes it itself.
    if (!area || takeClipboardText().length() <= areaRoom()) {
        event.Skip();
        return;
    }
    wxBell();
#else
    // Not GTK's own paste, which waits for the clipboard's owner as long as
    // GTK does and puts the text in whenever it comes: the program's reading,
    // which gives a silent owner up. The text goes in as far as GTK's would,
    // to its first NUL.
    wxUnusedVar(event);
    wxString text = takeClipboardText();
    text.Truncate(std::min(text.length(), text.find(wxUniChar(0))));
    if (text.empty())
        return;
    // Too long as a whole for the area: nothing goes in, rather than a cut
    // piece.
    if (area && text.length() > areaRoom()) {
        wxBell();
        return;
    }
    Text()->WriteText(text);
    if (area)
        Text()->ShowPosition(Text()->GetInsertionPoint());
#endif
}
