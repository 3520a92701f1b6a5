// A journal held in memory, read as the program reads one from its file: a
// piece at a time. For the tests and the fuzzer, which make and change
// journals byte by byte.
#pragma once

#include "document/journal/xqJournal.h"

#include <string>

// Reads from `bytes`, which must outlive what it returns.
inline xqJournalSource sourceOf(const std::string& bytes)
{
    return xqJournalSourceOf(bytes);
}

inline xqJournalScan readJournal(const std::string& bytes)
{
    return xqJournalRead(bytes.size(), sourceOf(bytes));
}

// A record's bytes as they go into the file, one piece after the other.
inline std::string bytesOf(const xqJournalRecord& record)
{
    return record.front + std::string(record.tail ? record.tail : "", record.tailSize);
}
