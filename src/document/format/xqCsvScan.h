// The reader's one pass over a file: where each record starts (a record is
// a line, or more where quoted fields hold line breaks), how many fields the
// widest record has, how wide each column's widest field is and in which
// record it stands, and whether the bytes are all valid UTF-8.
#pragma once

#include "document/format/xqFileForm.h"
#include "document/system/xqPlatform.h"

#include <cstdint>
#include <functional>
#include <vector>

// A field that may be its column's widest on screen: its characters, and
// the record it stands in.
struct xqWidthCandidate
{
    uint32_t chars = 0;
    uint64_t line = 0;
};
// How many of each column's fields are candidates: those of the most
// characters, at most two of each count (the first two). Letters differ in
// width, so a text of a few characters fewer may still be wider on screen
// (MMMM beside iiiiii), and of two as long either (WWW beside a;b); a
// column holds the same few texts again and again, so more of one count
// would most often be the same text again.
constexpr size_t xqWidthCandidates = 8;
constexpr size_t xqCandidatesOfACount = 2;

// A column's candidate of a place (0: the most characters), kept as
// xqLoadedText keeps them.
inline xqWidthCandidate xqCandidateOf(const std::vector<xqWidthCandidate>& widest,
                                      const std::vector<xqWidthCandidate>& runnersUp, size_t column, size_t place)
{
    if (place == 0)
        return column < widest.size() ? widest[column] : xqWidthCandidate();
    const size_t at = column * (xqWidthCandidates - 1) + place - 1;
    return at < runnersUp.size() ? runnersUp[at] : xqWidthCandidate();
}

// A file's text as the table keeps it: its bytes without a byte-order mark
// (UTF-16 and UTF-32 turned into UTF-8).
struct xqLoadedText
{
    xqFileBytes bytes;
    // The scan stopped at more records, or more fields in one, than it was
    // allowed: nothing else of the text is kept but the most fields found.
    bool pastLimits = false;
    // Not all of the bytes are valid UTF-8: they are read leniently, each
    // valid UTF-8 character as such and each other byte as one character
    // of the single-byte fallback (xqTextCodec.h).
    bool mixed = false;
    // Where each record starts: the records of the text's first part, then
    // those of its second part, as two threads found them (putting them
    // together would copy them all once more).
    std::vector<uint64_t> lineStarts;
    std::vector<uint64_t> moreStarts;
    // The records whose quoted fields hold line breaks, in order: readers
    // that go through lines of bytes take these cell by cell.
    std::vector<uint64_t> multiLine;
    // The records whose line end is not CR LF (LF, CR, or none after the
    // last), in order, while they are few; `manyOtherEnds` where they were
    // too many to list. A save writes every line end as CR LF: a record
    // that has one goes out as it stands without a look at its bytes.
    std::vector<uint64_t> otherEnds;
    bool manyOtherEnds = false;
    // The file's form: its encoding, line end, quoting, separator line.
    xqFileForm form;
    // Fields of the widest line.
    size_t maxFields = 0;
    // For each column, its fields of most characters: xqWidthCandidates of
    // them, no more than xqCandidatesOfACount of a count, most first, of
    // equals the first in the text; unused places with no characters. A field's characters are those it shows: without
    // its enclosing quotes, a doubled quote as one, and of a field of
    // several lines, its longest line's. A view measures these in its font
    // rather than every field of the column. The first of each column is
    // in `widest`, the others in `runnersUp` (xqWidthCandidates - 1 a
    // column, for as many columns as have any): a line of a million fields
    // has but one field a column.
    std::vector<xqWidthCandidate> widest;
    std::vector<xqWidthCandidate> runnersUp;
    xqWidthCandidate widestField(size_t column, size_t place) const
    {
        return xqCandidateOf(widest, runnersUp, column, place);
    }

    size_t lineCount() const { return lineStarts.size() + moreStarts.size(); }
    // The record's text, without its line end.
    void line(size_t index, const char*& start, const char*& end) const;
    // The first record whose bytes reach past `offset` into the text;
    // lineCount() when none do.
    size_t firstReaching(uint64_t offset) const;
    // The first of the first `count` records whose line end is no longer
    // where the scan found it: the bytes under it changed (another program
    // wrote the file). `count` (at most lineCount()) when none moved.
    size_t firstMovedEnd(size_t count) const;
    // Keeps the first `count` records only, the text cut where the next one
    // started.
    void keepLines(size_t count);
    // The first record from `index` on whose quoted fields hold line
    // breaks; lineCount() when there is none.
    size_t nextMultiLine(size_t index) const;
    // The first record from `index` on whose line end may not be CR LF:
    // the next one listed, `index` itself where none are listed for being
    // too many, lineCount() when there is none.
    size_t nextOtherEnd(size_t index) const;
    // The record's bytes with its line end: from its start to where the next
    // record starts (the text's end after the last).
    void withEnd(size_t index, const char*& start, const char*& next) const
    {
        start = bytes.data + startOf(index);
        next = bytes.data + startOf(index + 1);
    }

private:
    // Where the line starts; the end of the text for the line after the last.
    uint64_t startOf(size_t index) const
    {
        if (index < lineStarts.size())
            return lineStarts[index];
        index -= lineStarts.size();
        return index < moreStarts.size() ? moreStarts[index] : bytes.size;
    }
};

// Texts of this many bytes or more are scanned in two halves at once. The
// second half starts after the first line end past the middle, which may lie
// inside a quoted field: the record starts that a scan from there finds are
// a guess until the first half's scan meets one of them.
extern size_t xqScanSplitFrom;

// The pieces a scan reads the pages of, one at a time, and after each of
// which it looks whether to go on: a mapped file is not read in whole
// first, so a file past the limits is refused without being read whole,
// and progress shows from the start. Tests lower it.
extern size_t xqScanPiece;

// Called now and then with the bytes done so far.
using xqScanProgress = std::function<void(uint64_t done, uint64_t total)>;

// Turns a file's raw bytes into its text: a byte-order mark selects UTF-8,
// UTF-16 or UTF-32 and goes; bytes that do not fit that encoding, and those
// of a file without a mark that are not UTF-8, are read leniently. A first
// line "sep=X" goes too, and X is the separator then, rather than `sep`.
// Then finds its records and measures its fields, and notes the file's form. Throws std::bad_alloc when the
// memory for that is not there. A scan that finds more records or longer
// ones than `limits` allow stops there, and the text is only that
// (xqLoadedText::pastLimits).
struct xqScanLimits
{
    size_t records = SIZE_MAX;
    size_t fields = SIZE_MAX;  // of one record
};
void scanText(const xqFileBytes& raw, char sep, xqLoadedText& text, const xqScanProgress& progress,
              const xqScanLimits& limits = xqScanLimits());
