// Counts as the German interface shows them.
#pragma once

#include <wx/string.h>

// A count as the German interface shows it, with thousands points:
// 1000000 becomes "1.000.000". The process's locale plays no part.
wxString groupedCount(long long value);

// A count and its noun in good German: "1 Zeile", "2 Zeilen", "1.000 Zeilen".
wxString countedGerman(long long count, const wchar_t* one, const wchar_t* many);
