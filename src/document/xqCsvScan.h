// The reader's one pass over a file: where each record starts (a record is
// a line, or more where quoted fields hold line breaks), how many fields the
// widest record has, how wide each column's widest field is and in which
// record it stands, and whether the bytes are all valid UTF-8.
#pragma once

#include "document/xqFileForm.h"
#include "document/xqPlatform.h"

#include <cstdint>
#include <functional>
#include <vector>

// A file's text as the table keeps it: its bytes without a byte-order mark
// (UTF-16 and UTF-32 turned into UTF-8).
struct xqLoadedText
{
    xqFileBytes bytes;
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
    // For each column, the characters of its widest field, quotes included.
    std::vector<uint32_t> widest;
    // For each column, the line of its widest field (the first of equals in
    // either half of the text): a view measures that one field in its font
    // rather than every field of the column.
    std::vector<uint64_t> widestLine;

    size_t lineCount() const { return lineStarts.size() + moreStarts.size(); }
    // The record's text, without its line end.
    void line(size_t index, const char*& start, const char*& end) const;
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

// Called now and then with the bytes done so far.
using xqScanProgress = std::function<void(uint64_t done, uint64_t total)>;

// Turns a file's raw bytes into its text: a byte-order mark selects UTF-8,
// UTF-16 or UTF-32 and goes; bytes that do not fit that encoding, and those
// of a file without a mark that are not UTF-8, are read leniently. A first
// line "sep=X" goes too, and X is the separator then, rather than `sep`.
// Then finds its records and measures its fields, and notes the file's form. Throws std::bad_alloc when the
// memory for that is not there.
void scanText(const xqFileBytes& raw, char sep, xqLoadedText& text, const xqScanProgress& progress);
