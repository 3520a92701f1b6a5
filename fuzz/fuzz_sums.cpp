// The sums' number notation, both ways.
//
// The input is a cell text (UTF-8, or ISO-8859-1 when it is not valid UTF-8).
// Checked: reading never crashes and anything it accepts is finite and is
// what C's strtod reads from the text with its marks converted; its exact
// form, written out, is the same number to strtod; the in-place reading of
// bytes gives the same answer and the same exact number; a total of one
// number has the written form -?digits,6digits and its written form reads
// back to the same written form. Read as a file, the input's cells total the
// same when the sum reads them from the file's bytes (two threads, the bytes
// compared many at once or one by one; every column, or all but the first;
// cut at ";" and at one other separator) as when it reads each cell's text.
// The run is under the German locale, where the C library's own idea of the
// decimal mark is the comma; without it the run stops at once.
#include "byteforms.h"
#include "document/format/xqByteClass.h"
#include "document/format/xqCsvScan.h"
#include "document/table/xqTableModel.h"
#include "document/table/xqBlock.h"
#include "document/sums/xqSums.h"
#include "fuzzcheck.h"
#include "linetext.h"
#include "sumcheck.h"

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

// A total of the one number: written in the form, and what is written
// reads back as a number that is written the same.
void checkWritten(const xqSumNumber& number)
{
    xqExactSum sum;
    sum.add(number);
    const wxString text = formatSum(sum.total());
    if (!number.exact && !std::isfinite(sum.total().value))
        return;
    FUZZ_CHECK(writtenForm(text));
    xqSumNumber back;
    FUZZ_CHECK(readSumNumber(text, back));
    xqExactSum again;
    again.add(back);
    FUZZ_CHECK(formatSum(again.total()) == text);
}

// The exact form as C writes a number, for strtod.
std::string cForm(const xqSumNumber& number)
{
    xqExactSum sum;
    sum.add(number);
    return exactText(sum.total());
}

// The text as the sums convert it before reading: the first "." goes (all
// of them where there are more, as thousands marks), the first "," becomes
// ".".
std::string converted(const wxString& text)
{
    wxString number(text);
    number.Replace(".", "", number.Freq('.') > 1);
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
    const int rows = table.rows();
    const int cols = table.cols();
    for (const xqBlock& block : {xqBlock{0, 0, rows - 1, cols - 1}, xqBlock{0, 1, rows - 1, cols - 1}}) {
        xqExactSum inOrder;
        for (int r = block.top; r <= block.bottom; ++r)
            for (int c = block.left; c <= block.right; ++c) {
                xqSumNumber cell;
                if (readSumNumber(table.value(r, c), cell))
                    inOrder.add(cell);
            }
        const xqByteForm chosen = xqBytesForm;
        for (const xqByteForm form : byteFormsHere()) {
            xqBytesForm = form;
            for (int stretch : {0, 1, 2})
                FUZZ_CHECK(sameTotal(sumTableBlock(table, block, stretch), inOrder.total()));
        }
        xqBytesForm = chosen;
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
    xqSumNumber number;
    if (readSumNumber(text, number)) {
        FUZZ_CHECK(std::isfinite(number.value));
        // Accepted texts are plain numbers: C reads all of the converted text
        // and gets the same value, and the same from the exact form.
        const std::string plain = converted(text);
        FUZZ_CHECK(plain.find('\0') == std::string::npos);
        char* end = nullptr;
        const double c = strtod_l(plain.c_str(), &end, cLocale);
        FUZZ_CHECK(end == plain.c_str() + plain.size());
        FUZZ_CHECK(c == number.value);
        if (number.exact) {
            const std::string exact = cForm(number);
            FUZZ_CHECK(strtod_l(exact.c_str(), nullptr, cLocale) == number.value);
        }
        checkWritten(number);
    }
    // The in-place reading of bytes gives the very same answer and number.
    {
        const char* const start = reinterpret_cast<const char*>(data);
        xqSumNumber slow;
        xqSumNumber quick;
        const bool read = readSumNumber(start, start + size, slow);
        FUZZ_CHECK(read == readSumNumberQuick(start, start + size, quick));
        if (read)
            FUZZ_CHECK(cForm(slow) == cForm(quick));
    }

    // The input as a file of cells, cut at ";" and at the separator its
    // length picks.
    static const char separators[] = {';', ',', '\t', ':', '|', ' ', '='};
    for (const char sep : {';', separators[size % sizeof separators]})
        checkFileSums(reinterpret_cast<const char*>(data), size, sep);

    return 0;
}
