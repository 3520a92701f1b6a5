// The sums' notation: a cell's text read as a number (a comma as decimal
// mark, points as thousands marks), totals kept as exact decimals, and the
// written form of a total. Every number a cell holds is a decimal text, so
// a total of them is one too: it is added as such, and only a number this
// form cannot hold turns the total into a double.
#pragma once

#include <wx/string.h>

#include <cstdint>

// The most decimals a number may have and still be added exactly.
const int xqMostScale = 36;

// A number read from a cell: `units` times ten to the power of -`scale`,
// when `exact` (at most 38 significant digits, a scale from 0 to
// xqMostScale); else `value` is the number as a double.
struct xqSumNumber
{
    unsigned __int128 units = 0;
    int scale = 0;
    bool negative = false;
    bool exact = true;
    double value = 0.0;
};

// Reads a cell's text as a number in the sums' notation. One "." anywhere is
// a thousands mark and goes ("1.5" is 15); more than one are thousands marks
// only in groups of three digits before the decimal mark ("1.234.567,89"),
// else the text is no number. The first "," is the decimal mark. Only a
// whole, finite decimal number counts (no "inf", "nan" or hexadecimal
// forms, nothing a double cannot hold). The process's locale plays no part.
bool readSumNumber(const char* start, const char* end, xqSumNumber& number);
// The same for a cell's text as the grid has it.
bool readSumNumber(const wxString& text, xqSumNumber& number);

// A total: exact when every number added was (then the whole part, and
// `fraction` in units of ten to the power of -xqMostScale, both of the sign
// `negative`), else a double.
struct xqSumTotal
{
    bool exact = true;
    bool negative = false;
    unsigned __int128 whole = 0;
    unsigned __int128 fraction = 0;
    double value = 0.0;
};

// Adds numbers exactly, in any order: one part for each count of decimals,
// put together only at the end.
class xqExactSum
{
public:
    // A number of at most 19 digits with `scale` decimals (0 to
    // xqMostScale): the sum's own readers give these, and they add them
    // without a check, as no count of such numbers a file can hold reaches
    // the part's limit.
    void add(uint64_t units, int scale, bool negative)
    {
        const __int128 n = static_cast<__int128>(units);
        parts[scale] += negative ? -n : n;
    }
    void add(const xqSumNumber& number);
    void add(const xqExactSum& other);
    xqSumTotal total() const;

private:
    void addChecked(int scale, __int128 n);
    __int128 parts[xqMostScale + 1] = {};
    double inexact = 0.0;  // the numbers that are not exact
    bool exact = true;
};

// Writes a total with six decimals, rounded half away from zero, a comma as
// decimal mark and no thousands marks: 3.75 becomes "3,750000".
wxString formatSum(const xqSumTotal& total);
