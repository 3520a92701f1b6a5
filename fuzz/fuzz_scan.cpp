// The reader's field scan and cell-text rule on one line.
//
// Input: the first byte picks one of the seven separators, the rest is the
// line (UTF-8, or ISO-8859-1 when it is not valid UTF-8). Checked against a
// plain reading of the scan, one pass at a time with nothing remembered:
// every start position gives the same end and quote flag; the line's fields
// have the same lengths and texts; the fields and the separators between
// them cover the line exactly; nothing is read past the line's end (the
// toolkit's index checks abort) and the scan ends (libFuzzer's timeout).
#include "document/xqFileDB.h"
#include "fuzzcheck.h"

#include <cstdint>
#include <string>
#include <vector>

namespace
{
// The scan for a field starting at `a` (before the line's end), as the
// format states it: look for the separator afresh in every pass.
size_t plainScan(const std::wstring& line, size_t a, wchar_t sep, bool& quoted)
{
    const size_t n = line.size();
    quoted = false;
    size_t i = a;
    for (;;) {
        const size_t p = line.find(sep, i);
        if (p == std::wstring::npos)
            return n;
        if (p == i || line[i] != L'"')
            return p;
        const size_t q = line.find(L'"', i + 1);
        quoted = true;
        if (q == std::wstring::npos)
            return p;
        i = q + 1;
        if (i >= n)
            return n;
    }
}

std::wstring plainCell(const std::wstring& field, bool quoted)
{
    const size_t k = field.size();
    if (quoted && k > 2 && field[k - 1] == L'"')
        return field.substr(1, k - 2);
    return field;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const wxUniChar sep = fuzzSeparator(data[0]);
    const wxString line = fuzzText(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::wstring plain = line.ToStdWstring();
    const size_t n = plain.size();
    const wchar_t s = static_cast<wchar_t>(sep.GetValue());

    // Every start position, as far as the scan is cheap enough to repeat.
    if (n <= 512) {
        for (size_t a = 0; a < n; ++a) {
            bool quoted = false;
            const size_t end = plainScan(plain, a, s, quoted);
            const int e = scanField(line, static_cast<int>(a), sep);
            FUZZ_CHECK(e >= static_cast<int>(a) && e <= static_cast<int>(n));
            FUZZ_CHECK(static_cast<size_t>(e) == end);
            FUZZ_CHECK(bDP == quoted);
            FUZZ_CHECK(!bDP || plain[a] == L'"');
            FUZZ_CHECK(e == static_cast<int>(n) || plain[e] == s);
            const wxString cell = cellText(line.Mid(a, e - a));
            FUZZ_CHECK(cell.ToStdWstring() == plainCell(plain.substr(a, e - a), quoted));
        }
    }

    // The line cut into its fields.
    const std::vector<xqField> fields = splitLine(line, sep);
    if (n == 0) {
        FUZZ_CHECK(fields.empty());
        return 0;
    }
    size_t a = 0;
    size_t covered = 0;
    for (size_t k = 0; k < fields.size(); ++k) {
        FUZZ_CHECK(a <= n);
        bool quoted = false;
        const size_t end = a < n ? plainScan(plain, a, s, quoted) : n;
        FUZZ_CHECK(fields[k].length == static_cast<int>(end - a));
        const std::wstring expect = end > a ? plainCell(plain.substr(a, end - a), quoted) : std::wstring();
        FUZZ_CHECK(fields[k].text.ToStdWstring() == expect);
        covered += fields[k].length + (k > 0 ? 1 : 0);
        if (end >= n) {
            FUZZ_CHECK(k + 1 == fields.size());
            break;
        }
        FUZZ_CHECK(plain[end] == s);
        a = end + 1;
    }
    FUZZ_CHECK(covered == n);
    return 0;
}
