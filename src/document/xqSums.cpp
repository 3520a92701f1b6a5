// The sum of a block, read from the file's bytes.
#include "document/xqSums.h"

#include "document/xqTableModel.h"

#include "document/xqCsvFormat.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>

namespace
{
// Every power of ten a double holds exactly.
const double powersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                              1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
const int mostDecimals = 22;
const int mostDigits = 19;  // always fit 64 bits
const uint64_t mostExact = uint64_t(1) << 53;

// What readPlainNumber tells.
enum class Plain
{
    number,  // read into the value
    none,    // no number at all
    other,   // another form: readSumNumber decides
};

// Whether the byte may stand in a text that readSumNumber takes: it keeps
// every byte but "." and ",", and takes only blanks, signs, digits, the
// decimal point and the exponent's letter.
bool mayBeInNumber(char ch)
{
    switch (ch) {
    case '+': case '-': case '.': case ',': case 'e': case 'E':
    case ' ': case '\t': case '\n': case '\v': case '\f': case '\r':
        return true;
    default:
        return ch >= '0' && ch <= '9';
    }
}

// The usual number form, a byte at a time: an optional minus, digits, at
// most one "." (the thousands mark, which goes) and one "," (the decimal
// mark).
struct PlainDigits
{
    // Takes the byte; false when it is none of the form's.
    bool take(char ch)
    {
        const unsigned digit = static_cast<unsigned char>(ch) - unsigned('0');
        if (digit < 10) {
            mantissa = mantissa * 10 + digit;
            ++digits;
            decimals += comma;
        } else if (ch == '.' && !dot) {
            dot = true;
        } else if (ch == ',' && !comma) {
            comma = true;
        } else {
            return false;
        }
        return true;
    }

    // The value of what was taken, when a double holds it exactly as the
    // decimal reads; false when readSumNumber must decide.
    bool value(bool negative, double& out) const
    {
        if (digits == 0 || digits > mostDigits || decimals > mostDecimals || mantissa > mostExact)
            return false;
        double read = static_cast<double>(mantissa);
        if (decimals > 0)
            read /= powersOfTen[decimals];
        out = negative ? -read : read;
        return true;
    }

    uint64_t mantissa = 0;
    int digits = 0;
    int decimals = 0;
    bool dot = false;
    bool comma = false;
};

// The usual number read in place.
Plain readPlainNumber(const char* p, const char* end, double& value)
{
    const bool negative = p < end && *p == '-';
    if (negative)
        ++p;
    PlainDigits plain;
    for (; p < end; ++p) {
        if (plain.take(*p))
            continue;
        for (; p < end; ++p)
            if (!mayBeInNumber(*p))
                return Plain::none;
        return Plain::other;
    }
    return plain.value(negative, value) ? Plain::number : Plain::other;
}

// The end of the unquoted field that starts at `p`, the number in it added
// as readSumNumberQuick reads it: the usual numbers in the same one pass
// that finds the field's end, every other text by readSumNumberQuick.
template <class Add>
const char* plainField(const char* p, const char* end, char sep, Add&& add)
{
    // No separator is a digit, "-" or "."; one may be "," or a blank,
    // which an unquoted field then does not hold.
    const char* q = p;
    const bool negative = q < end && *q == '-';
    q += negative;
    PlainDigits plain;
    double value = 0.0;
    for (; q < end && *q != sep; ++q) {
        if (plain.take(*q))
            continue;
        // Signs stand first (a "." before them goes) or after the
        // exponent's letter: after a digit, as here, one means no number
        // (a date, say); so does a byte that no number holds. Blanks, the
        // exponent and a second mark go to the full rules.
        const char ch = *q;
        const bool none = ((ch == '-' || ch == '+') && plain.digits > 0) || !mayBeInNumber(ch);
        const char* stop = q;
        while (stop < end && *stop != sep)
            ++stop;
        if (!none && readSumNumberQuick(p, stop, value))
            add(value);
        return stop;
    }
    if (q == p)
        return q;  // empty
    if (plain.value(negative, value) || readSumNumber(p, q, value))
        add(value);
    return q;
}

// Adds the numbers of the line's fields [left, right], cut as cutLine cuts
// them.
template <class Add>
void lineNumbers(const char* p, const char* end, char sep, int left, int right, Add&& add)
{
    if (p == end)
        return;  // an empty line has no fields
    for (int f = 0; f <= right; ++f) {
        const char* stop = nullptr;
        if (p < end && *p == '"') {
            bool quoted = false;
            stop = fieldEnd(p, end, sep, quoted);
            const char* begin = p;
            const char* last = stop;
            cellText(begin, last, quoted);
            double value = 0.0;
            if (f >= left && begin != last && readSumNumberQuick(begin, last, value))
                add(value);
        } else if (f < left) {
            stop = static_cast<const char*>(std::memchr(p, sep, static_cast<size_t>(end - p)));
            stop = stop ? stop : end;
        } else {
            stop = plainField(p, end, sep, add);
        }
        if (stop >= end)
            return;
        p = stop + 1;
    }
}

// Adds the numbers of the block's rows [top, bottom], in block order.
template <class Add>
void eachNumber(const xqTableModel& table, const xqBlock& block, int top, int bottom, Add&& add)
{
    const int left = block.left;
    const int right = block.right;
    table.visitBlockLines(
        top, left, bottom, right,
        [&add, left, right](const char* start, const char* end, char sep) {
            lineNumbers(start, end, sep, left, right, add);
        },
        [&add](const xqCellText& cell) {
            double value = 0.0;
            if (cell.empty())
                return;
            if (cell.wide ? readSumNumber(*cell.wide, value) : readSumNumberQuick(cell.begin, cell.end, value))
                add(value);
        });
}

void listNumbers(const xqTableModel& table, const xqBlock& block, int top, int bottom, std::vector<double>& out)
{
    out.clear();
    eachNumber(table, block, top, bottom, [&out](double value) { out.push_back(value); });
}

// A thread that is joined on every way out of its scope.
struct Helper
{
    std::thread thread;
    ~Helper()
    {
        if (thread.joinable())
            thread.join();
    }
};
}  // namespace

bool readSumNumberQuick(const char* start, const char* end, double& value)
{
    switch (readPlainNumber(start, end, value)) {
    case Plain::number: return true;
    case Plain::none: return false;
    case Plain::other: break;
    }
    return readSumNumber(start, end, value);
}

double sumTableBlock(const xqTableModel& table, const xqBlock& block, int stretch, const xqRowProgress& progress)
{
    const int width = block.right - block.left + 1;
    if (stretch <= 0)
        stretch = std::max(1, (1 << 18) / std::max(width, 1));
    std::vector<double> theirs;
    double total = 0.0;
    const auto add = [&total](double value) { total += value; };
    for (int top = block.top; top <= block.bottom;) {
        if (progress)
            progress(top - block.top, block.bottom - block.top + 1);
        const int middle = std::min(block.bottom, top + stretch - 1);
        const int bottom = std::min(block.bottom, middle + stretch);
        theirs.clear();
        bool helped = false;
        {
            Helper helper;
            if (middle < bottom) {
                try {
                    helper.thread = std::thread(listNumbers, std::cref(table), std::cref(block), middle + 1, bottom,
                                                std::ref(theirs));
                    helped = true;
                } catch (const std::system_error&) {
                    // No second thread: this one reads those rows too.
                }
            }
            eachNumber(table, block, top, middle, add);
        }
        if (helped) {
            for (const double value : theirs)
                total += value;
        } else if (middle < bottom) {
            eachNumber(table, block, middle + 1, bottom, add);
        }
        top = bottom + 1;
    }
    return total;
}
