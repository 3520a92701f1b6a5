// The reader's field scan and cell-text rule on one record.
//
// Input: the first byte picks one of the seven separators, the rest is the
// record's bytes. Checked against a plain reading of the rule, character by
// character: every start position gives the same end and quote flag, and
// the same cell text; the record's fields have the same lengths and texts;
// the fields and the separators between them cover the record exactly;
// nothing is read past its end (AddressSanitizer) and the scan ends
// (libFuzzer's timeout).
#include "document/format/xqCsvFormat.h"
#include "fuzzcheck.h"
#include "linetext.h"

#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const char sep = fuzzSeparator(data[0]);
    // A copy of exactly the line's bytes, so that a read past its end is
    // caught.
    // The bytes up to the end of their first record, as the reader cuts
    // records: line ends stand in it only inside quoted fields.
    const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::vector<std::vector<PlainField>> records = plainRecords(bytes, sep);
    const std::string line = records.empty() ? std::string() : plainBytes(records[0], sep);
    const std::vector<char> copy(line.begin(), line.end());
    const char* const begin = copy.data();
    const size_t n = line.size();

    // Every start position, as far as the scan is cheap enough to repeat.
    if (n <= 512) {
        for (size_t a = 0; a < n; ++a) {
            bool quoted = false;
            const size_t end = plainScan(line, a, sep, quoted);
            const char* start = begin + a;
            bool scanned = false;
            const char* stop = fieldEnd(start, begin + n, sep, scanned);
            FUZZ_CHECK(stop >= start && stop <= begin + n);
            FUZZ_CHECK(static_cast<size_t>(stop - begin) == end);
            FUZZ_CHECK(scanned == quoted);
            FUZZ_CHECK(!scanned || line[a] == '"');
            // From a start inside a quoted field, a closing quote may stand
            // right before a line end.
            FUZZ_CHECK(stop == begin + n || *stop == sep || (scanned && (*stop == '\r' || *stop == '\n')));
            cellText(start, stop, scanned);
            // Only a quoted field's text holds doubled quotes.
            std::string cell(start, stop);
            if (scanned && escapedIn(start, stop)) {
                cell.clear();
                appendUnescaped(cell, start, stop);
                FUZZ_CHECK(cell.size() < static_cast<size_t>(stop - start));
            }
            FUZZ_CHECK(cell == plainCell(line.substr(a, end - a), quoted));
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
        const size_t end = a < n ? plainScan(line, a, sep, quoted) : n;
        FUZZ_CHECK(fields[k].length == end - a);
        const std::string expect = end > a ? plainCell(line.substr(a, end - a), quoted) : std::string();
        FUZZ_CHECK(fields[k].text == expect);
        covered += fields[k].length + (k > 0 ? 1 : 0);
        if (end >= n) {
            FUZZ_CHECK(k + 1 == fields.size());
            break;
        }
        FUZZ_CHECK(line[end] == sep);
        a = end + 1;
    }
    FUZZ_CHECK(covered == n);
    return 0;
}
