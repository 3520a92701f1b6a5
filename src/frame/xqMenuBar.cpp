// Builds the five menus; the enabled and checked states live in the items.
#include "frame/xqMenuBar.h"

#include <wx/frame.h>

// Fills five menus, hangs them on the bar in display order and then attaches the bar to the owner
// window. That order matters beyond looks, since enableUndo and enablePaste find the edit menu by
// its position.
xqMenuBar::xqMenuBar(wxFrame* owner, bool eng)
    : wxMenuBar(), owner(owner)
{
    wxMenu* file = new wxMenu();
    wxMenu* edit = new wxMenu();
    wxMenu* rows = new wxMenu();
    wxMenu* type = new wxMenu();
    wxMenu* view = new wxMenu();

    file->Append(ID_OPEN, L"&Datei Öffnen...", wxEmptyString, wxITEM_NORMAL);
    file->AppendSeparator();
    file->Append(ID_SAVE, L"&Speichern", wxEmptyString, wxITEM_NORMAL);
    file->Append(ID_SAVE_AS, L"&Speichern als..", wxEmptyString, wxITEM_NORMAL);
    file->AppendSeparator();
    file->Append(wxID_EXIT, L"&Beenden", wxEmptyString, wxITEM_NORMAL);

    edit->Append(ID_UNDO, L"Auswahl Wiederherstellen", wxEmptyString, wxITEM_NORMAL);
    edit->Append(ID_DELETE, L"Auswahl löschen", wxEmptyString, wxITEM_NORMAL);
    edit->Append(ID_COPY, L"Auswahl &kopieren", wxEmptyString, wxITEM_NORMAL);
    edit->Append(ID_PASTE, L"Auswahl &einfügen", wxEmptyString, wxITEM_NORMAL);
    edit->Append(ID_SUM, L"&Summe Auswahl", wxEmptyString, wxITEM_NORMAL);
    edit->Append(ID_PASTE_SUM, L"Summe einf.", wxEmptyString, wxITEM_NORMAL);
    // Set on the menu itself, because enableUndo looks in the bar and the edit menu joins it only
    // below.
    edit->Enable(ID_UNDO, false);

    Append(file, L"&Datei");
    // Second to be appended, so its index is 1, the number enableUndo and enablePaste pass to
    // GetMenu. A menu put in before it would send them to the wrong one.
    Append(edit, L"&Bearbeiten");

    rows->Append(ID_INS_ROWS, L"&Zeile einfügen ..", wxEmptyString, wxITEM_NORMAL);
    rows->Append(ID_INS_COLS, L"&Spalte einfügen..", wxEmptyString, wxITEM_NORMAL);
    rows->AppendSeparator();
    rows->Append(ID_DEL_ROWS, L"&Zeilen löschen..", wxEmptyString, wxITEM_NORMAL);
    rows->Append(ID_DEL_COLS, L"&Spalten löschen..", wxEmptyString, wxITEM_NORMAL);
    rows->AppendSeparator();
    rows->Append(ID_ADD_ROWS, L"&+ 100 Zeilen", wxEmptyString, wxITEM_NORMAL);
    rows->Append(ID_ADD_COLS, L"&+ 10 Spalten", wxEmptyString, wxITEM_NORMAL);
    Append(rows, L"&Zeilen/Spalten");

    // Adjacent radio items form one group with its first item checked, so semicolon is the
    // default. A menu separator between them would split the group and allow two checks at once.
    type->Append(ID_SEP_SEMICOLON, L"&deutsch", wxEmptyString, wxITEM_RADIO);
    wxMenuItem* english = type->Append(ID_SEP_COMMA, L"&englisch", wxEmptyString, wxITEM_RADIO);
    type->Append(ID_SEP_TAB, L"&Text mit Tabs", wxEmptyString, wxITEM_RADIO);
    type->Append(ID_SEP_COLON, L"&Text mit ':'", wxEmptyString, wxITEM_RADIO);
    type->Append(ID_SEP_BAR, L"&Text mit '|'", wxEmptyString, wxITEM_RADIO);
    type->Append(ID_SEP_BLANK, L"&Text mit ' '", wxEmptyString, wxITEM_RADIO);
    type->Append(ID_SEP_EQUALS, L"Text mit '='", wxEmptyString, wxITEM_RADIO);
    // Checking this item unchecks the semicolon item of the same group.
    if (eng)
        english->Check(true);
    Append(type, L"&CSV Typ");

    view->Append(ID_FONT_UP, L"&Schrift größer", wxEmptyString, wxITEM_CHECK);
    view->Append(ID_FONT_DOWN, L"&Schrift kleiner", wxEmptyString, wxITEM_CHECK);
    view->AppendSeparator();
    view->Append(ID_COLOUR, L"&Farbe schwarz", wxEmptyString, wxITEM_CHECK)->Check(true);
    view->Append(wxID_ABOUT, L"&Ueber...", wxEmptyString, wxITEM_NORMAL);
    Append(view, L"&Info/Ansicht");

    // From here the frame owns the bar and deletes it with itself.
    owner->SetMenuBar(this);
    enablePaste(false);
}

xqMenuBar::~xqMenuBar() = default;

namespace
{
// The items of "CSV Typ" and their separators.
const struct
{
    int id;
    // The separator character as an int, the form separatorOf returns and checkSeparator compares.
    int code;
} separatorItems[] = {
    {ID_SEP_SEMICOLON, ';'}, {ID_SEP_COMMA, ','}, {ID_SEP_TAB, '\t'},   {ID_SEP_COLON, ':'},
    {ID_SEP_BAR, '|'},       {ID_SEP_BLANK, ' '}, {ID_SEP_EQUALS, '='},
};
}  // namespace

// Looks the id up in the table: ID_SEP_TAB gives '\t', which is 9, while ID_OPEN is not listed and
// gives 0.
int xqMenuBar::separatorOf(int id)
{
    for (const auto& item : separatorItems)
        if (item.id == id)
            return item.code;
    return 0;
}

// A code that is not in the table, such as 0, leaves the present check as it is.
void xqMenuBar::checkSeparator(int code)
{
    for (const auto& item : separatorItems)
        if (item.code == code)
            Check(item.id, true);
}

void xqMenuBar::enableUndo(bool enable)
{
    GetMenu(1)->Enable(ID_UNDO, enable);
}

void xqMenuBar::enablePaste(bool enable)
{
    GetMenu(1)->Enable(ID_PASTE, enable);
}
