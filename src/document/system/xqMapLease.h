// A mapped file stays what it was when it was opened.
//
// The table reads its cells straight from the file's mapped pages. Another
// program that rewrites the file in place (a shell redirect, an export, an
// editor that saves by truncating) would otherwise change those pages under
// the open table: cells would show the new bytes cut at the old line starts,
// a save would write that mix, and a read past a shortened end would kill
// the process with all its unsaved edits. So the file is mapped under a read
// lease: before the system lets anyone open it for writing or truncate it,
// it tells us, and the mapped pages are replaced by a private copy of
// themselves at the same address; then the writer goes on. Where there is no
// memory for the copy, it goes to a deleted temporary file (in $TMPDIR, else
// beside the file) mapped in the pages' place; where that fails too, the
// lease is kept, the user is told, and the copy is tried again while the
// system lets the lease stand. Linux only: elsewhere the caller reads a copy
// of the file.
#pragma once

#include "document/system/xqPlatform.h"

#include <atomic>

// Maps the regular file open as `fd`, named `path` in `folder`, read-only
// under a lease. False when the system gives no lease (the file is not the
// user's own, someone has it open for writing, the file system has no
// leases) or the file is empty: the caller then reads a copy of the file
// instead. `fd` stays the caller's. While the lease stands, `out` reads
// through the file as well (xqFileBytes::readFromFile).
bool xqMapUnderLease(int fd, const char* path, const char* folder, xqFileBytes& out);

// For the tests: the ways of keeping the copy that the lease's handler may
// not take, as if memory or the temporary folder had run out; and a call
// between taking the lease and mapping the file.
struct xqLeaseHooks
{
    std::atomic<bool> noMemory{false};
    std::atomic<bool> noTempFolder{false};
    std::atomic<bool> noFileFolder{false};
    std::atomic<void (*)()> beforeMap{nullptr};
    // A call between the look at the lease and a read through the file.
    std::atomic<void (*)()> beforeRead{nullptr};

    void clear()
    {
        noMemory = noTempFolder = noFileFolder = false;
        beforeMap = beforeRead = nullptr;
    }
};
extern xqLeaseHooks xqLeaseSeams;
