// The reader's pass over a file's bytes.
#include "document/format/xqCsvScan.h"

#include "document/format/xqByteClass.h"
#include "document/format/xqCsvFormat.h"
#include "document/format/xqTextCodec.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <system_error>
#include <thread>

size_t xqLoadedText::firstReaching(uint64_t offset) const
{
    size_t low = 0;
    size_t high = lineCount();
    while (low < high) {
        const size_t middle = low + (high - low) / 2;
        if (startOf(middle + 1) > offset)
            high = middle;
        else
            low = middle + 1;
    }
    return low;
}

size_t xqLoadedText::firstMovedEnd(size_t count) const
{
    count = std::min(count, lineCount());
    for (size_t next = 1; next < count; ++next) {
        const char end = bytes.data[startOf(next) - 1];
        if (end != '\n' && end != '\r')
            return next - 1;
    }
    return count;
}

void xqLoadedText::keepLines(size_t count)
{
    if (count >= lineCount())
        return;
    bytes.size = static_cast<size_t>(startOf(count));
    if (count <= lineStarts.size()) {
        lineStarts.resize(count);
        moreStarts.clear();
    } else {
        moreStarts.resize(count - lineStarts.size());
    }
    const auto from = [count](std::vector<uint64_t>& records) {
        return std::lower_bound(records.begin(), records.end(), static_cast<uint64_t>(count));
    };
    multiLine.erase(from(multiLine), multiLine.end());
    otherEnds.erase(from(otherEnds), otherEnds.end());
}

size_t xqLoadedText::nextMultiLine(size_t index) const
{
    const auto found = std::lower_bound(multiLine.begin(), multiLine.end(), index);
    return found == multiLine.end() ? lineCount() : static_cast<size_t>(*found);
}

size_t xqLoadedText::nextOtherEnd(size_t index) const
{
    if (manyOtherEnds)
        return index;
    const auto found = std::lower_bound(otherEnds.begin(), otherEnds.end(), index);
    return found == otherEnds.end() ? lineCount() : static_cast<size_t>(*found);
}

void xqLoadedText::line(size_t index, const char*& start, const char*& end) const
{
    const char* const base = bytes.data;
    start = base + startOf(index);
    // A record holds CR or LF only inside quoted fields, which end with
    // their closing quote: what it has of them at its end is its line end,
    // CR LF, LF or CR.
    end = base + startOf(index + 1);
    if (end > start && end[-1] == '\n')
        --end;
    if (end > start && end[-1] == '\r')
        --end;
}

size_t xqScanSplitFrom = 4u << 20;
size_t xqScanPiece = size_t(32) << 20;

namespace
{
// What one stretch of whole lines gives.
// Two threads fill one each, line by line: kept on cache lines of their own
// (two, for the processor that fetches lines in pairs), so that neither
// thread's writes stall the other.
struct alignas(128) Stretch
{
    std::vector<uint64_t> starts;
    std::vector<xqWidthCandidate> widest;     // lines in the stretch
    std::vector<xqWidthCandidate> runnersUp;  // as xqLoadedText's
    // For each column, the count up to which no field of it can be a
    // candidate any more: that of its last candidate, and beyond it those
    // kept as often as a count may be, one after the other.
    std::vector<uint32_t> settled;
    // Beyond it, bit c for each such count c below 64.
    std::vector<uint64_t> settledAbove;
    // The same, in brief, so that a table of many columns is looked
    // through in four bytes of each rather than in twelve: no field of up
    // to the low byte's count is a candidate, nor one of the next byte's
    // count plus i for each bit i set of the high sixteen. A field that
    // passes these is held against the others.
    std::vector<uint32_t> settledBrief;
    std::vector<uint64_t> multiLine;   // records with quoted line breaks, in the stretch
    std::vector<uint64_t> otherEnds;   // records whose line end is not CR LF, in the stretch
    bool manyOtherEnds = false;        // too many of them to list
    size_t maxFields = 0;
    // Set while the text is checked to be UTF-8 and a field's characters
    // are counted as such. Where the check fails, the stretch goes on from
    // the start of that line counting bytes, and this is cleared: each byte
    // that is not UTF-8 is a character, and the few valid UTF-8 characters
    // after it count as wide as their bytes (a column a little wider than
    // needed, never narrower).
    bool utf8 = true;
};

// Lines between two progress reports.
const size_t linesPerReport = 1 << 16;
// The most records with another line end than CR LF that a stretch lists:
// a file with LF line ends has one in every record.
const size_t mostOtherEnds = 4096;

// The scan of a text's records, 64 bytes at a time: separators, line ends
// and the continuation bytes of UTF-8 characters are found by the byte
// classification (xqByteClass.h), and a field's characters are its bytes less its
// continuation bytes. A field that starts with a double quote is looked at
// the plain way, since whether it is a quoted field depends on its closing
// quote, which may lie lines further on; a quoted field is measured whole
// and the blocks go on after it, any other such field is read by the blocks.
// The scan goes on where it stopped each time it is run.
class BlockScan
{
public:
    BlockScan(const char* base, const char* from, const char* to, char sep, Stretch& out,
              const xqScanProgress* progress, uint64_t total)
        : base(base), to(to), kinds(sep), out(out), progress(progress), total(total), utf8(out.utf8), from(from),
          lineStart(from), fieldStart(from), checked(from)
    {
        growWidths(64);
    }

    // Room for the starts of the records in [from, until): about one in 64
    // bytes, as in most tables, saves the growth steps.
    void expect(const char* from, const char* until)
    {
        out.starts.reserve(out.starts.size() + static_cast<size_t>(until - from) / 64 + 16);
        xqPreferLargePages(out.starts.data(), out.starts.capacity() * sizeof(uint64_t));
    }

    // Scans the records that start before `limit` (a record may reach past
    // it, up to the text's end); returns where the next one starts, `to`
    // after the last. While characters are counted as UTF-8, the first
    // record whose bytes are not UTF-8 is scanned again from its start,
    // counting bytes.
    const char* run(const char* limit)
    {
        stopAt = limit;
        while (lineStart < stopAt && lineStart < to) {
            stopped = false;
            if (!scanOn())
                restartCountingBytes();
        }
        return lineStart;
    }

private:
    // Scans from lineStart until a record starts at stopAt or later, or
    // the text ends. False when the UTF-8 check failed in the record at
    // lineStart.
    bool scanOn()
    {
#if defined(xqHasWideForm)
        if (xqBytesForm == xqByteForm::wide)
            return scanOnWide();
#endif
        return scanBlocks<false>();
    }

#if defined(xqHasWideForm)
    xqWide xqNoInline bool scanOnWide() { return scanBlocks<true>(); }
#endif

    // What the loop over the blocks keeps in registers rather than in the
    // members it stands for (which a store to the record index might
    // change, to the compiler's mind): written back before each call that
    // reads them, and when the loop ends.
    struct Cursor
    {
        size_t col;
        const char* fieldStart;
        const uint32_t* brief;
        size_t widthCount;
    };

    // scanOn, built for the form of the byte classification.
    template <bool wide>
    xqAlwaysInline bool scanBlocks()
    {
        newLine(lineStart);
        const char* p = startLine(lineStart);
        Cursor c{col, fieldStart, settledBrief, widthCount};
        while (p < to && !broken && !stopped) {
            const char* const bytes = xqBlockAt(p, to, tail);
            const xqByteMasks block = xqMasks<wide>(bytes, kinds);
            if (utf8 && block.high && !checkUtf8<wide>(p, bytes))
                break;
            p = takePositions<wide>(block, p, c);
        }
        col = c.col;
        fieldStart = c.fieldStart;
        if (broken)
            return false;
        if (!stopped) {
            if (lineStart < to) {
                endLine(to);
                noteOtherEnd();  // none at all
            }
            lineStart = to;
        }
        return true;
    }

    // The record at lineStart, and all after it, count bytes from now on.
    void restartCountingBytes()
    {
        out.starts.pop_back();
        const uint64_t index = out.starts.size();
        if (!out.multiLine.empty() && out.multiLine.back() == index)
            out.multiLine.pop_back();
        while (!out.otherEnds.empty() && out.otherEnds.back() >= index)
            out.otherEnds.pop_back();
        utf8 = false;
        out.utf8 = false;
        broken = false;
    }

    // The UTF-8 of the characters that start in the block at p (its bytes
    // at `bytes`), checked up to the first past it. The wide form checks
    // the block whole, and one character after the other only one that goes
    // on past the block.
    template <bool wide>
    xqAlwaysInline bool checkUtf8(const char* p, const char* bytes)
    {
#if defined(xqHasWideForm)
        if constexpr (wide) {
            if (!xqWideUtf8Fits(bytes, bytesBefore(p))) {
                broken = true;
                return false;
            }
            if (bytes != p)
                return true;  // the last block: what follows it is no lead's
            const char* lead = p + 64;
            for (int back = 1; back <= 3; ++back)
                if (static_cast<unsigned char>(p[64 - back]) >= (0xFF80u >> back & 0xFFu))
                    lead = p + 64 - back;
            if (lead == p + 64)
                return true;
            checked = validUtf8Until(lead, p + 64, to);
            broken = !checked;
            return !broken;
        }
#endif
        (void)bytes;
        checked = validUtf8Until(std::max(checked, p), std::min(p + 64, to), to);
        broken = !checked;
        return !broken;
    }

    // The 32 bytes before the block at p, for the wide check of its UTF-8:
    // the text's own where the stretch has them (all UTF-8 while that is
    // checked), else zeros in their place.
    const char* bytesBefore(const char* p)
    {
        if (p - from >= 32)
            return p - 32;
        std::memset(before, 0, sizeof before);
        std::memcpy(before + 32 - (p - from), from, static_cast<size_t>(p - from));
        return before;
    }

    // Goes through the block's separators and line ends in order. Returns
    // where the next block starts: after this one, or where a record or a
    // field starts anew.
    template <bool wide>
    xqAlwaysInline const char* takePositions(const xqByteMasks& block, const char* p, Cursor& c)
    {
        const uint64_t conts = utf8 ? block.conts : 0;
        // Bit i: a quote follows byte i.
        const uint64_t quoteAfter = (block.quotes >> 1) | (to - p > 64 && p[64] == '"' ? uint64_t(1) << 63 : 0);
        // The breaks that are more than a separator after a field: line
        // ends, and separators before a quote.
        const uint64_t more = block.lineEnds | (block.breaks & quoteAfter);
        for (uint64_t events = block.breaks; events; events &= events - 1) {
            const int bit = __builtin_ctzll(events);
            const char* const at = p + bit;
            measure<wide>(c, at, p, conts);
            if (!((more >> bit) & 1)) {
                ++c.col;
                c.fieldStart = at + 1;
                continue;
            }
            if (!((block.lineEnds >> bit) & 1)) {
                ++c.col;
                return c.fieldStart = quotedFieldIn(c, at + 1);
            }
            if (at > lineStart)
                out.maxFields = std::max(out.maxFields, c.col + 1);
            const char* const after = afterLineEnd(at, to);
            if (after != at + 2)
                noteOtherEnd();  // LF or CR alone
            if (after >= to)
                return lineStart = to;  // no record after the last line end
            if (after >= stopAt) {
                stopped = true;  // the next run starts it
                return lineStart = after;
            }
            lineStart = c.fieldStart = after;
            c.col = 0;
            out.starts.push_back(static_cast<uint64_t>(after - base));
            if (progress && ++lines % linesPerReport == 0)
                (*progress)(static_cast<uint64_t>(after - base), total);
            // The record's blocks start with it (which is faster, for
            // records of about a block, than going on in this one).
            if (*after != '"')
                return after;
            return c.fieldStart = quotedFieldIn(c, after);
        }
        return p + 64;
    }

    // quotedField() for the loop over the blocks, which may grow the
    // columns' widths.
    const char* quotedFieldIn(Cursor& c, const char* a)
    {
        col = c.col;
        const char* const end = quotedField(a);
        c.brief = settledBrief;
        c.widthCount = widthCount;
        return end;
    }

    // The field that ends at `at`, in the block at p, measured where it
    // may be a candidate: a field has no more characters than bytes, so
    // most are done with by their bytes.
    template <bool wide>
    xqAlwaysInline void measure(Cursor& c, const char* at, const char* p, uint64_t conts)
    {
        const size_t bytes = static_cast<size_t>(at - c.fieldStart);
        if (c.col >= c.widthCount) {
            if (bytes == 0)
                return;
            growWidths(std::max(c.col + 1, 2 * c.widthCount));
            c.brief = settledBrief;
            c.widthCount = widthCount;
        }
        const uint32_t brief = c.brief[c.col];
        if (bytes <= (brief & 0xFF))
            return;
        // The field's continuation bytes, from the block's mask where it
        // started in the block.
        size_t chars = bytes;
        if (c.fieldStart < p) {
            chars = charsOf(c.fieldStart, at);
        } else if (conts) {
            const uint64_t inField = ~((uint64_t(1) << (c.fieldStart - p)) - 1) & ((uint64_t(1) << (at - p)) - 1);
            chars -= static_cast<size_t>(xqBitsSet<wide>(conts & inField));
        }
        const size_t beyond = chars - (brief >> 8 & 0xFF);
        if (beyond >= 16 || !(brief >> (16 + beyond) & 1))
            widen(c.col, chars);
    }

    // The characters of a field's bytes [from, at): its bytes less their
    // UTF-8 continuation bytes while characters are counted as UTF-8.
    size_t charsOf(const char* from, const char* at) const
    {
        size_t chars = static_cast<size_t>(at - from);
        if (utf8)
            for (const char* q = from; q < at; ++q)
                chars -= (static_cast<unsigned char>(*q) & 0xC0) == 0x80;
        return chars;
    }

    void newLine(const char* at)
    {
        lineStart = fieldStart = at;
        col = 0;
        out.starts.push_back(static_cast<uint64_t>(at - base));
        if (progress && ++lines % linesPerReport == 0)
            (*progress)(static_cast<uint64_t>(at - base), total);
    }

    // Where the blocks go on for a record that starts at `at`: after its
    // first field if that is quoted.
    const char* startLine(const char* at)
    {
        if (*at == '"')
            return fieldStart = quotedField(at);
        return at;
    }

    // The field at `a` starts with a double quote. A quoted field is
    // measured here, and its UTF-8 checked, since the blocks skip it:
    // returns its end, where the blocks go on, and the field counts as
    // done. Any other is left to the blocks: returns `a`.
    const char* quotedField(const char* a)
    {
        const char* const end = quotedEnd(a, to, kinds.sep);
        if (!end)
            return a;
        if (utf8) {
            checked = validUtf8Until(std::max(checked, a), end, to);
            broken = !checked;
        }
        // What it shows: the text between its quotes.
        const size_t chars = characters(a + 1, end - 1);
        if (chars == SIZE_MAX) {
            // Its widest line, which is what a view measures of it.
            widen(col, widestLine(a + 1, end - 1));
            const uint64_t record = out.starts.size() - 1;
            if (out.multiLine.empty() || out.multiLine.back() != record)
                out.multiLine.push_back(record);
        } else {
            widen(col, chars);
        }
        return end;
    }

    // The characters that the text between a quoted field's quotes,
    // [a, end), shows, a doubled quote being one; SIZE_MAX when it holds a
    // line end.
    size_t characters(const char* a, const char* end) const
    {
        const size_t size = static_cast<size_t>(end - a);
        if (std::memchr(a, '\n', size) || std::memchr(a, '\r', size))
            return SIZE_MAX;
        return shownOfLine(a, end);
    }

    // The same for a line of such a text, which holds no line end: its
    // quotes come in pairs.
    size_t shownOfLine(const char* a, const char* end) const
    {
        const size_t size = static_cast<size_t>(end - a);
        const size_t doubled =
            std::memchr(a, '"', size) ? static_cast<size_t>(std::count(a, end, '"')) / 2 : 0;
        return (utf8 ? utf8Length(a, end) : static_cast<size_t>(end - a)) - doubled;
    }

    // The characters of the longest line of [a, end), as characters() counts.
    size_t widestLine(const char* a, const char* end) const
    {
        size_t most = 0;
        for (const char* p = a;; ++p) {
            const char* stop = p;
            while (stop < end && *stop != '\r' && *stop != '\n')
                ++stop;
            most = std::max(most, shownOfLine(p, stop));
            if (stop == end)
                return most;
            p = stop;
        }
    }

    // The record that ends here has another line end than CR LF.
    void noteOtherEnd()
    {
        if (out.manyOtherEnds)
            return;
        if (out.otherEnds.size() == mostOtherEnds) {
            out.manyOtherEnds = true;
            out.otherEnds = {};
            return;
        }
        out.otherEnds.push_back(out.starts.size() - 1);
    }

    // The record's last field ends at `at`, where the text ends.
    void endLine(const char* at)
    {
        if (at > lineStart) {
            if (at > fieldStart)
                widen(col, charsOf(fieldStart, at));
            out.maxFields = std::max(out.maxFields, col + 1);
        }
    }

    // The column's candidates for its widest field so far, kept where no
    // check of the vectors' sizes is needed for every field: most fields
    // are no candidate, and cost one comparison.
    xqAlwaysInline void widen(size_t column, size_t chars)
    {
        if (column >= widthCount)
            growWidths(std::max(column + 1, 2 * widthCount));
        const uint32_t c = chars > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(chars);
        if (c <= settled[column] || (c < 64 && (settledAbove[column] >> c & 1)))
            return;
        newCandidate(column, c);
    }

    // A field that is one of the column's candidates, as far as it is
    // known from the counts settled.
    xqNoInline void newCandidate(size_t column, uint32_t chars)
    {
        if (candidates[column].chars == 0)
            candidates[column] = {chars, out.starts.size() - 1};  // the column's first
        else
            keepCandidate(column, chars);
    }

    xqNoInline void keepCandidate(size_t column, uint32_t chars)
    {
        const uint64_t line = out.starts.size() - 1;
        const size_t more = xqWidthCandidates - 1;
        if (out.runnersUp.size() < (column + 1) * more)
            out.runnersUp.resize(std::max((column + 1) * more, 2 * out.runnersUp.size()));
        const auto place = [&](size_t k) -> xqWidthCandidate& {
            return k == 0 ? candidates[column] : out.runnersUp[column * more + k - 1];
        };
        // Of fields as long, the first two are kept: a column's fields are
        // often the same few texts again. A record scanned again, counting
        // bytes, replaces its own place.
        size_t at = more;
        size_t asLong = 0;
        for (size_t k = 0; k < xqWidthCandidates; ++k) {
            if (place(k).chars > 0 && place(k).line == line) {
                at = k;
                break;
            }
            if (place(k).chars == chars && ++asLong == xqCandidatesOfACount)
                return;
        }
        for (; at > 0 && place(at - 1).chars < chars; --at)
            place(at) = place(at - 1);
        place(at) = {chars, line};
        // Most columns hold fields of a few counts again and again: once
        // each is kept twice, their fields cost one comparison.
        uint32_t done = place(more).chars;
        uint64_t above = 0;
        for (size_t k = xqWidthCandidates; k-- > xqCandidatesOfACount - 1;) {
            const uint32_t c = place(k).chars;
            if (c == 0 || place(k + 1 - xqCandidatesOfACount).chars != c)
                continue;
            if (c == done + 1)
                done = c;
            else if (c < 64)
                above |= uint64_t(1) << c;
        }
        settled[column] = done;
        settledAbove[column] = above;
        // Sixteen of the counts beyond, from the least of them.
        const unsigned least = above ? static_cast<unsigned>(__builtin_ctzll(above)) : 0;
        settledBrief[column] =
            std::min<uint32_t>(done, 0xFF) | least << 8 | static_cast<uint32_t>(above >> least & 0xFFFF) << 16;
    }

    void growWidths(size_t columns)
    {
        columns = std::max(columns, out.settled.size());
        out.widest.resize(columns);
        out.settled.resize(columns, 0);
        out.settledAbove.resize(columns, 0);
        out.settledBrief.resize(columns, 0);
        candidates = out.widest.data();
        settled = out.settled.data();
        settledAbove = out.settledAbove.data();
        settledBrief = out.settledBrief.data();
        widthCount = columns;
    }

    const char* const base;
    const char* const to;
    const xqByteKinds kinds;
    Stretch& out;
    const xqScanProgress* const progress;
    const uint64_t total;
    bool utf8;  // characters are counted as UTF-8

    xqWidthCandidate* candidates = nullptr;
    uint32_t* settled = nullptr;
    uint64_t* settledAbove = nullptr;
    uint32_t* settledBrief = nullptr;
    size_t widthCount = 0;
    const char* const from;        // where the stretch starts
    const char* stopAt = nullptr;  // no record is started here or later
    bool stopped = false;          // a record starts at stopAt or later
    const char* lineStart;
    const char* fieldStart;
    size_t col = 0;
    const char* checked;        // the UTF-8 before this is checked
    bool broken = false;        // the check failed in the current record
    size_t lines = 0;
    char tail[64];              // the last block, where it is short
    char before[32];            // the bytes before the stretch's first blocks
};

// How far past the middle a line end is looked for: a text without one
// there (a line of that much, or a file of many gigabytes of zeros) is
// scanned by one thread, rather than read that far before the scan starts.
const size_t middleReach = size_t(32) << 20;

// Where the second of two stretches is guessed to start: right after the
// first LF past the middle. None for a short text.
const char* middleLine(const char* begin, const char* end)
{
    const size_t size = static_cast<size_t>(end - begin);
    if (size < xqScanSplitFrom || size < 2)
        return end;
    const char* mid = begin + size / 2;
    const size_t reach = std::min(static_cast<size_t>(end - mid), middleReach);
    const char* lf = static_cast<const char*>(std::memchr(mid, '\n', reach));
    return lf ? lf + 1 : end;
}

// Records a scan from a guessed start goes through before it measures
// anything: the first half's scan must meet one of their starts. They are
// gone through one thread alone, so no more of them than fit in a few
// hundred kilobytes: a file of a thousand lines of a megabyte each would
// else be read a quarter through before the second thread starts.
const size_t guessedRecords = 256;
const size_t guessedBytes = 256 << 10;

// Runs `scan`, which stands at `at`, over the records that start before
// `until`, in pieces, the pages of each read in first where `pagesIn` is
// given. After each piece, `goOn(at)` says whether to go on. Returns where
// the next record starts.
template <class GoOn>
const char* runInPieces(BlockScan& scan, const char* at, const char* until, void (*pagesIn)(const char*, size_t),
                        GoOn&& goOn)
{
    while (at < until) {
        const char* const next = static_cast<size_t>(until - at) > xqScanPiece ? at + xqScanPiece : until;
        if (pagesIn)
            pagesIn(at, static_cast<size_t>(next - at));
        at = scan.run(next);
        if (!goOn(at))
            break;
    }
    return at;
}

// Whether the text from `at` on holds more than `limit` records besides the
// `before` found up to there, from a look at its line feeds alone, which is
// many times faster than the scan. `at` is a record's start, outside any
// quoted field: up to the first double quote after it, each line feed ends
// a record, so there are at least as many records as such line feeds. Only
// where the first lines, as long all through, would come to half the limit
// or more; the look ends at the first quote, or where the limit is passed
// before the text's end (true).
bool surelyPast(const char* at, const char* begin, const char* end, size_t before, size_t limit,
                void (*pagesIn)(const char*, size_t), const xqScanProgress& progress)
{
    if (limit == SIZE_MAX || before > limit)
        return false;
    const size_t left = static_cast<size_t>(end - at);
    if (left == 0)
        return false;
    const size_t sample = std::min<size_t>(left, 1 << 20);
    if (pagesIn)
        pagesIn(at, sample);
    const size_t sampled = xqLineFeedsUnquoted(at, at + sample);
    if (sampled == SIZE_MAX || sampled == 0 || left / sample * sampled < (limit - before) / 2)
        return false;
    size_t lineFeeds = 0;
    while (at < end) {
        const char* const next = static_cast<size_t>(end - at) > xqScanPiece ? at + xqScanPiece : end;
        if (pagesIn)
            pagesIn(at, static_cast<size_t>(next - at));
        const size_t more = xqLineFeedsUnquoted(at, next);
        if (more == SIZE_MAX)
            return false;
        lineFeeds += more;
        if (lineFeeds > limit - before && next < end)
            return true;
        at = next;
        if (progress)
            progress(static_cast<uint64_t>(at - begin), static_cast<uint64_t>(end - begin));
    }
    return false;
}

// What the second half has done so far, for the first half's thread.
struct SecondHalf
{
    std::atomic<size_t> records{0};
    std::atomic<size_t> fields{0};
    std::atomic<const char*> at{nullptr};
    std::atomic<bool> done{false};
    std::atomic<bool> stop{false};
};

// Records are read one after the other, and where one ends depends on all
// before it: a quoted field may hold line breaks. A large text is still
// scanned in two halves at once, the first on this thread, which also
// reports. The second half's start is a guess: a line start past the middle.
// From there, record starts are guessed for a few records, and the second
// thread measures from the last of them. This thread scans up to the guess
// and on, record by record, until it starts a record where a guessed one
// starts: from there both find the same records, so it goes on to where
// the second thread began, and the halves join. A scan that meets none of
// the guessed starts (the guess fell inside a quoted field that holds many
// lines) goes on through the whole text, and the second half is dropped.
// The halves start as `first` and `second` say (UTF-8 or not). Whatever
// either half throws (no memory) is thrown here, after both are done.
// Both stop once what they found together passes the limits before the
// text's end, counting the second half's only once the halves joined, when
// it is sure: then true. (A text that ends first is measured whole.)
bool scanHalves(const char* begin, const char* end, void (*pagesIn)(const char*, size_t), char sep, Stretch& first,
                Stretch& second, const xqScanProgress& progress, const xqScanLimits& limits)
{
    const uint64_t total = static_cast<uint64_t>(end - begin);
    const char* const mid = middleLine(begin, end);
    std::vector<const char*> guessed;
    const char* from = mid;
    for (; from < end && guessed.size() < guessedRecords &&
           (guessed.empty() || static_cast<size_t>(from - mid) < guessedBytes);
         from = nextRecord(from, end, sep))
        guessed.push_back(from);
    const xqScanProgress halfway = [&](uint64_t done, uint64_t) {
        if (progress)
            progress(from < end ? std::min(done * 2, total) : done, total);
    };
    const Stretch fresh = second;
    std::exception_ptr helperFailed;
    std::thread helper;
    SecondHalf half;
    half.at = from;
    const auto scanSecond = [&] {
        BlockScan scan(begin, from, end, sep, second, nullptr, total);
        scan.expect(from, end);
        runInPieces(scan, from, end, pagesIn, [&](const char* at) {
            half.records = second.starts.size();
            half.fields = second.maxFields;
            half.at = at;
            return !half.stop;
        });
    };
    if (from < end) {
        try {
            helper = std::thread([&] {
                try {
                    scanSecond();
                } catch (...) {
                    helperFailed = std::current_exception();
                }
                half.done = true;
            });
        } catch (const std::system_error&) {
            // No thread to be had: this one scans both halves.
            scanSecond();
            half.done = true;
        }
    } else {
        half.done = true;
    }
    const auto past = [&](size_t records, size_t fields) {
        return first.starts.size() + records > limits.records || std::max(first.maxFields, fields) > limits.fields;
    };
    bool stopped = false;
    {
        // Joined on every way out, an exception of this half's included;
        // told to stop first.
        struct Join
        {
            std::thread& thread;
            SecondHalf& half;
            ~Join()
            {
                half.stop = true;
                if (thread.joinable())
                    thread.join();
            }
        } join{helper, half};
        BlockScan scan(begin, begin, end, sep, first, &halfway, total);
        scan.expect(begin, from);
        // After the first piece, a file of many short lines is looked
        // through for whether it is surely past the limit of records.
        bool looked = false;
        bool surely = false;
        const auto goOn = [&](const char* at) {
            if (!looked && !past(0, 0)) {
                looked = true;
                surely = surelyPast(at, begin, end, first.starts.size(), limits.records, pagesIn, progress);
            }
            return !surely && !past(0, 0);
        };
        const char* at = runInPieces(scan, begin, mid, pagesIn, goOn);
        if (surely || (past(0, 0) && at < end))
            return true;
        while (at < from && !std::binary_search(guessed.begin(), guessed.end(), at))
            at = scan.run(at + 1);
        if (at < from)
            at = scan.run(from);
        if (at != from) {
            scan.expect(at, end);
            stopped = runInPieces(scan, at, end, pagesIn, goOn) < end;
            half.stop = true;
            if (helper.joinable())
                helper.join();
            second = fresh;
            helperFailed = nullptr;
            return stopped;
        }
        // Joined: what the second half finds from here on is sure.
        while (!half.done) {
            if (past(half.records, half.fields)) {
                stopped = true;
                break;
            }
            if (progress)
                progress(static_cast<uint64_t>(from - begin) + static_cast<uint64_t>(half.at.load() - from), total);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    if (helperFailed)
        std::rethrow_exception(helperFailed);
    return stopped;
}

// Each column's candidates of the two halves; the second half's lines come
// after the first's, and of equals the first half's go first.
void mergeWidest(Stretch& into, const Stretch& from)
{
    const size_t columns = std::max(into.widest.size(), from.widest.size());
    const size_t more = xqWidthCandidates - 1;
    into.widest.resize(columns);
    const uint64_t linesBefore = into.starts.size();
    for (size_t c = 0; c < from.widest.size(); ++c) {
        // Both lists, most characters first and of equals the first half's
        // first; then no more than xqCandidatesOfACount of a count.
        xqWidthCandidate both[2 * xqWidthCandidates];
        size_t n = 0;
        for (size_t i = 0, j = 0;;) {
            const xqWidthCandidate ours =
                i < xqWidthCandidates ? xqCandidateOf(into.widest, into.runnersUp, c, i) : xqWidthCandidate();
            const xqWidthCandidate theirs =
                j < xqWidthCandidates ? xqCandidateOf(from.widest, from.runnersUp, c, j) : xqWidthCandidate();
            if (ours.chars == 0 && theirs.chars == 0)
                break;
            if (theirs.chars > ours.chars) {
                both[n++] = {theirs.chars, linesBefore + theirs.line};
                ++j;
            } else {
                both[n++] = ours;
                ++i;
            }
        }
        xqWidthCandidate merged[xqWidthCandidates];
        for (size_t k = 0, i = 0; i < n && k < xqWidthCandidates; ++i)
            if (k < xqCandidatesOfACount || merged[k - xqCandidatesOfACount].chars != both[i].chars)
                merged[k++] = both[i];
        into.widest[c] = merged[0];
        if (merged[1].chars > 0 && into.runnersUp.size() < (c + 1) * more)
            into.runnersUp.resize((c + 1) * more);
        for (size_t k = 1; k < xqWidthCandidates && merged[k].chars > 0; ++k)
            into.runnersUp[c * more + k - 1] = merged[k];
    }
}

// The text of the raw bytes, without a byte-order mark. UTF-16 and UTF-32
// become UTF-8 in a block of their own.
xqFileBytes decode(const xqFileBytes& raw, xqByteOrderMark& mark)
{
    xqFileBytes text = raw;
    size_t markLength = 0;
    mark = byteOrderMark(raw.data, raw.size, markLength);
    text.data += markLength;
    text.size -= markLength;
    if (mark == xqByteOrderMark::None || mark == xqByteOrderMark::Utf8)
        return text;
    auto utf8 = std::make_shared<std::string>();
    appendUnicodeAsUtf8(*utf8, text.data, text.size, mark);
    text.data = utf8->data();
    text.size = utf8->size();
    text.keep = utf8;
    text.fileReader = nullptr;  // these are no longer the file's bytes
    text.readPagesIn = nullptr;
    text.lostFrom = nullptr;
    text.rewritten = nullptr;
    return text;
}

// The encoding the form keeps, from the mark and the bytes.
void noteEncoding(xqByteOrderMark mark, const xqLoadedText& text, xqFileForm& form)
{
    switch (mark) {
    case xqByteOrderMark::Utf8: form.mark = true; break;
    case xqByteOrderMark::Utf16LE: form.encoding = xqEncoding::utf16le; break;
    case xqByteOrderMark::Utf16BE: form.encoding = xqEncoding::utf16be; break;
    case xqByteOrderMark::Utf32LE: form.encoding = xqEncoding::utf32le; break;
    case xqByteOrderMark::Utf32BE: form.encoding = xqEncoding::utf32be; break;
    case xqByteOrderMark::None:
        // Bytes that are not UTF-8 and hold no UTF-8 sequence of more than
        // one byte were written in Windows-1252; a few stray bytes in UTF-8
        // leave it UTF-8.
        if (text.mixed && !holdsUtf8Sequence(text.bytes.data, text.bytes.data + text.bytes.size))
            form.encoding = xqEncoding::cp1252;
        break;
    }
    if (form.encoding != xqEncoding::utf8)
        form.mark = form.encoding != xqEncoding::cp1252;
    form.read = form.encoding;
}

// The line end most records have: counted over the records whose end is
// not CR LF where those were listed, else over every record.
std::string mostLineEnd(const xqLoadedText& text)
{
    const size_t lines = text.lineCount();
    size_t crlf = 0, lf = 0, cr = 0;
    const auto count = [&](size_t record) {
        const char* start = nullptr;
        const char* next = nullptr;
        text.withEnd(record, start, next);
        if (next - start >= 2 && next[-2] == '\r' && next[-1] == '\n')
            ++crlf;
        else if (next > start && next[-1] == '\n')
            ++lf;
        else if (next > start && next[-1] == '\r')
            ++cr;
    };
    if (!text.manyOtherEnds) {
        for (const uint64_t record : text.otherEnds)
            count(static_cast<size_t>(record));
        crlf = lines - text.otherEnds.size();
    } else {
        for (size_t record = 0; record < lines; ++record)
            count(record);
    }
    if (lf > crlf && lf >= cr)
        return "\n";
    if (cr > crlf && cr > lf)
        return "\r";
    return "\r\n";
}

// Whether the records quote every field, as Python's csv writes with
// QUOTE_ALL: judged by the first records, an empty line left aside.
bool quotesEveryField(const xqLoadedText& text, char sep)
{
    const size_t sample = std::min<size_t>(text.lineCount(), 64);
    bool any = false;
    for (size_t record = 0; record < sample; ++record) {
        const char* start = nullptr;
        const char* end = nullptr;
        text.line(record, start, end);
        // Field by field as cutLine cuts them, up to the first unquoted one:
        // a line of a million fields is not cut whole for this.
        for (const char* p = start; p < end;) {
            bool quoted = false;
            const char* const stop = fieldEnd(p, end, sep, quoted);
            if (!quoted)
                return false;
            any = true;
            if (stop >= end)
                break;
            p = stop + 1;
            if (p == end)
                return false;  // a separator at the end: one more field, empty
        }
    }
    return any;
}
}  // namespace

void scanText(const xqFileBytes& raw, char sep, xqLoadedText& text, const xqScanProgress& progress,
              const xqScanLimits& limits)
{
    xqLoadedText result;
    xqByteOrderMark mark = xqByteOrderMark::None;
    result.bytes = decode(raw, mark);
    // A first line that names the separator is no record: it sets the
    // separator, and a save writes it back as it stood.
    size_t sepLength = 0;
    if (const char named = separatorLine(result.bytes.data, result.bytes.data + result.bytes.size, sepLength)) {
        result.form.sepLine.assign(result.bytes.data, sepLength);
        result.form.sepLineSeparator = named;
        result.bytes.data += sepLength;
        result.bytes.size -= sepLength;
        sep = named;
    }
    const char* const begin = result.bytes.data;
    const char* const end = begin + result.bytes.size;

    Stretch first;
    Stretch second;
    if (scanHalves(begin, end, result.bytes.readPagesIn, sep, first, second, progress, limits)) {
        // Past the limits: only that is told, and the rest is dropped.
        xqLoadedText past;
        past.pastLimits = true;
        past.maxFields = std::max(first.maxFields, second.maxFields);
        text = std::move(past);
        return;
    }
    result.mixed = !first.utf8 || !second.utf8;
    mergeWidest(first, second);
    result.lineStarts = std::move(first.starts);
    result.moreStarts = std::move(second.starts);
    result.maxFields = std::max(first.maxFields, second.maxFields);
    result.widest = std::move(first.widest);
    result.runnersUp = std::move(first.runnersUp);
    result.multiLine = std::move(first.multiLine);
    for (const uint64_t record : second.multiLine)
        result.multiLine.push_back(result.lineStarts.size() + record);
    result.manyOtherEnds = first.manyOtherEnds || second.manyOtherEnds;
    if (!result.manyOtherEnds) {
        result.otherEnds = std::move(first.otherEnds);
        for (const uint64_t record : second.otherEnds)
            result.otherEnds.push_back(result.lineStarts.size() + record);
    }
    noteEncoding(mark, result, result.form);
    result.form.lineEnd = mostLineEnd(result);
    result.form.quoteAll = quotesEveryField(result, sep);
    text = std::move(result);
}
