// Mapping under a read lease (Linux): the lease's signal copies the mapped
// pages into private memory at the same address, then gives the lease up.
#include "document/xqMapLease.h"

#include <errno.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace
{
// What a mapping is doing; the signal handler and the thread that opens or
// releases a mapping hand each other the slot through these states.
enum State : int
{
    Free,     // unused
    Claimed,  // being filled in; the handler leaves it alone
    Pending,  // leased, not yet mapped
    Broken,   // the lease was broken before the mapping was made
    Active,   // leased and mapped
    Copying,  // the handler is copying it
    Private,  // copied: the file no longer matters
    Closing,  // being released; the handler leaves it alone
};

struct Slot
{
    std::atomic<int> state{Free};
    std::atomic<int> fd{-1};
    char* at = nullptr;
    size_t size = 0;
};

// One open document, the one being opened to replace it, and the old file
// a save copies: a few are ever mapped at once. When all are taken, the
// file is read as a copy.
Slot slots[16];

int leaseSignal()
{
    return SIGRTMIN + 4;
}

// Puts a private copy of the pages in the place of the mapped file's pages,
// in one step, so that readers on other threads see the same bytes
// throughout. Only system calls and a copy: it runs in a signal handler.
void keepPrivate(char* at, size_t size)
{
    void* copy = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (copy == MAP_FAILED)
        return;
    std::memcpy(copy, at, size);
    if (mprotect(copy, size, PROT_READ) != 0 ||
        mremap(copy, size, size, MREMAP_MAYMOVE | MREMAP_FIXED, at) == MAP_FAILED)
        munmap(copy, size);
}

void onLeaseBreak(int, siginfo_t* info, void*)
{
    const int saved = errno;
    for (Slot& slot : slots) {
        if (slot.fd.load() != info->si_fd)
            continue;
        int seen = Active;
        if (slot.state.compare_exchange_strong(seen, Copying)) {
            keepPrivate(slot.at, slot.size);
            fcntl(info->si_fd, F_SETLEASE, F_UNLCK);
            slot.state.store(Private);
        } else if (seen == Pending && slot.state.compare_exchange_strong(seen, Broken)) {
            fcntl(info->si_fd, F_SETLEASE, F_UNLCK);
        }
    }
    errno = saved;
}

bool installHandler()
{
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_sigaction = onLeaseBreak;
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&action.sa_mask);
    return sigaction(leaseSignal(), &action, nullptr) == 0;
}

Slot* claimSlot()
{
    for (Slot& slot : slots) {
        int seen = Free;
        if (slot.state.compare_exchange_strong(seen, Claimed))
            return &slot;
    }
    return nullptr;
}

// Waits for a copy under way on another thread, then takes the slot out of
// the handler's reach, gives up the lease and the mapping, and frees it.
void releaseSlot(Slot& slot)
{
    for (;;) {
        int seen = slot.state.load();
        if (seen == Copying) {
            sched_yield();
            continue;
        }
        if (slot.state.compare_exchange_weak(seen, Closing))
            break;
    }
    const int fd = slot.fd.load();
    fcntl(fd, F_SETLEASE, F_UNLCK);
    if (slot.at)
        munmap(slot.at, slot.size);
    slot.at = nullptr;
    slot.fd.store(-1);
    close(fd);
    slot.state.store(Free);
}

bool takeLease(int fd)
{
    return fcntl(fd, F_SETSIG, leaseSignal()) == 0 && fcntl(fd, F_SETOWN, getpid()) == 0 &&
           fcntl(fd, F_SETLEASE, F_RDLCK) == 0;
}
}  // namespace

bool xqMapUnderLease(int fd, xqFileBytes& out)
{
    static const bool handled = installHandler();
    if (!handled)
        return false;
    Slot* slot = claimSlot();
    if (!slot)
        return false;
    // A descriptor of our own: the lease lives as long as it is open.
    slot->fd.store(fcntl(fd, F_DUPFD_CLOEXEC, 0));
    slot->state.store(Pending);
    if (slot->fd.load() < 0 || !takeLease(slot->fd.load())) {
        releaseSlot(*slot);
        return false;
    }
    // The size under the lease is the size of what is mapped: nobody can
    // shorten the file now without our copy being made first.
    struct stat info;
    if (fstat(fd, &info) != 0 || info.st_size <= 0) {
        releaseSlot(*slot);
        return false;
    }
    const size_t size = static_cast<size_t>(info.st_size);
    void* at = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    if (at == MAP_FAILED) {
        releaseSlot(*slot);
        return false;
    }
    slot->at = static_cast<char*>(at);
    slot->size = size;
    int seen = Pending;
    if (!slot->state.compare_exchange_strong(seen, Active)) {
        // Someone is already writing: what was mapped may be half old, half
        // new. The caller reads the file afresh.
        releaseSlot(*slot);
        return false;
    }
    out.data = slot->at;
    out.size = size;
    out.keep = std::shared_ptr<const void>(at, [slot](const void*) { releaseSlot(*slot); });
    return true;
}
