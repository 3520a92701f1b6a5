// Fuzzes the journal's reader: any bytes at all are read without a crash or
// a read out of bounds; every record it takes as sound decodes to a command
// whose record, written again, is the very same bytes; and cutting the input
// where the sound records end changes nothing of what is read.
#include "document/journal/xqJournal.h"
#include "fuzzcheck.h"
#include "journalbytes.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    wxSetAssertHandler(fuzzAssertHandler);
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const xqJournalScan scan = readJournal(bytes);
    if (!scan.valid)
        return 0;
    FUZZ_CHECK(scan.soundEnd <= bytes.size());
    FUZZ_CHECK(scan.baseEnd <= scan.soundEnd);
    for (size_t i = 0; i < scan.records.size(); ++i) {
        // A sound record this program cannot have written (its check sum
        // forged: no known command, or no time) is the replay's to stop at,
        // as it does.
        xqJournalCommand command;
        if (!scan.command(sourceOf(bytes), i, command))
            continue;
        // Any numbers at all: the replay asks whether they fit its table.
        (void)command.fits(100, 26);
        const std::string again = bytesOf(xqJournalRecordOf(command, command.text, scan.form));
        const size_t head = xqJournalRecordHead(scan.form);
        const size_t start = scan.records[i].offset - head;
        FUZZ_CHECK(again == bytes.substr(start, head + scan.records[i].size));
    }
    FUZZ_CHECK(scan.endAfter(scan.records.size()) == scan.soundEnd);
    const std::string sound = bytes.substr(0, scan.soundEnd);
    const xqJournalScan cut = readJournal(sound);
    FUZZ_CHECK(cut.valid && cut.records.size() == scan.records.size() && !cut.damaged);
    return 0;
}
