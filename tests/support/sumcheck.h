// What the sum tests and fuzzers compare totals by: every digit of an exact
// total, and, for totals that fell back to doubles, the value within the
// doubles' rounding (their numbers may be added in another order).
#pragma once

#include "document/sums/xqSumNumber.h"

#include <cmath>
#include <string>

// The sign, the whole part and every decimal of a total, without the zeros
// at the end; a double's total as "double " and its value.
inline std::string exactText(const xqSumTotal& total)
{
    if (!total.exact)
        return "double " + std::to_string(total.value);
    const auto digits = [](unsigned __int128 n, size_t width) {
        std::string text;
        do {
            text.insert(text.begin(), static_cast<char>('0' + static_cast<int>(n % 10)));
            n /= 10;
        } while (n);
        return std::string(width > text.size() ? width - text.size() : 0, '0') + text;
    };
    std::string fraction = digits(total.fraction, xqMostScale);
    fraction.erase(fraction.find_last_not_of('0') + 1);
    return (total.negative ? "-" : "") + digits(total.whole, 1) + (fraction.empty() ? "" : "." + fraction);
}

// The same for one number.
inline std::string exactText(const xqSumNumber& number)
{
    xqExactSum sum;
    sum.add(number);
    return exactText(sum.total());
}

// Whether two totals of the same numbers agree.
inline bool sameTotal(const xqSumTotal& a, const xqSumTotal& b)
{
    if (a.exact != b.exact)
        return false;
    if (a.exact)
        return exactText(a) == exactText(b);
    if (!std::isfinite(a.value) || !std::isfinite(b.value))
        return std::isnan(a.value) == std::isnan(b.value) && (std::isnan(a.value) || a.value == b.value);
    return std::fabs(a.value - b.value) <= 1e-9 * std::fmax(1.0, std::fabs(a.value));
}
