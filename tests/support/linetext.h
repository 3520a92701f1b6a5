// The format's line cutter and line writer on whole strings, as the tests
// and the fuzzers call them; the program itself works on its buffers.
#pragma once

#include "document/format/xqCsvFormat.h"
#include "document/format/xqCsvScan.h"

#include <memory>

#include <string>
#include <vector>

// A field as the line cutter gives it: its cell text and the bytes it takes
// in the line, quotes included.
struct xqField
{
    std::string text;
    size_t length;
};

inline std::vector<xqField> splitLine(const std::string& line, char sep)
{
    std::vector<xqFieldCut> cuts;
    cutLine(line.data(), line.data() + line.size(), sep, cuts);
    std::vector<xqField> fields;
    for (const xqFieldCut& cut : cuts) {
        std::string text(cut.textBegin, cut.textEnd);
        if (cut.escaped) {
            text.clear();
            appendUnescaped(text, cut.textBegin, cut.textEnd);
        }
        fields.push_back({text, static_cast<size_t>(cut.end - cut.begin)});
    }
    return fields;
}

// One written row of UTF-8 cell texts (column 0 onwards), CR LF included.
inline std::string buildLine(const std::vector<std::string>& cells, char sep)
{
    std::string line;
    xqLineWriter writer(line, sep);
    for (size_t c = 0; c < cells.size(); ++c)
        writer.cell(c, cells[c].data(), cells[c].size());
    writer.endLine();
    return line;
}

// The program's reader on bytes held in memory, as it reads a file's.
inline xqLoadedText scanBytes(std::string bytes, char sep)
{
    auto kept = std::make_shared<std::string>(std::move(bytes));
    xqFileBytes raw;
    raw.data = kept->data();
    raw.size = kept->size();
    raw.keep = kept;
    xqLoadedText text;
    scanText(raw, sep, text, nullptr);
    return text;
}
