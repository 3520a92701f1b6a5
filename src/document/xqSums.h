// The sum of a block over the table, read where it can be from the file's
// bytes as they lie, on two threads.
#pragma once

#include "document/xqEditText.h"

// readSumNumber for bytes, with the usual numbers read in place: an optional
// minus, up to 19 digits, at most one "." and one "," and at most 22
// digits after the ",". Those give the very value readSumNumber gives (an
// integer that a double holds exactly, divided once by a power of ten that
// it holds exactly, rounds as the decimal does); every other text goes to
// readSumNumber itself.
bool readSumNumberQuick(const char* start, const char* end, double& value);

// The total of the block's numbers, the same as sumBlock gives:
// each thread reads the numbers of every other stretch of `stretch` rows
// (0: rows of about 260,000 cells), and they are added in block order. This
// thread adds its own as it reads them; the other's wait in a list.
double sumTableBlock(const xqTableModel& table, const xqBlock& block, int stretch = 0,
                     const xqRowProgress& progress = nullptr);
