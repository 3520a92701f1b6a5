// The program's reader and writer on a whole file.
//
// Input: the first byte picks one of the seven separators, whether the file
// is scanned in two halves at once and whether its blocks are compared byte
// by byte; the rest is the file's bytes. The reader's pass (record index,
// widest record, each column's widest field, the records whose quoted
// fields hold line breaks, the encoding) and the table built from it (every
// cell's text, the used rows) are held against the format read the
// plainest way: the bytes decoded one character at a time by a decoder of
// this file's own, checked against the toolkit's converters where those
// take the bytes whole, then cut into records and fields character by
// character, and UTF-16 and UTF-32 written back from it; then every row as
// a save writes it: with the file's
// separator, the record as it stands, with another, the cells written one
// by one.
#include "byteforms.h"
#include "document/format/xqByteClass.h"
#include "document/format/xqCsvScan.h"
#include "document/table/xqTableModel.h"
#include "document/format/xqTextCodec.h"
#include "fuzzcheck.h"

#include <wx/strconv.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
void putUtf8(std::string& out, uint32_t code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// A byte that is not part of the text's encoding: Windows-1252 as the
// system's converter has it, and ISO-8859-1 for the five bytes that
// Windows-1252 leaves out.
void putByte(std::string& out, unsigned char byte)
{
    static wxCSConv cp1252(wxFONTENCODING_CP1252);
    const char in[2] = {static_cast<char>(byte), 0};
    const wxWCharBuffer wide = cp1252.cMB2WC(in, 1, nullptr);
    if (byte != 0 && wide && wide.length() == 1 && wide[0] != 0)
        putUtf8(out, static_cast<uint32_t>(wide[0]));
    else
        putUtf8(out, byte);
}

// The well-formed UTF-8 character at the start of `bytes`, by trying the
// toolkit's decoder on one to four bytes and keeping what is one character
// that comes back as the same bytes (so no overlong forms): its length, or
// 0 for none.
size_t utf8CharAt(const std::string& bytes, size_t at)
{
    if (static_cast<unsigned char>(bytes[at]) < 0x80)
        return 1;
    for (size_t n = 2; n <= 4 && at + n <= bytes.size(); ++n) {
        const std::string piece = bytes.substr(at, n);
        const wxString one = wxString::FromUTF8(piece.data(), piece.size());
        if (one.length() != 1)
            continue;
        const uint32_t code = one[0].GetValue();
        if ((code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
            continue;
        std::string again;
        putUtf8(again, code);
        if (again == piece)
            return n;
    }
    return 0;
}

// Bytes without a mark: UTF-8 where it is valid, each other byte on its own.
std::string readBytes(const std::string& bytes, bool& allUtf8)
{
    std::string out;
    allUtf8 = true;
    for (size_t at = 0; at < bytes.size();) {
        const size_t n = utf8CharAt(bytes, at);
        if (n) {
            out += bytes.substr(at, n);
            at += n;
        } else {
            putByte(out, static_cast<unsigned char>(bytes[at++]));
            allUtf8 = false;
        }
    }
    return out;
}

// UTF-16 or UTF-32 after its mark: units that are no character, and what
// is left after the last whole unit, go byte by byte.
std::string readUnits(const std::string& bytes, size_t width, bool bigEndian, bool& clean)
{
    const auto unit = [&](size_t at) {
        uint32_t u = 0;
        for (size_t i = 0; i < width; ++i) {
            const size_t shift = 8 * (bigEndian ? width - 1 - i : i);
            u |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + i])) << shift;
        }
        return u;
    };
    std::string out;
    clean = bytes.size() % width == 0;
    size_t at = 0;
    for (; at + width <= bytes.size(); at += width) {
        const uint32_t u = unit(at);
        const bool high = u >= 0xD800 && u <= 0xDBFF;
        if (width == 2 && high && at + 2 * width <= bytes.size() && unit(at + width) >= 0xDC00 &&
            unit(at + width) <= 0xDFFF) {
            putUtf8(out, 0x10000 + (u - 0xD800) * 0x400 + (unit(at + width) - 0xDC00));
            at += width;
        } else if ((u >= 0xD800 && u <= 0xDFFF) || u > 0x10FFFF) {
            for (size_t i = 0; i < width; ++i)
                putByte(out, static_cast<unsigned char>(bytes[at + i]));
            clean = false;
        } else {
            putUtf8(out, u);
        }
    }
    for (; at < bytes.size(); ++at)
        putByte(out, static_cast<unsigned char>(bytes[at]));
    return out;
}

// The file's text in UTF-8, as the format reads it. `mixed` tells whether
// bytes of the file without a mark were read on their own.
std::string readFileText(const std::string& file, bool& mixed)
{
    struct Mark
    {
        std::string bytes;
        size_t width;  // 0: UTF-8
        bool bigEndian;
        wxMBConv* conv;
    };
    static wxMBConvUTF32LE utf32le;
    static wxMBConvUTF32BE utf32be;
    static wxMBConvUTF16LE utf16le;
    static wxMBConvUTF16BE utf16be;
    static const Mark marks[] = {
        {std::string("\xFF\xFE\0\0", 4), 4, false, &utf32le}, {std::string("\0\0\xFE\xFF", 4), 4, true, &utf32be},
        {"\xEF\xBB\xBF", 0, false, nullptr},                    {"\xFF\xFE", 2, false, &utf16le},
        {"\xFE\xFF", 2, true, &utf16be},
    };
    mixed = false;
    for (const Mark& mark : marks) {
        if (file.compare(0, mark.bytes.size(), mark.bytes) != 0)
            continue;
        const std::string rest = file.substr(mark.bytes.size());
        if (mark.width == 0) {
            bool allUtf8 = true;
            const std::string text = readBytes(rest, allUtf8);
            mixed = !allUtf8;
            return text;
        }
        bool clean = true;
        const std::string text = readUnits(rest, mark.width, mark.bigEndian, clean);
        // Where the toolkit takes the units whole, it reads the same text,
        // and a save writes the very units back, in pieces of any size.
        if (clean && !rest.empty()) {
            const wxString wide(rest.data(), *mark.conv, rest.size());
            FUZZ_CHECK(wide.utf8_string() == text);
            const xqEncoding encoding = mark.width == 4 ? (mark.bigEndian ? xqEncoding::utf32be : xqEncoding::utf32le)
                                                        : (mark.bigEndian ? xqEncoding::utf16be : xqEncoding::utf16le);
            xqUnicodeWriter writer(encoding);
            std::string written;
            const size_t piece = 1 + rest.size() % 7;
            for (size_t at = 0; at < text.size(); at += piece)
                writer.add(text.data() + at, text.data() + std::min(text.size(), at + piece), written);
            writer.finish(written);
            FUZZ_CHECK(written == rest);
        }
        return text;
    }
    bool allUtf8 = true;
    const std::string text = readBytes(file, allUtf8);
    mixed = !allUtf8;
    return text;
}

size_t utf8Chars(const std::string& text)
{
    return wxString::FromUTF8(text.data(), text.size()).length();
}

// A first line "sep=X" (X one of the seven separators, then a line end or
// the text's end) is no record: it goes, and X is the separator. The line's
// bytes, or 0.
size_t separatorLineOf(const std::string& text, char& sep)
{
    if (text.size() < 5 || text.compare(0, 4, "sep=") != 0 || std::string(";,\t:| =").find(text[4]) == std::string::npos)
        return 0;
    size_t end = 5;
    if (end < text.size()) {
        if (text.compare(end, 2, "\r\n") == 0)
            end += 2;
        else if (text[end] == '\r' || text[end] == '\n')
            end += 1;
        else
            return 0;
    }
    sep = text[4];
    return end;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    char sep = fuzzSeparator(data[0]);
    // Some inputs are scanned in two halves at once, as large files are;
    // some with each form of the byte classification.
    xqScanSplitFrom = data[0] & 0x80 ? 2 : SIZE_MAX;
    const std::vector<xqByteForm> forms = byteFormsHere();
    xqBytesForm = forms[static_cast<size_t>(data[0] >> 6 & 1) % forms.size()];
    // The file's bytes in a block of exactly their size, as a mapping is.
    auto block = std::shared_ptr<char>(new char[size], std::default_delete<char[]>());
    std::memcpy(block.get(), data + 1, size - 1);
    xqFileBytes raw;
    raw.data = block.get();
    raw.size = size - 1;
    raw.keep = block;

    xqLoadedText text;
    scanText(raw, sep, text, nullptr);
    const std::string file(raw.data, raw.size);
    bool mixed = false;
    std::string decoded = readFileText(file, mixed);
    decoded.erase(0, separatorLineOf(decoded, sep));
    FUZZ_CHECK(text.mixed == mixed);

    // Separators, quotes and line ends are ASCII, which no other character
    // holds in UTF-8 nor stands for as a byte of its own: the text cuts as
    // the bytes do. The bytes a field takes: those of the text the scan saw.
    const std::vector<std::vector<PlainField>> records = plainRecords(decoded, sep);
    const std::vector<std::vector<PlainField>> scanned =
        plainRecords(std::string(text.bytes.data, text.bytes.size), sep);
    FUZZ_CHECK(text.lineCount() == records.size());
    FUZZ_CHECK(scanned.size() == records.size());

    size_t maxFields = 0;
    std::vector<uint32_t> fewest;  // characters of each column's widest field
    std::vector<uint32_t> most;    // bytes of it
    // Each column's fields by characters, most first, of equals the first.
    std::vector<std::vector<std::pair<uint32_t, uint64_t>>> byChars;
    std::vector<std::vector<std::string>> cells(records.size());
    std::vector<uint64_t> multiLine;
    size_t used = 0;
    for (size_t r = 0; r < records.size(); ++r) {
        FUZZ_CHECK(scanned[r].size() == records[r].size());
        maxFields = std::max(maxFields, records[r].size());
        if (plainBytes(records[r], sep).find_first_of("\r\n") != std::string::npos)
            multiLine.push_back(r);
        for (size_t c = 0; c < records[r].size(); ++c) {
            cells[r].push_back(records[r][c].text);
            // A field counts the characters it shows (no enclosing quotes,
            // a doubled quote as one), one with line breaks its widest
            // line's.
            size_t chars = 0;
            std::string line;
            for (const char ch : records[r][c].text + '\n') {
                if (ch == '\r' || ch == '\n') {
                    chars = std::max(chars, utf8Chars(line));
                    line.clear();
                } else {
                    line += ch;
                }
            }
            if (fewest.size() <= c) {
                fewest.resize(c + 1, 0);
                most.resize(c + 1, 0);
                byChars.resize(c + 1);
            }
            if (chars > 0)
                byChars[c].emplace_back(static_cast<uint32_t>(chars), r);
            fewest[c] = std::max<uint32_t>(fewest[c], static_cast<uint32_t>(chars));
            most[c] = std::max<uint32_t>(most[c], static_cast<uint32_t>(scanned[r][c].raw.size()));
            if (!cells[r][c].empty())
                used = r + 1;
        }
    }
    FUZZ_CHECK(text.maxFields == maxFields);
    FUZZ_CHECK(text.multiLine == multiLine);
    // Widths count characters; where bytes not UTF-8 were found, the records
    // from there on count bytes, at least as many.
    // Each column's candidates are its fields of most characters, no more
    // than a few of a count, where they first stand.
    const size_t columns = std::max(text.widest.size(), fewest.size());
    fewest.resize(columns, 0);
    most.resize(columns, 0);
    byChars.resize(columns);
    for (size_t c = 0; c < columns; ++c) {
        std::stable_sort(byChars[c].begin(), byChars[c].end(),
                         [](const auto& a, const auto& b) { return a.first > b.first; });
        // No more than the first few of a count.
        std::vector<std::pair<uint32_t, uint64_t>> kept;
        for (const auto& field : byChars[c])
            if (kept.size() < xqCandidatesOfACount || kept[kept.size() - xqCandidatesOfACount].first != field.first)
                kept.push_back(field);
        byChars[c] = kept;
        for (size_t k = 0; k < xqWidthCandidates; ++k) {
            const xqWidthCandidate kept = text.widestField(c, k);
            if (kept.chars > 0)
                FUZZ_CHECK(kept.line < records.size());
            if (!mixed) {
                const auto wanted = k < byChars[c].size() ? byChars[c][k] : std::pair<uint32_t, uint64_t>(0, 0);
                FUZZ_CHECK(kept.chars == wanted.first);
                if (kept.chars > 0)
                    FUZZ_CHECK(kept.line == wanted.second);
            }
            if (k == 0)
                FUZZ_CHECK(kept.chars >= fewest[c] && kept.chars <= most[c]);
        }
    }

    // The table on the text: with the file's separator each record is
    // written as it stands, with another one anew by the writer's rule.
    xqTableModel table(1, 1);
    table.adopt(std::move(text), sep);
    FUZZ_CHECK(table.rows() == static_cast<int>(std::max<size_t>(1, records.size())));
    FUZZ_CHECK(table.cols() == static_cast<int>(std::max<size_t>(1, maxFields + 1)));
    FUZZ_CHECK(table.usedRows() == static_cast<int>(used));
    const char other = sep == ';' ? ',' : ';';
    std::string written;
    xqLineWriter writer(written, sep);
    xqLineWriter anew(written, other);
    size_t kept = used;  // the rows a save writes
    for (size_t r = 0; r < records.size(); ++r) {
        for (size_t c = 0; c < cells[r].size() && c < 64; ++c) {
            const int row = static_cast<int>(r);
            const int col = static_cast<int>(c);
            const std::string& cell = cells[r][c];
            const wxString expect = wxString::FromUTF8(cell.data(), cell.size());
            FUZZ_CHECK(table.value(row, col) == expect);
            FUZZ_CHECK(table.isEmptyCell(row, col) == cell.empty());
            FUZZ_CHECK(table.valuePrefix(row, col, 3) == expect.Left(3));
        }
        const std::string bytes = plainBytes(records[r], sep);
        if (!bytes.empty())
            kept = r + 1;
        written.clear();
        FUZZ_CHECK(table.writeRow(static_cast<int>(r), writer));
        // The fields go out as they were read, stray bytes too: read as the
        // file is, they are the record.
        FUZZ_CHECK(lenientUtf8(written.data(), written.data() + written.size()) == bytes + "\r\n");
        written.clear();
        FUZZ_CHECK(table.writeRow(static_cast<int>(r), anew));
        FUZZ_CHECK(written == plainRow(cells[r], other));
    }
    FUZZ_CHECK(table.writtenRows(sep) == static_cast<int>(kept));
    FUZZ_CHECK(table.writtenRows(other) == static_cast<int>(used));
    // Runs of records that a save writes as they stand: their bytes are the
    // records as they stand, each ended by the line end most records have,
    // and for another separator none are.
    const std::string& ending = table.form().lineEnd;
    const int rows = static_cast<int>(records.size());
    for (int r = 0; r < rows;) {
        const char* begin = nullptr;
        const char* end = nullptr;
        bool lineEnd = false;
        const int same = table.verbatimRows(r, rows, sep, begin, end, lineEnd);
        FUZZ_CHECK(same >= 0 && r + same <= rows);
        if (same == 0) {
            ++r;
            continue;
        }
        std::string expected;
        for (int k = r; k < r + same; ++k)
            expected += plainBytes(records[static_cast<size_t>(k)], sep) + ending;
        FUZZ_CHECK(lenientUtf8(begin, end) + (lineEnd ? ending : "") == expected);
        FUZZ_CHECK(table.verbatimRows(r, r + same, other, begin, end, lineEnd) == 0);
        r += same;
    }
    return 0;
}
