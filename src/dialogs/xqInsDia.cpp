#include "dialogs/xqInsDia.h"

#include "dialogs/xqLinesLayout.h"

#include <wx/spinctrl.h>

#include <algorithm>

xqInsDia::xqInsDia(wxWindow* parent, int start, bool rows, int count)
    : parent(parent), first(nullptr), second(nullptr), rows(rows)
{
    Create(parent, wxID_ANY, L"Einfügen", wxDefaultPosition, wxDefaultSize,
           wxDEFAULT_DIALOG_STYLE, "dialog");
    // A spin control silently clamps what it is given. Every existing row must
    // be reachable, and one past the last so that the user can append; 1000
    // stays the least so that small tables still take larger counts.
    const int max = std::max(1000, count + 1);
    layOutLines(this,
                {"ab", "Anzahl", wxString(rows ? "Zeilen" : "Spalten") + L" einfügen", start, 1, max},
                first, second);
}

xqInsDia::~xqInsDia() = default;

void xqInsDia::getLines(int& a, int& b)
{
    a = first->GetValue();
    b = second->GetValue();
}

void xqInsDia::setLines(int a, int b)
{
    first->SetValue(a);
    second->SetValue(b);
}
