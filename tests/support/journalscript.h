// A scripted run of the commands that change a table, through the main
// window's menu and cell editor as a user would give them: the same for the
// same seed and table. The child process that the kill test ends part-way
// runs it, and the test runs it again for the reference.
#pragma once

#include "linesdialog.h"

#include "dialogs/xqDelDia.h"
#include "dialogs/xqInsDia.h"
#include "document/xqFileDB.h"
#include "frame/xqFrame.h"
#include "frame/xqMenuBar.h"
#include "grid/xqClipboard.h"

#include <wx/grid.h>
#include <wx/testing.h>
#include <wx/textctrl.h>

#include <cstdint>

class JournalScript
{
public:
    explicit JournalScript(uint32_t seed) : state(seed * 2654435761u + 1) {}

    // Runs the next command on the window.
    void step(xqFrame* frame)
    {
        wxGrid* grid = xqCoFi->grid;
        const int rows = std::min(grid->GetNumberRows(), 14);
        const int cols = std::min(grid->GetNumberCols(), 7);
        const int row = pick(rows);
        const int col = pick(cols);
        const int what = pick(100);
        if (what < 30) {
            grid->SetGridCursor(row, col);
            grid->EnableCellEditControl();
            wxGridCellEditor* editor = grid->GetCellEditor(row, col);
            if (wxTextCtrl* control = dynamic_cast<wxTextCtrl*>(editor->GetControl()))
                control->SetValue(text(6));
            editor->DecRef();
            grid->SaveEditControlValue();
            grid->DisableCellEditControl();
        } else if (what < 40) {
            grid->SelectBlock(row, col, std::min(rows - 1, row + pick(4)), std::min(cols - 1, col + pick(3)));
            menu(frame, ID_DELETE);
        } else if (what < 55) {
            wxString pasted;
            for (int line = pick(3) + 1; line > 0; --line)
                for (int field = pick(3) + 1; field > 0; --field)
                    pasted << text(4) << (field > 1 ? "\t" : "\n");
            putClipboardText(pasted);
            grid->SetGridCursor(row, col);
            menu(frame, ID_PASTE);
        } else if (what < 63) {
            menu(frame, ID_UNDO);
        } else if (what < 73) {
            const bool lines = what < 68;
            grid->SetGridCursor(row, col);
            const int count = lines ? grid->GetNumberRows() : grid->GetNumberCols();
            const int at = pick(std::min(count, lines ? rows : cols) + 1) + 1;
            wxTEST_DIALOG(menu(frame, lines ? ID_INS_ROWS : ID_INS_COLS), EnterLines<xqInsDia>(at, pick(3) + 1));
        } else if (what < 83) {
            const bool lines = what < 78;
            grid->SetGridCursor(row, col);
            const int count = lines ? grid->GetNumberRows() : grid->GetNumberCols();
            if (count < 4)
                return;
            const int first = pick(std::min(count, lines ? rows : cols)) + 1;
            wxTEST_DIALOG(menu(frame, lines ? ID_DEL_ROWS : ID_DEL_COLS),
                          EnterLines<xqDelDia>(first, std::min(count - 1, first + pick(2))));
        } else if (what < 85) {
            menu(frame, what == 83 ? ID_ADD_ROWS : ID_ADD_COLS);
        } else if (what < 88) {
            static const int ids[] = {ID_SEP_SEMICOLON, ID_SEP_COMMA, ID_SEP_TAB, ID_SEP_COLON,
                                      ID_SEP_BAR, ID_SEP_BLANK, ID_SEP_EQUALS};
            menu(frame, ids[pick(7)]);
        } else if (what < 90) {
            menu(frame, what == 88 ? ID_FONT_UP : ID_FONT_DOWN);
        } else {
            grid->SelectBlock(row, col, std::min(rows - 1, row + pick(3)), col);
            menu(frame, ID_SUM);
            grid->SetGridCursor(pick(rows), pick(cols));
            menu(frame, ID_PASTE_SUM);
        }
    }

private:
    static void menu(xqFrame* frame, int id)
    {
        wxCommandEvent event(wxEVT_MENU, id);
        event.SetEventObject(frame);
        frame->ProcessWindowEvent(event);
    }

    int pick(int n)
    {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return n <= 0 ? 0 : static_cast<int>((state >> 33) % static_cast<uint64_t>(n));
    }

    wxString text(int most)
    {
        static const wchar_t letters[] = L"ab7 ;\"\u00E4,1.5-";
        wxString out;
        for (int n = pick(most) + 1; n > 0; --n)
            out << letters[pick(static_cast<int>(sizeof letters / sizeof letters[0]) - 1)];
        return out;
    }

    uint64_t state;
};

// A paste's text of more than a megabyte, whose record the journal writes on
// a thread of its own: 100 lines of 20 fields of 600 letters, the field in
// line l and column f of letter 'a' + (l + f) % 26.
inline std::string largePasteText()
{
    std::string clip;
    for (int line = 0; line < 100; ++line) {
        for (int field = 0; field < 20; ++field)
            clip += (field ? "\t" : "") + std::string(600, static_cast<char>('a' + (line + field) % 26));
        clip += "\n";
    }
    return clip;
}
