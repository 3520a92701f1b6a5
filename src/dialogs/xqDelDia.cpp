/*
 * Supplies the delete wording and two position fields; the base builds and checks them.
 */
#include "dialogs/xqDelDia.h"

xqDelDia::xqDelDia(wxWindow* parent, int first, int last, bool rows)
    : xqLinesDia(parent, L"Löschen", rows, {"von", first, mostLinePosition},
                 {"bis", last, mostLinePosition}, L"löschen")
{
}

xqDelDia::~xqDelDia() = default;
