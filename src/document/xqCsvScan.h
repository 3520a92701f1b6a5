// The reader's one pass over a file: where each line starts, how many fields
// the widest line has, how wide each column's widest field is, and whether
// the bytes are UTF-8. Also the decoding of files with a byte-order mark.
#pragma once

#include "document/xqPlatform.h"

#include <cstdint>
#include <functional>
#include <vector>

// A file's text as the table keeps it: its bytes without a byte-order mark,
// in UTF-8 or, for files that are not valid UTF-8, in ISO-8859-1.
struct xqLoadedText
{
    xqFileBytes bytes;
    bool latin1 = false;
    // Where each line starts: the lines of the text's first part, then
    // those of its second part, as two threads found them (putting them
    // together would copy them all once more).
    std::vector<uint64_t> lineStarts;
    std::vector<uint64_t> moreStarts;
    // Fields of the widest line.
    size_t maxFields = 0;
    // For each column, the characters of its widest field, quotes included.
    std::vector<uint32_t> widest;

    size_t lineCount() const { return lineStarts.size() + moreStarts.size(); }
    // The line's text, without its line end.
    void line(size_t index, const char*& start, const char*& end) const;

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

// Texts of this many bytes or more are scanned in two halves at once.
extern size_t xqScanSplitFrom;

// Called now and then with the bytes done so far.
using xqScanProgress = std::function<void(uint64_t done, uint64_t total)>;

// Turns a file's raw bytes into its text: a byte-order mark selects UTF-8,
// UTF-16 or UTF-32 and goes; other text is UTF-8 if it is valid, else
// ISO-8859-1. Then finds its lines and measures its fields. False when the
// bytes do not fit the encoding that their mark names.
bool scanText(const xqFileBytes& raw, char sep, xqLoadedText& text, const xqScanProgress& progress);
