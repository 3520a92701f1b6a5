// The pure pieces of the editing commands (declared in xqFrame_a.h): the
// clipboard text form, paste placement into a cell table, how a block follows
// rows and columns that go in or out, and the sums' number notation. Nothing
// here needs a window or the GUI toolkit, so the fuzz targets build this file
// on its own against the base library.
#include "frame/xqFrame_a.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

namespace
{
// C's isspace in the C locale: what strtod skips before a number.
bool isCSpace(char ch)
{
    return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\v' || ch == '\f' || ch == '\r';
}

bool isDigit(char ch)
{
    return ch >= '0' && ch <= '9';
}

// Leading blanks, a sign, digits with at most one ".", at least one digit,
// and an optional exponent: a number strtod reads in decimal, and nothing
// that it would read as infinity, NaN or hexadecimal.
bool isPlainDecimal(const std::string& text)
{
    size_t i = 0;
    const size_t n = text.length();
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
}  // namespace

wxString blockText(xqCellTable& table, const xqBlock& block, bool clear)
{
    wxString text;
    for (int r = block.top; r <= block.bottom; ++r) {
        for (int c = block.left; c <= block.right; ++c) {
            if (c != block.left)
                text << '\t';
            else if (r != block.top)
                text << "\r\n";
            const wxString cell = table.cell(r, c);
            if (cell.empty())
                continue;
            text << cell;
            if (clear)
                table.setCell(r, c, wxString());
        }
    }
    return text;
}

xqClipLines blockCells(const xqCellTable& table, const xqBlock& block)
{
    xqClipLines lines;
    for (int r = block.top; r <= block.bottom; ++r) {
        lines.emplace_back();
        for (int c = block.left; c <= block.right; ++c)
            lines.back().push_back(table.cell(r, c));
    }
    return lines;
}

bool holdsText(const xqClipLines& lines)
{
    for (const xqClipLine& line : lines)
        for (const wxString& field : line)
            if (!field.empty())
                return true;
    return false;
}

xqClipLines readClipText(const wxString& text)
{
    xqClipLines lines;
    size_t p = 0;
    while (p < text.length()) {
        size_t end = text.find('\n', p);
        if (end == wxString::npos)
            end = text.length();
        wxString line = text.substr(p, end - p);
        if (!line.empty() && line.Last() == '\r')
            line.RemoveLast();
        xqClipLine fields;
        size_t q = 0;
        while (q < line.length()) {
            size_t stop = line.find('\t', q);
            if (stop == wxString::npos)
                stop = line.length();
            fields.push_back(line.substr(q, stop - q));
            q = stop + 1;
        }
        lines.push_back(std::move(fields));
        p = end + 1;
    }
    return lines;
}

xqPasteResult placeLines(xqCellTable& table, const xqClipLines& lines, int row, int col, bool restore)
{
    xqPasteResult result;
    if (row < 0 || col < 0)
        return result;
    int r = row;
    for (const xqClipLine& line : lines) {
        if (r >= table.rowCount())
            break;
        if (r != row)
            result.undo << '\n';
        result.former.emplace_back();
        int c = col;
        for (const wxString& field : line) {
            if (c >= table.colCount())
                break;
            if (c != col)
                result.undo << '\t';
            const wxString old = table.cell(r, c);
            result.undo << old;
            result.former.back().push_back(old);
            // A restore must also empty what was empty before: its empty
            // fields are the record of empty cells.
            if ((restore || !field.empty()) && field != old) {
                table.setCell(r, c, field);
                result.changed = true;
            }
            ++c;
        }
        ++r;
    }
    result.lines = r - row;
    return result;
}

xqPasteResult pasteText(xqCellTable& table, const wxString& text, int row, int col)
{
    return placeLines(table, readClipText(text), row, col, false);
}

namespace
{
// One side of followBlock: the block's span of rows, or of columns.
bool followSpan(int& first, int& last, const xqLineChange& change)
{
    if (change.insert) {
        if (change.at <= first) {
            first += change.count;
            last += change.count;
            return true;
        }
        return change.at > last;
    }
    if (change.at + change.count <= first) {
        first -= change.count;
        last -= change.count;
        return true;
    }
    return change.at > last;
}
}  // namespace

std::optional<xqBlock> followBlock(const xqBlock& block, const xqLineChange& change)
{
    xqBlock moved = block;
    const bool whole = change.rows ? followSpan(moved.top, moved.bottom, change)
                                   : followSpan(moved.left, moved.right, change);
    if (!whole)
        return std::nullopt;
    return moved;
}

xqBlock linesBlock(const xqClipLines& lines, int row, int col)
{
    size_t widest = 0;
    for (const xqClipLine& line : lines)
        widest = std::max(widest, line.size());
    return xqBlock{row, col, row + int(lines.size()) - 1, col + int(widest) - 1};
}

bool readSumNumber(const wxString& text, double& value)
{
    // The text with the marks converted: the first "." goes, the first ","
    // becomes the decimal point. A number is plain ASCII; any other
    // character means the text is none.
    std::string number;
    number.reserve(text.length());
    bool dotGone = false;
    bool commaDone = false;
    for (const wxUniChar ch : text) {
        const wxUniChar::value_type code = ch.GetValue();
        if (code >= 0x80)
            return false;
        if (code == '.' && !dotGone) {
            dotGone = true;
            continue;
        }
        if (code == ',' && !commaDone) {
            commaDone = true;
            number += '.';
            continue;
        }
        number += static_cast<char>(code);
    }
    if (!isPlainDecimal(number))
        return false;
    // What strtod reads in the C locale, whatever locale the process is in.
    size_t start = 0;
    while (isCSpace(number[start]))
        ++start;
    if (number[start] == '+')
        ++start;
    double read = 0.0;
    const std::from_chars_result result = std::from_chars(number.data() + start, number.data() + number.size(), read);
    if (result.ec != std::errc() || !std::isfinite(read))
        return false;
    value = read;
    return true;
}

double sumBlock(const xqCellTable& table, const xqBlock& block)
{
    double total = 0.0;
    for (int r = block.top; r <= block.bottom; ++r) {
        for (int c = block.left; c <= block.right; ++c) {
            double value = 0.0;
            const wxString cell = table.cell(r, c);
            if (!cell.empty() && readSumNumber(cell, value))
                total += value;
        }
    }
    return total;
}

wxString formatSum(double value)
{
    // What "%lf" writes in the C locale, whatever locale the process is in.
    wxString text = wxString::FromCDouble(value, 6);
    text.Replace(".", ",", false);
    return text;
}
