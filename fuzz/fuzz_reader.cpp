// The program's reader and writer on a whole file.
//
// Input: the first byte picks one of the seven separators and whether the
// file is scanned in two halves at once, the rest is the file's bytes. The
// reader's pass (line index, widest line, each column's widest field, the
// encoding) and the table built from it (every cell's text, the used rows)
// are held against the format read the plainest way, one character at a
// time; then every row as the writer writes it straight from the file's
// fields is held against the same cells written one by one.
// Files with a byte-order mark are only read, for crashes.
#include "document/xqCsvScan.h"
#include "document/xqTableModel.h"
#include "fuzzcheck.h"

#include <wx/convauto.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
size_t utf8Chars(const std::string& text)
{
    size_t count = 0;
    for (unsigned char ch : text)
        count += (ch & 0xC0) != 0x80;
    return count;
}

// A cell's bytes as UTF-8 for the writer.
std::string asUtf8(const std::string& bytes, bool latin1)
{
    if (!latin1)
        return bytes;
    const wxString text(bytes.data(), wxConvISO8859_1, bytes.size());
    const wxScopedCharBuffer utf8 = text.utf8_str();
    return std::string(utf8.data(), utf8.length());
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const char sep = fuzzSeparator(data[0]);
    // Half of the inputs are scanned in two halves at once, as large files
    // are.
    xqScanSplitFrom = data[0] & 0x80 ? 2 : SIZE_MAX;
    // The file's bytes in a block of exactly their size, as a mapping is.
    auto block = std::shared_ptr<char>(new char[size], std::default_delete<char[]>());
    std::memcpy(block.get(), data + 1, size - 1);
    xqFileBytes raw;
    raw.data = block.get();
    raw.size = size - 1;
    raw.keep = block;

    xqLoadedText text;
    const bool read = scanText(raw, sep, text, nullptr);
    const std::string bytes(raw.data, raw.size);
    const wxBOM bom = raw.size > 0 ? wxConvAuto::DetectBOM(raw.data, raw.size) : wxBOM_None;
    if (bom != wxBOM_None && (bom != wxBOM_Unknown || bytes.compare(0, 2, "\xFF\xFE") == 0))
        return 0;
    FUZZ_CHECK(read);

    // Valid UTF-8, as the standard has it. The toolkit's decoder is more
    // lenient: it also takes overlong forms, surrogates and codes beyond
    // U+10FFFF. What it decodes counts only when it is a character and
    // comes back as the same bytes.
    const wxString decoded = wxString::FromUTF8(bytes.data(), bytes.size());
    bool latin1 = !bytes.empty() && decoded.empty();
    std::string again;
    for (const wxUniChar ch : decoded) {
        const uint32_t code = ch.GetValue();
        if ((code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) {
            latin1 = true;
            break;
        }
        if (code < 0x80) {
            again += static_cast<char>(code);
        } else if (code < 0x800) {
            again += static_cast<char>(0xC0 | (code >> 6));
            again += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            again += static_cast<char>(0xE0 | (code >> 12));
            again += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            again += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            again += static_cast<char>(0xF0 | (code >> 18));
            again += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            again += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            again += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    latin1 = latin1 || (!decoded.empty() && again != bytes);
    FUZZ_CHECK(text.latin1 == latin1);
    const std::vector<std::string> lines = plainLines(bytes);
    FUZZ_CHECK(text.lineCount() == lines.size());

    size_t maxFields = 0;
    std::vector<uint32_t> widest;
    std::vector<std::vector<std::string>> cells(lines.size());
    std::vector<size_t> lengths;
    size_t used = 0;
    for (size_t r = 0; r < lines.size(); ++r) {
        plainFields(lines[r], sep, cells[r], lengths);
        maxFields = std::max(maxFields, cells[r].size());
        size_t at = 0;
        for (size_t c = 0; c < lengths.size(); ++c) {
            const std::string field = lines[r].substr(at, lengths[c]);
            const size_t width = latin1 ? field.size() : utf8Chars(field);
            if (widest.size() <= c)
                widest.resize(c + 1, 0);
            widest[c] = std::max<uint32_t>(widest[c], static_cast<uint32_t>(width));
            at += lengths[c] + 1;
            if (!cells[r][c].empty())
                used = r + 1;
        }
    }
    FUZZ_CHECK(text.maxFields == maxFields);
    std::vector<uint32_t> got = text.widest;
    got.resize(std::max(got.size(), widest.size()), 0);
    widest.resize(got.size(), 0);
    FUZZ_CHECK(got == widest);

    // The table on the text.
    xqTableModel table(1, 1);
    table.adopt(std::move(text), sep);
    FUZZ_CHECK(table.GetNumberRows() == static_cast<int>(std::max<size_t>(1, lines.size())));
    FUZZ_CHECK(table.GetNumberCols() == static_cast<int>(std::max<size_t>(1, maxFields + 1)));
    FUZZ_CHECK(table.usedRows() == static_cast<int>(used));
    std::string written;
    xqLineWriter writer(written, sep);
    for (size_t r = 0; r < lines.size(); ++r) {
        std::vector<std::string> utf8;
        for (size_t c = 0; c < cells[r].size() && c < 64; ++c) {
            const int row = static_cast<int>(r);
            const int col = static_cast<int>(c);
            const std::string& cell = cells[r][c];
            const wxString expect =
                latin1 ? wxString(cell.data(), wxConvISO8859_1, cell.size()) : wxString::FromUTF8(cell.data(), cell.size());
            FUZZ_CHECK(table.GetValue(row, col) == expect);
            FUZZ_CHECK(table.IsEmptyCell(row, col) == cell.empty());
            FUZZ_CHECK(table.GetValuePrefix(row, col, 3) == expect.Left(3));
        }
        for (const std::string& cell : cells[r])
            utf8.push_back(asUtf8(cell, latin1));
        written.clear();
        FUZZ_CHECK(table.writeRow(static_cast<int>(r), writer));
        FUZZ_CHECK(written == plainRow(utf8, sep));
    }
    return 0;
}
