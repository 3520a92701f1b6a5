// The sums' notation: reading a number, adding exactly, writing a total.
#include "document/sums/xqSumNumber.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <system_error>

namespace
{
const int mostDigits = 38;  // significant digits an exact number may have

// C's isspace in the C locale: what strtod skips before a number.
bool isCSpace(char ch)
{
    return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\v' || ch == '\f' || ch == '\r';
}

bool isDigit(char ch)
{
    return ch >= '0' && ch <= '9';
}

// Ten to the power of n, for n from 0 to 38.
unsigned __int128 tenTo(int n)
{
    unsigned __int128 power = 1;
    while (n-- > 0)
        power *= 10;
    return power;
}

// Leading blanks, a sign, digits with at most one ".", at least one digit,
// and an optional exponent: a number strtod reads in decimal, and nothing
// that it would read as infinity, NaN or hexadecimal.
bool isPlainDecimal(const char* text, size_t n)
{
    size_t i = 0;
    while (i < n && isCSpace(text[i]))
        ++i;
    if (i < n && (text[i] == '+' || text[i] == '-'))
        ++i;
    int digits = 0;
    while (i < n && isDigit(text[i])) {
        ++i;
        ++digits;
    }
    if (i < n && text[i] == '.') {
        ++i;
        while (i < n && isDigit(text[i])) {
            ++i;
            ++digits;
        }
    }
    if (digits == 0)
        return false;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < n && (text[i] == '+' || text[i] == '-'))
            ++i;
        if (i == n || !isDigit(text[i]))
            return false;
        while (i < n && isDigit(text[i]))
            ++i;
    }
    return i == n;
}

// Whether the points of a text that has more than one are thousands marks:
// all of them among the digits before the decimal mark, after one to three
// digits and then after every three.
bool pointsGroupThousands(const char* p, const char* end)
{
    const char* const comma = std::find(p, end, ',');
    if (std::find(comma, end, '.') != end)
        return false;
    while (p < comma && isCSpace(*p))
        ++p;
    if (p < comma && (*p == '+' || *p == '-'))
        ++p;
    int group = 0;
    bool first = true;
    for (; p < comma; ++p) {
        if (isDigit(*p)) {
            ++group;
            continue;
        }
        if (*p != '.' || (first ? group < 1 || group > 3 : group != 3))
            return false;
        first = false;
        group = 0;
    }
    return !first && group == 3;
}

// The text with the marks converted, as C reads numbers: the thousands
// marks go, the first "," becomes the decimal point. False for a text that
// is no number whatever follows: a byte beyond ASCII (a number is plain
// ASCII), or points that are no thousands marks.
bool convertMarks(const char* start, const char* end, std::string& number)
{
    const long points = std::count(start, end, '.');
    if (points > 1 && !pointsGroupThousands(start, end))
        return false;
    number.clear();
    bool pointGone = false;
    bool commaDone = false;
    for (const char* p = start; p < end; ++p) {
        const char ch = *p;
        if (static_cast<unsigned char>(ch) >= 0x80)
            return false;
        if (ch == '.' && (points > 1 || !pointGone)) {
            pointGone = true;
            continue;
        }
        if (ch == ',' && !commaDone) {
            commaDone = true;
            number += '.';
            continue;
        }
        number += ch;
    }
    return true;
}

// The exact form of a number that isPlainDecimal accepted, when it has one.
void exactForm(const std::string& text, xqSumNumber& number)
{
    size_t i = 0;
    while (isCSpace(text[i]))
        ++i;
    number.negative = text[i] == '-';
    if (text[i] == '+' || text[i] == '-')
        ++i;
    std::string digits;  // significant, without leading zeros
    long scale = 0;
    bool point = false;
    for (; i < text.size() && (isDigit(text[i]) || text[i] == '.'); ++i) {
        if (text[i] == '.') {
            point = true;
            continue;
        }
        if (!digits.empty() || text[i] != '0')
            digits += text[i];
        scale += point;
    }
    if (i < text.size()) {
        // The exponent, held at a size far beyond what an exact number can
        // have, where a double still reads the text.
        const bool down = text[i + 1] == '-';
        long exponent = 0;
        for (i += 1 + (text[i + 1] == '+' || text[i + 1] == '-'); i < text.size(); ++i)
            exponent = std::min(exponent * 10 + (text[i] - '0'), 100000L);
        scale += down ? exponent : -exponent;
    }
    while (!digits.empty() && digits.back() == '0') {
        digits.pop_back();
        --scale;
    }
    if (digits.empty())
        scale = 0;
    const long width = static_cast<long>(digits.size()) - std::min(scale, 0L);
    number.exact = scale <= xqMostScale && width <= mostDigits;
    if (!number.exact)
        return;
    number.units = 0;
    for (const char digit : digits)
        number.units = number.units * 10 + static_cast<unsigned>(digit - '0');
    if (scale < 0)
        number.units *= tenTo(static_cast<int>(-scale));
    number.scale = static_cast<int>(std::max(scale, 0L));
}

// The magnitude's decimal digits.
std::string digitsOf(unsigned __int128 n)
{
    std::string text;
    do {
        text += static_cast<char>('0' + static_cast<int>(n % 10));
        n /= 10;
    } while (n);
    std::reverse(text.begin(), text.end());
    return text;
}

// What "%lf" writes in the C locale, whatever locale the process is in,
// with a comma.
wxString formatDouble(double value)
{
    wxString text = wxString::FromCDouble(value, 6);
    text.Replace(".", ",", false);
    return text;
}
}  // namespace

bool readSumNumber(const char* start, const char* end, xqSumNumber& number)
{
    std::string text;
    if (!convertMarks(start, end, text) || !isPlainDecimal(text.data(), text.size()))
        return false;
    // What strtod reads in the C locale, whatever locale the process is in:
    // whether a double holds the number decides whether it is one.
    size_t first = 0;
    while (first < text.size() && isCSpace(text[first]))
        ++first;
    if (first < text.size() && text[first] == '+')
        ++first;
    double read = 0.0;
    const std::from_chars_result result = std::from_chars(text.data() + first, text.data() + text.size(), read);
    if (result.ec != std::errc() || !std::isfinite(read))
        return false;
    number = xqSumNumber{};
    number.value = read;
    exactForm(text, number);
    return true;
}

bool readSumNumber(const wxString& text, xqSumNumber& number)
{
    std::string ascii;
    ascii.reserve(text.length());
    for (const wxUniChar ch : text) {
        const wxUniChar::value_type code = ch.GetValue();
        if (code >= 0x80)
            return false;
        ascii += static_cast<char>(code);
    }
    return readSumNumber(ascii.data(), ascii.data() + ascii.size(), number);
}

void xqExactSum::addChecked(int scale, __int128 n)
{
    __int128 sum = 0;
    if (!__builtin_add_overflow(parts[scale], n, &sum)) {
        parts[scale] = sum;
        return;
    }
    // Past the part's range: the total is a double from here on.
    exact = false;
    inexact += static_cast<double>(n) / static_cast<double>(tenTo(scale));
}

void xqExactSum::add(const xqSumNumber& number)
{
    if (!number.exact) {
        exact = false;
        inexact += number.value;
        return;
    }
    const __int128 n = static_cast<__int128>(number.units);
    addChecked(number.scale, number.negative ? -n : n);
}

void xqExactSum::add(const xqExactSum& other)
{
    for (int scale = 0; scale <= xqMostScale; ++scale)
        addChecked(scale, other.parts[scale]);
    exact = exact && other.exact;
    inexact += other.inexact;
}

xqSumTotal xqExactSum::total() const
{
    xqSumTotal total;
    // Each part's whole units and its decimals, the latter as units of the
    // finest scale: each below 10^36, so that all 37 of them stay below
    // 2^127.
    const __int128 unit = static_cast<__int128>(tenTo(xqMostScale));
    __int128 whole = 0;
    __int128 fraction = 0;
    bool fits = exact;
    for (int scale = 0; scale <= xqMostScale && fits; ++scale) {
        const __int128 power = static_cast<__int128>(tenTo(scale));
        fits = !__builtin_add_overflow(whole, parts[scale] / power, &whole);
        fraction += parts[scale] % power * static_cast<__int128>(tenTo(xqMostScale - scale));
    }
    fits = fits && !__builtin_add_overflow(whole, fraction / unit, &whole);
    fraction %= unit;
    // One sign for both.
    if (whole > 0 && fraction < 0) {
        --whole;
        fraction += unit;
    } else if (whole < 0 && fraction > 0) {
        ++whole;
        fraction -= unit;
    }
    if (!fits) {
        double value = inexact;
        for (int scale = 0; scale <= xqMostScale; ++scale)
            value += static_cast<double>(parts[scale]) / static_cast<double>(tenTo(scale));
        total.exact = false;
        total.value = value;
        return total;
    }
    total.negative = whole < 0 || fraction < 0;
    total.whole = static_cast<unsigned __int128>(whole < 0 ? -whole : whole);
    total.fraction = static_cast<unsigned __int128>(fraction < 0 ? -fraction : fraction);
    return total;
}

wxString formatSum(const xqSumTotal& total)
{
    if (!total.exact)
        return formatDouble(total.value);
    const unsigned __int128 micro = tenTo(xqMostScale - 6);
    unsigned __int128 whole = total.whole;
    unsigned __int128 six = total.fraction / micro;
    // Half away from zero: the magnitude rounds up from the half on.
    if (total.fraction % micro >= micro / 2 && ++six == 1000000) {
        six = 0;
        ++whole;
    }
    std::string decimals = digitsOf(six);
    decimals.insert(0, 6 - decimals.size(), '0');
    const bool minus = total.negative && (whole || six);
    return wxString::FromAscii(((minus ? "-" : "") + digitsOf(whole) + "," + decimals).c_str());
}
