// Counts with German thousands points, written by hand so that the
// process's locale plays no part.
#include "document/table/xqCount.h"

wxString groupedCount(long long value)
{
    wxString digits = wxString::Format("%lld", value);
    const int first = digits.StartsWith("-") ? 1 : 0;
    for (int at = static_cast<int>(digits.length()) - 3; at > first; at -= 3)
        digits.insert(at, ".");
    return digits;
}

wxString countedGerman(long long count, const wchar_t* one, const wchar_t* many)
{
    return groupedCount(count) + " " + (count == 1 ? one : many);
}
