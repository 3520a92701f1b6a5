// The delimited format: quoted fields, field scan, record ends, line writing.
#include "document/format/xqCsvFormat.h"

#include <cstring>

namespace
{
inline bool isLineEnd(char ch)
{
    return ch == '\r' || ch == '\n';
}
}  // namespace

const char* quotedEnd(const char* start, const char* end, char sep)
{
    for (const char* p = start + 1;;) {
        const char* const q = static_cast<const char*>(std::memchr(p, '"', static_cast<size_t>(end - p)));
        if (!q)
            return nullptr;  // never closed
        const char* const after = q + 1;
        if (after < end && *after == '"') {
            p = after + 1;  // a doubled quote, part of the text
            continue;
        }
        return after == end || *after == sep || isLineEnd(*after) ? after : nullptr;
    }
}

const char* fieldEnd(const char* start, const char* end, char sep, bool& quoted)
{
    quoted = false;
    if (start < end && *start == '"') {
        if (const char* const stop = quotedEnd(start, end, sep)) {
            quoted = true;
            return stop;
        }
    }
    const char* const p = static_cast<const char*>(std::memchr(start, sep, static_cast<size_t>(end - start)));
    return p ? p : end;
}

void appendUnescaped(std::string& out, const char* begin, const char* end)
{
    while (begin < end) {
        const char* const q = static_cast<const char*>(std::memchr(begin, '"', static_cast<size_t>(end - begin)));
        if (!q) {
            out.append(begin, end);
            return;
        }
        out.append(begin, q + 1);
        begin = q + 1 < end && q[1] == '"' ? q + 2 : q + 1;
    }
}

const char* nextRecord(const char* start, const char* end, char sep)
{
    for (const char* p = start; p < end;) {
        if (*p == '"') {
            if (const char* const stop = quotedEnd(p, end, sep))
                p = stop;
        }
        while (p < end && *p != sep && !isLineEnd(*p))
            ++p;
        if (p == end)
            return end;
        if (isLineEnd(*p))
            return afterLineEnd(p, end);
        ++p;  // the separator: the next field
    }
    return end;
}

void cutLine(const char* start, const char* end, char sep, std::vector<xqFieldCut>& fields)
{
    fields.clear();
    if (start == end)
        return;
    for (;;) {
        // A separator that ends the record leaves one more, empty, field.
        // The reader's and the sum's threads both cut records, so whether
        // the field is a quoted one stays in this call.
        bool quoted = false;
        const char* stop = start < end ? fieldEnd(start, end, sep, quoted) : end;
        xqFieldCut field{start, stop, start, stop, false};
        cellText(field.textBegin, field.textEnd, quoted);
        field.escaped = quoted && escapedIn(field.textBegin, field.textEnd);
        fields.push_back(field);
        if (stop >= end)
            return;
        start = stop + 1;
    }
}

bool needsQuotes(const char* text, size_t size, char sep)
{
    for (size_t i = 0; i < size; ++i) {
        const char ch = text[i];
        if (ch == sep || ch == '"' || isLineEnd(ch))
            return true;
    }
    return false;
}

bool clipNeedsQuotes(const char* text, size_t size)
{
    if (size > 0 && text[0] == '"')
        return true;
    for (size_t i = 0; i < size; ++i) {
        const char ch = text[i];
        if (ch == '\t' || isLineEnd(ch))
            return true;
    }
    return false;
}

void xqLineWriter::guardFirstLine()
{
    // A first cell that begins with U+FEFF reads as a byte-order mark, and
    // what follows it as the file's first line.
    static const char mark[] = "\xEF\xBB\xBF";
    size_t start = lineBegin;
    if (out.compare(lineBegin, 3, mark) == 0)
        start += 3;
    size_t length = 0;
    const char named = separatorLine(out.data() + start, out.data() + out.size(), length);
    if (!named)
        return;
    // "sep=" then the separator: the field is "sep="; else it is "sep=X".
    const size_t fieldEnd = start + (named == sep ? 4 : 5);
    out.insert(fieldEnd, 1, '"');
    out.insert(lineBegin, 1, '"');
}

void appendQuoted(std::string& out, const char* text, size_t size)
{
    out += '"';
    const char* const end = text + size;
    for (const char* p = text; p < end;) {
        const char* const q = static_cast<const char*>(std::memchr(p, '"', static_cast<size_t>(end - p)));
        if (!q) {
            out.append(p, end);
            break;
        }
        out.append(p, q + 1);
        out += '"';
        p = q + 1;
    }
    out += '"';
}
