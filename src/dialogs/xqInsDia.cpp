/*
 * Supplies the insert wording; only the count's upper limit varies by caller.
 */
#include "dialogs/xqInsDia.h"

xqInsDia::xqInsDia(wxWindow* parent, int start, bool rows, int most)
    : xqLinesDia(parent, L"Einfügen", rows, {"ab", start, mostLinePosition}, {"Anzahl", 1, most},
                 L"einfügen")
{
}

xqInsDia::~xqInsDia() = default;
