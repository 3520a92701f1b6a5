// The reader's pass over a file's bytes.
#include "document/xqCsvScan.h"

#include "document/xqCsvFormat.h"

#include <wx/convauto.h>
#include <wx/strconv.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

void xqLoadedText::line(size_t index, const char*& start, const char*& end) const
{
    const char* const base = bytes.data;
    const char* const next = base + lineStarts[index + 1];
    start = base + lineStarts[index];
    end = next;
    // The line end before the next line: LF, CR LF or CR. The last line may
    // have none.
    if (end > start && end[-1] == '\n') {
        --end;
        if (end > start && end[-1] == '\r')
            --end;
    } else if (end > start && end[-1] == '\r') {
        --end;
    }
}

namespace
{
// What one stretch of whole lines gives.
struct Stretch
{
    std::vector<uint64_t> starts;
    std::vector<uint32_t> widestBytes;
    std::vector<uint32_t> widestChars;  // counted as UTF-8
    size_t maxFields = 0;
    bool utf8 = true;
};

bool allAscii(const char* p, const char* end)
{
    for (; end - p >= 8; p += 8) {
        uint64_t word;
        std::memcpy(&word, p, sizeof word);
        if (word & 0x8080808080808080ull)
            return false;
    }
    for (; p < end; ++p)
        if (static_cast<unsigned char>(*p) & 0x80)
            return false;
    return true;
}

void widen(std::vector<uint32_t>& widest, size_t col, size_t width)
{
    if (widest.size() <= col)
        widest.resize(col + 1, 0);
    const uint32_t w = static_cast<uint32_t>(std::min<size_t>(width, UINT32_MAX));
    if (w > widest[col])
        widest[col] = w;
}

// The field scan without the shared flag, so that two stretches can be
// scanned at once: the widths count a field's quotes, so whether they go
// does not matter here.
const char* fieldEnd(const char* start, const char* end, char sep)
{
    const char* i = start;
    const char* p = nullptr;
    for (;;) {
        if (!p || p < i) {
            p = static_cast<const char*>(std::memchr(i, sep, static_cast<size_t>(end - i)));
            if (!p)
                return end;
        }
        if (p == i || *i != '"')
            return p;
        const char* q = static_cast<const char*>(std::memchr(i + 1, '"', static_cast<size_t>(end - i - 1)));
        if (!q)
            return p;
        i = q + 1;
        if (i >= end)
            return end;
    }
}

// Lines between two progress reports.
const size_t linesPerReport = 1 << 16;

void scanStretch(const char* base, const char* from, const char* to, char sep, Stretch& out,
                 const xqScanProgress* progress, uint64_t total)
{
    // About one line in 70 bytes, as in most tables: fewer growth steps.
    out.starts.reserve(static_cast<size_t>(to - from) / 64 + 16);
    size_t lines = 0;
    for (const char* start = from; start < to;) {
        out.starts.push_back(static_cast<uint64_t>(start - base));
        const char* next = nullptr;
        const char* const end = lineEnd(start, to, next);
        if (end > start) {
            const bool ascii = allAscii(start, end);
            if (!ascii && out.utf8 && !validUtf8(start, end))
                out.utf8 = false;
            size_t col = 0;
            for (const char* a = start;; ++col) {
                const char* const stop = a < end ? fieldEnd(a, end, sep) : end;
                if (stop > a) {
                    const size_t bytes = static_cast<size_t>(stop - a);
                    widen(out.widestBytes, col, bytes);
                    widen(out.widestChars, col, ascii ? bytes : utf8Length(a, stop));
                }
                if (stop >= end)
                    break;
                a = stop + 1;
            }
            out.maxFields = std::max(out.maxFields, col + 1);
        }
        start = next;
        if (progress && ++lines % linesPerReport == 0)
            (*progress)(static_cast<uint64_t>(start - base), total);
    }
}

// Where the second of two stretches starts: right after the first LF past
// the middle, so that both hold whole lines. None for a short text.
const char* middleLine(const char* begin, const char* end)
{
    const size_t size = static_cast<size_t>(end - begin);
    if (size < (4u << 20))
        return end;
    const char* mid = begin + size / 2;
    const char* lf = static_cast<const char*>(std::memchr(mid, '\n', static_cast<size_t>(end - mid)));
    return lf ? lf + 1 : end;
}

void mergeWidest(std::vector<uint32_t>& into, const std::vector<uint32_t>& from)
{
    if (into.size() < from.size())
        into.resize(from.size(), 0);
    for (size_t c = 0; c < from.size(); ++c)
        into[c] = std::max(into[c], from[c]);
}

// Text in UTF-16 or UTF-32, as UTF-8 in a block of its own.
bool toUtf8(const wxMBConv& conv, const char* data, size_t size, xqFileBytes& out)
{
    if (size == 0) {
        out = xqFileBytes();
        return true;
    }
    const size_t wide = conv.ToWChar(nullptr, 0, data, size);
    if (wide == wxCONV_FAILED)
        return false;
    std::wstring text(wide, L'\0');
    if (conv.ToWChar(&text[0], wide, data, size) == wxCONV_FAILED)
        return false;
    const size_t bytes = wxConvUTF8.FromWChar(nullptr, 0, text.data(), wide);
    if (bytes == wxCONV_FAILED)
        return false;
    auto block = std::shared_ptr<char>(new char[bytes + 1], std::default_delete<char[]>());
    if (wxConvUTF8.FromWChar(block.get(), bytes + 1, text.data(), wide) == wxCONV_FAILED)
        return false;
    out.data = block.get();
    out.size = bytes;
    out.keep = block;
    return true;
}

// The text of the raw bytes, without a byte-order mark; `mustBeUtf8` when a
// mark said so.
bool decode(const xqFileBytes& raw, xqFileBytes& text, bool& mustBeUtf8)
{
    mustBeUtf8 = false;
    text = raw;
    if (raw.size == 0)
        return true;
    switch (wxConvAuto::DetectBOM(raw.data, raw.size)) {
    case wxBOM_UTF8:
        text.data += 3;
        text.size -= 3;
        mustBeUtf8 = true;
        return true;
    case wxBOM_UTF16LE: return toUtf8(wxMBConvUTF16LE(), raw.data + 2, raw.size - 2, text);
    case wxBOM_UTF16BE: return toUtf8(wxMBConvUTF16BE(), raw.data + 2, raw.size - 2, text);
    case wxBOM_UTF32LE: return toUtf8(wxMBConvUTF32LE(), raw.data + 4, raw.size - 4, text);
    case wxBOM_UTF32BE: return toUtf8(wxMBConvUTF32BE(), raw.data + 4, raw.size - 4, text);
    case wxBOM_Unknown:
        // Too short to tell: two bytes FF FE are the mark of UTF-16 alone.
        if (raw.size >= 2 && raw.data[0] == '\xFF' && raw.data[1] == '\xFE')
            return toUtf8(wxMBConvUTF16LE(), raw.data + 2, raw.size - 2, text);
        break;
    case wxBOM_None: break;
    }
    return true;
}
}  // namespace

bool scanText(const xqFileBytes& raw, char sep, xqLoadedText& text, const xqScanProgress& progress)
{
    xqLoadedText result;
    bool mustBeUtf8 = false;
    if (!decode(raw, result.bytes, mustBeUtf8))
        return false;
    const char* const begin = result.bytes.data;
    const char* const end = begin + result.bytes.size;
    const uint64_t total = result.bytes.size;

    // Lines do not depend on each other: a large text is scanned in two
    // halves at once, the first on this thread, which also reports.
    const char* const mid = middleLine(begin, end);
    Stretch first;
    Stretch second;
    std::thread helper;
    if (mid < end)
        helper = std::thread([&] { scanStretch(begin, mid, end, sep, second, nullptr, total); });
    const xqScanProgress halfway = [&](uint64_t done, uint64_t) {
        if (progress)
            progress(mid < end ? done * 2 : done, total);
    };
    scanStretch(begin, begin, mid, sep, first, &halfway, total);
    if (helper.joinable())
        helper.join();

    const bool utf8 = first.utf8 && second.utf8;
    if (mustBeUtf8 && !utf8)
        return false;
    result.latin1 = !utf8;
    result.lineStarts.reserve(first.starts.size() + second.starts.size() + 1);
    result.lineStarts.insert(result.lineStarts.end(), first.starts.begin(), first.starts.end());
    first.starts = std::vector<uint64_t>();
    result.lineStarts.insert(result.lineStarts.end(), second.starts.begin(), second.starts.end());
    second.starts = std::vector<uint64_t>();
    result.lineStarts.push_back(total);
    result.maxFields = std::max(first.maxFields, second.maxFields);
    if (utf8) {
        result.widest = std::move(first.widestChars);
        mergeWidest(result.widest, second.widestChars);
    } else {
        result.widest = std::move(first.widestBytes);
        mergeWidest(result.widest, second.widestBytes);
    }
    text = std::move(result);
    return true;
}
