// A journal file as the system keeps it: readable by its user alone, held by
// one process at a time (a second window on the same document gets its own),
// appended to, and put on the disk on request or when a signal ends the
// program. xqJournalFile_posix.cpp and xqJournalFile_win.cpp provide it.
#pragma once

#include <wx/string.h>

#include <cstddef>
#include <cstdint>
#include <string>

class xqJournalFile
{
public:
    xqJournalFile() = default;
    ~xqJournalFile();
    xqJournalFile(xqJournalFile&& other) noexcept;
    xqJournalFile& operator=(xqJournalFile&& other) noexcept;
    xqJournalFile(const xqJournalFile&) = delete;
    xqJournalFile& operator=(const xqJournalFile&) = delete;

    // Makes a new file, which must not exist yet, and holds it.
    bool create(const wxString& path);
    // Opens an existing file and holds it; false also when another process
    // holds it.
    bool open(const wxString& path);
    // The file's size now; false when it cannot be had.
    bool size(uint64_t& out) const;
    // Reads `size` bytes at `offset`; false unless all of them were there.
    bool readAt(uint64_t offset, char* to, size_t size) const;
    // Cuts the file at `size` and goes on writing there.
    bool truncate(uint64_t size);
    bool append(const char* data, size_t size);
    bool sync();
    void close();
    bool isOpen() const;

private:
    void track();
#ifdef _WIN32
    void* handle = nullptr;
#else
    int fd = -1;
#endif
};

// Makes a journal read-only, or writable again; whether it is read-only.
// A journal that cannot be moved aside is set aside where it lies so: no
// window writes on it or offers it.
bool xqJournalSetReadOnly(const wxString& path, bool readOnly);
bool xqJournalIsReadOnly(const wxString& path);
// Makes the folder, and those above it, readable by the user alone.
bool xqJournalMakeFolder(const wxString& path);
// Whether journals may be kept in and read from the folder: it is the
// user's own, no link, and nobody else may write into it (where another
// user could, a journal planted there would be replayed onto the user's
// files). Empty when it may; else what is wrong with it, for the user.
wxString xqJournalFolderProblem(const wxString& path);
// The user's state folder: $XDG_STATE_HOME or ~/.local/state, or on Windows
// %LOCALAPPDATA%.
wxString xqJournalStateHome();
// From now on SIGTERM, SIGHUP and SIGINT put the journal that is open on the
// disk before the program ends as they would have ended it.
void xqJournalSyncOnSignals();
// A record is being written on a thread of its own (true until it is whole):
// those signals then wait for it, a few seconds at most, rather than leave
// it torn. Set before the thread starts, so that none comes in between.
void xqJournalRecordUnderWay(bool underWay);
// Holds those signals back from the calling thread (or lets them through
// again): a thread started meanwhile takes none of them, so that they reach
// a thread whose handler can wait for it.
void xqJournalHoldEndingSignals(bool hold);
