// The sums' number notation, both ways.
//
// The input is a cell text (UTF-8, or ISO-8859-1 when it is not valid UTF-8);
// its first eight bytes are also taken as a double for the written side.
// Checked: reading never crashes and anything it accepts is finite and is
// what C's strtod reads from the text with its marks converted; a rejected
// text leaves the value alone; a written total has the form -?digits,6digits
// and reads back as itself to six decimals; infinity and NaN written out are
// not read as numbers. Read as a file, the input's cells total the same
// when the sum reads them from the file's bytes (two threads, the bytes
// compared many at once or one by one; every column, or all but the first;
// cut at ";" and at one other separator) as when it reads each cell's text
// in order. The run is under the German locale, where
// the C library's own idea of the decimal mark is the comma; without it the
// run stops at once.
#include "document/xqCsvScan.h"
#include "document/xqTableModel.h"
#include "document/xqEditText.h"
#include "document/xqSums.h"
#include "fuzzcheck.h"
#include "linetext.h"

#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <memory>
#include <string>

namespace
{
locale_t cLocale;

// The written form: an optional minus, digits, a comma, six digits.
bool writtenForm(const wxString& text)
{
    size_t i = 0;
    const size_t n = text.length();
    if (i < n && text[i] == '-')
        ++i;
    const size_t digits = i;
    while (i < n && text[i] >= '0' && text[i] <= '9')
        ++i;
    if (i == digits || i == n || text[i] != ',')
        return false;
    ++i;
    const size_t decimals = i;
    while (i < n && text[i] >= '0' && text[i] <= '9')
        ++i;
    return i == n && i - decimals == 6;
}

void checkWritten(double value)
{
    const wxString text = formatSum(value);
    double back = 12345.0;
    if (!std::isfinite(value)) {
        FUZZ_CHECK(!readSumNumber(text, back));
        FUZZ_CHECK(back == 12345.0);
        return;
    }
    FUZZ_CHECK(writtenForm(text));
    FUZZ_CHECK(readSumNumber(text, back));
    FUZZ_CHECK(std::isfinite(back));
    // Within a range where doubles still hold six decimals, the text stands
    // for the value to six decimals and writing what was read gives the
    // same text again.
    if (std::fabs(value) < 1e9) {
        FUZZ_CHECK(std::fabs(back - value) <= 1e-6);
        FUZZ_CHECK(formatSum(back) == text);
    }
}

// The text as the sums convert it before reading: the first "." goes, the
// first "," becomes ".".
std::string converted(const wxString& text)
{
    wxString number(text);
    number.Replace(".", "", false);
    number.Replace(",", ".", false);
    return number.ToStdString(wxConvUTF8);
}
// The sums of every cell, and of the columns but the first (each line's
// fields then counted one by one), with the bytes compared at once and a
// byte at a time, against the cells' texts read in order.
void checkFileSums(const char* data, size_t size, char sep)
{
    xqLoadedText loaded = scanBytes(std::string(data, size), sep);
    xqTableModel table(1, 1);
    table.adopt(std::move(loaded), sep);
    const int rows = table.GetNumberRows();
    const int cols = table.GetNumberCols();
    for (const xqBlock& block : {xqBlock{0, 0, rows - 1, cols - 1}, xqBlock{0, 1, rows - 1, cols - 1}}) {
        double inOrder = 0.0;
        for (int r = block.top; r <= block.bottom; ++r)
            for (int c = block.left; c <= block.right; ++c) {
                double cell = 0.0;
                if (readSumNumber(table.GetValue(r, c), cell))
                    inOrder += cell;
            }
        for (const bool plain : {false, true}) {
            xqScanPlainBlocks = plain;
            for (int stretch : {0, 1, 2}) {
                const double quick = sumTableBlock(table, block, stretch);
                FUZZ_CHECK(std::memcmp(&quick, &inOrder, sizeof quick) == 0 ||
                           (std::isnan(quick) && std::isnan(inOrder)));
            }
        }
        xqScanPlainBlocks = false;
    }
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    // The German locale is the point of the run: without it the C library
    // agrees with the program's own notation and a fault would hide.
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) {
        std::fprintf(stderr, "fuzz_sums: locale de_DE.UTF-8 cannot be set (is it generated?)\n");
        std::exit(2);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const wxString text = fuzzText(reinterpret_cast<const char*>(data), size);
    double value = 12345.0;
    if (readSumNumber(text, value)) {
        FUZZ_CHECK(std::isfinite(value));
        // Accepted texts are plain numbers: C reads all of the converted text
        // and gets the same value.
        const std::string number = converted(text);
        FUZZ_CHECK(number.find('\0') == std::string::npos);
        char* end = nullptr;
        const double c = strtod_l(number.c_str(), &end, cLocale);
        FUZZ_CHECK(end == number.c_str() + number.size());
        FUZZ_CHECK(c == value);
        checkWritten(value);
    } else {
        FUZZ_CHECK(value == 12345.0);
    }
    // The in-place reading of bytes gives the very same answer and bits.
    {
        const char* const start = reinterpret_cast<const char*>(data);
        double slow = 12345.0;
        double quick = 12345.0;
        FUZZ_CHECK(readSumNumber(start, start + size, slow) == readSumNumberQuick(start, start + size, quick));
        FUZZ_CHECK(std::memcmp(&slow, &quick, sizeof slow) == 0);
    }

    // The input as a file of cells, cut at ";" and at the separator its
    // length picks.
    static const char separators[] = {';', ',', '\t', ':', '|', ' ', '='};
    for (const char sep : {';', separators[size % sizeof separators]})
        checkFileSums(reinterpret_cast<const char*>(data), size, sep);

    if (size >= sizeof(double)) {
        double raw = 0.0;
        std::memcpy(&raw, data, sizeof raw);
        checkWritten(raw);
    }
    return 0;
}
