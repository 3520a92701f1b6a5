// The sum of a block over the table, read where it can be from the file's
// bytes as they lie, on two threads.
#pragma once

#include "document/table/xqBlock.h"
#include "document/sums/xqSumNumber.h"

class xqTableModel;

// readSumNumber for bytes, with the usual numbers read in place: an optional
// minus, up to 19 digits, at most one "." and one ",". Those give the very
// number readSumNumber gives; every other text goes to readSumNumber
// itself.
bool readSumNumberQuick(const char* start, const char* end, xqSumNumber& value);

// The exact total of the numbers in the block's cells as the table shows
// them, every other cell left out: each thread reads the numbers of every
// other stretch of `stretch` rows (0: rows of about 260,000 cells) into a
// total of its own, and the two are added at the end.
xqSumTotal sumTableBlock(const xqTableModel& table, const xqBlock& block, int stretch = 0,
                         const xqRowProgress& progress = nullptr);
