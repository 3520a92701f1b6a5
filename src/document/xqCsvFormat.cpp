// The delimited format: field scan, cell text, line ends, line writing.
#include "document/xqCsvFormat.h"

#include <cstring>

const char* fieldEnd(const char* start, const char* end, char sep, bool& quoted)
{
    quoted = false;
    const char* i = start;
    const char* p = nullptr;
    for (;;) {
        // The separator found in an earlier pass still is the first one
        // after a closing quote that lies before it; no need to look again.
        if (!p || p < i) {
            p = static_cast<const char*>(std::memchr(i, sep, static_cast<size_t>(end - i)));
            if (!p)
                return end;
        }
        if (p == i || *i != '"')
            return p;
        const char* q = static_cast<const char*>(std::memchr(i + 1, '"', static_cast<size_t>(end - i - 1)));
        quoted = true;
        if (!q)
            return p;
        i = q + 1;
        if (i >= end)
            return end;
    }
}

const char* lineEnd(const char* start, const char* end, const char*& next)
{
    // Searched in pieces, so that a text whose lines end in CR alone is not
    // searched to its end for an LF at every line.
    const size_t piece = 1024;
    for (const char* p = start;; p += piece) {
        const char* const stop = static_cast<size_t>(end - p) > piece ? p + piece : end;
        const char* const lf = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(stop - p)));
        const char* const cr =
            static_cast<const char*>(std::memchr(p, '\r', static_cast<size_t>((lf ? lf : stop) - p)));
        const char* const at = cr ? cr : lf;
        if (at || stop == end) {
            next = afterLineEnd(at ? at : end, end);
            return at ? at : end;
        }
    }
}

void cutLine(const char* start, const char* end, char sep, std::vector<xqFieldCut>& fields)
{
    fields.clear();
    if (start == end)
        return;
    for (;;) {
        // A separator that ends the line leaves one more, empty, field. The
        // reader's and the sum's threads both cut lines, so whether the scan
        // looked for a closing quote stays in this call.
        bool quoted = false;
        const char* stop = start < end ? fieldEnd(start, end, sep, quoted) : end;
        xqFieldCut field{start, stop, start, stop};
        if (stop > start)
            cellText(field.textBegin, field.textEnd, quoted);
        fields.push_back(field);
        if (stop >= end)
            return;
        start = stop + 1;
    }
}
