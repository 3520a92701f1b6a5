// The main window's menu bar: every command of the program is one of its
// items. The identifiers are listed once, here.
#pragma once

#include <wx/defs.h>
#include <wx/menu.h>

class wxFrame;

enum
{
    ID_OPEN = 897,
    ID_SAVE = 899,
    ID_SAVE_AS = 900,
    ID_UNDO = 901,
    ID_DELETE = 902,
    ID_COPY = 903,
    ID_PASTE = 904,
    ID_SUM = 905,
    ID_PASTE_SUM = 906,
    ID_INS_ROWS = 907,
    ID_INS_COLS = 908,
    ID_DEL_ROWS = 909,
    ID_DEL_COLS = 910,
    ID_ADD_ROWS = 911,
    ID_ADD_COLS = 912,
    ID_FONT_UP = 913,
    ID_FONT_DOWN = 914,
    ID_COLOUR = 915,
    ID_SEP_SEMICOLON = 333,
    ID_SEP_COMMA = 334,
    ID_SEP_TAB = 335,
    ID_SEP_COLON = 336,
    ID_SEP_BAR = 337,
    ID_SEP_BLANK = 338,
    ID_SEP_EQUALS = 339,
    ID_LOSS_WATCH = 340,  // the frame's timer, no menu item
};

class xqMenuBar : public wxMenuBar
{
public:
    xqMenuBar(wxFrame* owner, bool eng);
    ~xqMenuBar() override;

    void enableUndo(bool enable);
    void enablePaste(bool enable);
    // The separator of an item of "CSV Typ", 0 for any other item; and the
    // item of a separator checked, as if the user had picked it.
    static int separatorOf(int id);
    void checkSeparator(int code);

private:
    // The window the bar was made for; the toolkit keeps the link itself
    // (GetFrame), so this is only a record of it.
    wxFrame* owner;
};
