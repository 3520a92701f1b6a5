#include "dialogs/xqDelDia.h"

#include "dialogs/xqLinesLayout.h"

#include <wx/spinctrl.h>

#include <algorithm>

xqDelDia::xqDelDia(wxWindow* parent, int first, int last, bool rows, int count)
    : parent(parent), first(nullptr), second(nullptr), rows(rows)
{
    Create(parent, wxID_ANY, L"Löschen", wxDefaultPosition, wxDefaultSize,
           wxDEFAULT_DIALOG_STYLE, "dialog");
    // A spin control silently clamps what it is given: a proposal from row
    // 5000 must stay 5000, not become some other row that then gets deleted.
    // Every existing row is reachable; 1000 stays the least so that a range
    // may still run past the end of a small table.
    const int max = std::max(1000, count);
    layOutLines(this,
                {"von", "bis", wxString(rows ? "Zeilen" : "Spalten") + L" löschen", first, last, max},
                this->first, second);
}

xqDelDia::~xqDelDia() = default;

void xqDelDia::getLines(int& a, int& b)
{
    a = first->GetValue();
    b = second->GetValue();
}

void xqDelDia::setLines(int a, int b)
{
    first->SetValue(a);
    second->SetValue(b);
}
