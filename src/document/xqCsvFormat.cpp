// The delimited format: field scan, cell text, line ends, line writing.
#include "document/xqCsvFormat.h"

#include <cstring>

bool bDP = false;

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

const char* scanField(const char* start, const char* end, char sep)
{
    return fieldEnd(start, end, sep, bDP);
}

const char* lineEnd(const char* start, const char* end, const char*& next)
{
    const char* lf = static_cast<const char*>(std::memchr(start, '\n', static_cast<size_t>(end - start)));
    const char* stop = lf ? lf : end;
    const char* cr = static_cast<const char*>(std::memchr(start, '\r', static_cast<size_t>(stop - start)));
    if (cr && cr + 1 != lf) {
        next = cr + 1;  // a CR that no LF follows
        return cr;
    }
    next = lf ? lf + 1 : end;
    return cr ? cr : stop;
}

void cutLine(const char* start, const char* end, char sep, std::vector<xqFieldCut>& fields)
{
    fields.clear();
    if (start == end)
        return;
    for (;;) {
        // A separator that ends the line leaves one more, empty, field.
        const char* stop = start < end ? scanField(start, end, sep) : end;
        xqFieldCut field{start, stop, start, stop};
        if (stop > start)
            cellText(field.textBegin, field.textEnd);
        fields.push_back(field);
        if (stop >= end)
            return;
        start = stop + 1;
    }
}

std::vector<xqField> splitLine(const std::string& line, char sep)
{
    std::vector<xqFieldCut> cuts;
    cutLine(line.data(), line.data() + line.size(), sep, cuts);
    std::vector<xqField> fields;
    for (const xqFieldCut& cut : cuts)
        fields.push_back({std::string(cut.textBegin, cut.textEnd), static_cast<size_t>(cut.end - cut.begin)});
    return fields;
}

std::string buildLine(const std::vector<std::string>& cells, char sep)
{
    std::string line;
    xqLineWriter writer(line, sep);
    for (size_t c = 0; c < cells.size(); ++c)
        writer.cell(c, cells[c].data(), cells[c].size());
    writer.endLine();
    return line;
}
