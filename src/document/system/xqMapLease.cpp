// Mapping under a read lease (Linux): the lease's signal copies the mapped
// pages into private memory at the same address, then gives the lease up.
#include "document/system/xqMapLease.h"

xqLeaseHooks xqLeaseSeams;

#ifdef __linux__

#include <errno.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <wx/log.h>
#include <wx/string.h>

#include <semaphore.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

namespace
{
// What a mapping is doing. The thread that opens or releases a mapping and
// the signal handler hand each slot to each other through these states; each
// move is one compare-and-swap, so that neither ever works on a slot the
// other has.
//
//   Free --claim--> Claimed --lease taken--> Pending --mapped--> Active
//                                              |                   |
//                                        signal|             signal|
//                                              v                   v
//                                           Broken              Copying
//                                                                  |
//                                                  copy made +-----+-----+ no copy possible
//                                                            v           v
//                                                         Private       Held
//
//   Any state but Free and Copying --release--> Closing --> Free
//
// Claimed and Closing keep the handler away while the slot's fields change.
// Broken: someone asked to write before the mapping was made, and the
// lease was given up at once; the opener finds out and reads a copy. Held:
// neither memory nor a temporary file could take the copy, so the lease is
// kept, and the writer waits for as long as the system lets a lease stand
// (45 seconds by default); a thread of its own tells the user and tries the
// copy again meanwhile (Held --copy made--> Private).
enum State : int
{
    Free,
    Claimed,
    Pending,
    Broken,
    Active,
    Copying,
    Private,
    Held,
    Closing,
};

struct Slot
{
    std::atomic<int> state{Free};
    std::atomic<int> fd{-1};
    int folder = -1;  // the file's folder, for a copy on the disk
    std::string name;  // the file's path, for the user
    char* at = nullptr;
    size_t size = 0;
    // Where the mapped bytes stopped being the file's: another program cut
    // the file while this one could not answer the lease's signal.
    std::atomic<uint64_t> lostFrom{UINT64_MAX};
    // The file's size and time of change under the lease; and whether it
    // was written to before the copy was made, so that the copy holds what
    // the other program wrote rather than what was read.
    off_t fileSize = 0;
    struct timespec changed = {};
    std::atomic<bool> rewritten{false};
};

// How many times mapped bytes were lost, for a window to look at.
std::atomic<unsigned> losses{0};

size_t pageSize = 4096;

// One open document, the one being opened to replace it, and the old file
// a save copies: a few are ever mapped at once. When all are taken, the
// file is read as a copy.
Slot slots[16];

// The folder for copies on the disk when memory is short, opened once.
int tempFolder = -1;

// Posted by the handler when a slot is held without a copy.
sem_t heldSlots;

// A real-time signal: it carries the descriptor whose lease breaks (si_fd),
// and several that come at once are queued rather than merged into one.
// Four above the lowest, which threading and other libraries take first.
int leaseSignal()
{
    return SIGRTMIN + 4;
}

// Copies the pages into a new, nameless file in `folder` and maps that in
// their place. Needs no memory beyond the system's file cache.
bool copyThroughFile(int folder, char* at, size_t size)
{
    if (folder < 0)
        return false;
    const int fd = openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    size_t done = 0;
    while (done < size) {
        const ssize_t wrote = write(fd, at + done, size - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            break;
        done += static_cast<size_t>(wrote);
    }
    const bool mapped =
        done == size && mmap(at, size, PROT_READ, MAP_PRIVATE | MAP_FIXED | MAP_POPULATE, fd, 0) != MAP_FAILED;
    close(fd);  // the mapping keeps the file
    return mapped;
}

// Puts a private copy of the pages in the place of the mapped file's pages,
// in one step, so that readers on other threads see the same bytes
// throughout: in memory, else in a nameless file. Only system calls and a
// copy: it runs in a signal handler.
bool keepPrivate(const Slot& slot)
{
    if (!xqLeaseSeams.noMemory) {
        void* copy = mmap(nullptr, slot.size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (copy != MAP_FAILED) {
            std::memcpy(copy, slot.at, slot.size);
            if (mprotect(copy, slot.size, PROT_READ) == 0 &&
                mremap(copy, slot.size, slot.size, MREMAP_MAYMOVE | MREMAP_FIXED, slot.at) != MAP_FAILED)
                return true;
            munmap(copy, slot.size);
        }
    }
    return (!xqLeaseSeams.noTempFolder && copyThroughFile(tempFolder, slot.at, slot.size)) ||
           (!xqLeaseSeams.noFileFolder && copyThroughFile(slot.folder, slot.at, slot.size));
}

// A lease the system took back after its time (this program stopped, or
// past the time a held lease may stand) let the writer go on before the
// copy: what it holds may then be the other program's bytes. Only system
// calls: it runs in a signal handler.
void noteIfWritten(Slot& slot)
{
    struct stat info;
    if (fstat(slot.fd.load(), &info) != 0)
        return;
    if (info.st_size == slot.fileSize && info.st_mtim.tv_sec == slot.changed.tv_sec &&
        info.st_mtim.tv_nsec == slot.changed.tv_nsec)
        return;
    if (!slot.rewritten.exchange(true))
        losses.fetch_add(1);
}

void onLeaseBreak(int, siginfo_t* info, void*)
{
    const int saved = errno;
    for (Slot& slot : slots) {
        if (slot.fd.load() != info->si_fd)
            continue;
        int seen = Active;
        if (slot.state.compare_exchange_strong(seen, Copying)) {
            if (keepPrivate(slot)) {
                noteIfWritten(slot);
                fcntl(info->si_fd, F_SETLEASE, F_UNLCK);
                slot.state.store(Private);
            } else {
                slot.state.store(Held);
                sem_post(&heldSlots);
            }
        } else if (seen == Pending && slot.state.compare_exchange_strong(seen, Broken)) {
            fcntl(info->si_fd, F_SETLEASE, F_UNLCK);
        }
    }
    errno = saved;
}

// A read of mapped pages past the end of a file that another program cut
// while this one could not answer the lease's signal (stopped, or past the
// time the system lets a lease stand) would end the process, and with it
// the unsaved edits. Those bytes are gone: zero pages take the place of
// the mapping from the faulting page on, the slot notes where its bytes
// stop being the file's, and the read goes on. Only system calls: it runs
// in a signal handler, the lease's own included.
struct sigaction busDefault;

void onBusError(int signal, siginfo_t* info, void* context)
{
    const int saved = errno;
    char* const address = static_cast<char*>(info->si_addr);
    for (Slot& slot : slots) {
        char* const at = slot.at;
        if (!at || address < at || address >= at + slot.size)
            continue;
        char* const page = at + ((address - at) & ~static_cast<ptrdiff_t>(pageSize - 1));
        if (mmap(page, static_cast<size_t>(at + slot.size - page), PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED,
                 -1, 0) == MAP_FAILED)
            break;
        uint64_t lost = static_cast<uint64_t>(page - at);
        struct stat info;
        const int fd = slot.fd.load();
        if (fd >= 0 && fstat(fd, &info) == 0 && static_cast<uint64_t>(info.st_size) < lost)
            lost = static_cast<uint64_t>(info.st_size);
        uint64_t seen = slot.lostFrom.load();
        while (lost < seen && !slot.lostFrom.compare_exchange_weak(seen, lost)) {
        }
        losses.fetch_add(1);
        errno = saved;
        return;
    }
    // Not a mapping of ours: what the signal would have done without us.
    sigaction(SIGBUS, &busDefault, nullptr);
    if ((busDefault.sa_flags & SA_SIGINFO) && busDefault.sa_sigaction)
        busDefault.sa_sigaction(signal, info, context);
    errno = saved;
}

// Tries the copy of each held slot once more; true when one is still held.
bool retryHeld(std::string& failed)
{
    bool still = false;
    for (Slot& slot : slots) {
        int seen = Held;
        if (!slot.state.compare_exchange_strong(seen, Copying))
            continue;
        const int fd = slot.fd.load();
        // A file already shorter than the pages (the lease given up by the
        // system) cannot be read to its end any more.
        struct stat info;
        if (fstat(fd, &info) == 0 && static_cast<size_t>(info.st_size) >= slot.size && keepPrivate(slot)) {
            noteIfWritten(slot);
            fcntl(fd, F_SETLEASE, F_UNLCK);
            slot.state.store(Private);
            continue;
        }
        still = true;
        failed = slot.name;
        slot.state.store(Held);
    }
    return still;
}

// How long the system lets a lease stand after it asked for it back.
std::chrono::seconds leaseBreakTime()
{
    std::ifstream in("/proc/sys/fs/lease-break-time");
    long seconds = 45;
    in >> seconds;
    return std::chrono::seconds(seconds);
}

// Waits for held slots, tells the user, and tries their copies again while
// the lease stands: memory or disk space may come free. Past that time the
// writer goes on, and the pages are no longer read.
void watchHeld()
{
    const std::chrono::seconds standing = leaseBreakTime();
    for (;;) {
        while (sem_wait(&heldSlots) != 0) {
        }
        const auto until = std::chrono::steady_clock::now() + standing - std::chrono::seconds(2);
        bool told = false;
        std::string failed;
        while (std::chrono::steady_clock::now() < until && retryHeld(failed)) {
            if (!told) {
                wxLogError(L"\"%s\" wird von einem anderen Programm geändert, und für eine Kopie dessen, was "
                           L"die Tabelle zeigt, fehlen Speicher und Platz auf dem Datenträger. Bitte die Tabelle "
                           L"gleich mit \"Speichern als..\" unter einem anderen Namen sichern.",
                           wxString(failed.c_str(), *wxConvFileName));
                told = true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    }
}

// Takes the signal for the leases, unless something else in the process
// already handles it: replacing its handler would silently break that.
bool installHandler()
{
    struct sigaction old;
    if (sigaction(leaseSignal(), nullptr, &old) != 0)
        return false;
    const bool taken = (old.sa_flags & SA_SIGINFO) ? old.sa_sigaction != nullptr
                                                   : old.sa_handler != SIG_DFL && old.sa_handler != SIG_IGN;
    if (taken)
        return false;
    if (sem_init(&heldSlots, 0, 0) != 0)
        return false;
    std::thread(watchHeld).detach();
    const char* temp = std::getenv("TMPDIR");
    tempFolder = open(temp && *temp ? temp : "/tmp", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    pageSize = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    struct sigaction bus;
    std::memset(&bus, 0, sizeof bus);
    bus.sa_sigaction = onBusError;
    bus.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&bus.sa_mask);
    if (sigaction(SIGBUS, &bus, &busDefault) != 0)
        return false;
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
    if (fd >= 0) {
        fcntl(fd, F_SETLEASE, F_UNLCK);
        close(fd);
    }
    if (slot.at)
        munmap(slot.at, slot.size);
    if (slot.folder >= 0)
        close(slot.folder);
    slot.at = nullptr;
    slot.folder = -1;
    slot.lostFrom.store(UINT64_MAX);
    slot.rewritten.store(false);
    slot.fd.store(-1);
    slot.state.store(Free);
}

// The scan's reading in of the mapping's pages, a piece at a time.
void readPagesIn(const char* data, size_t size)
{
#ifndef MADV_POPULATE_READ
#define MADV_POPULATE_READ 22  // Linux 5.14 and later
#endif
    const uintptr_t from = reinterpret_cast<uintptr_t>(data) & ~static_cast<uintptr_t>(pageSize - 1);
    const size_t length = static_cast<size_t>(reinterpret_cast<uintptr_t>(data) + size - from);
    void* const at = reinterpret_cast<void*>(from);
    // An older system has only the hint, which reads ahead without waiting.
    if (madvise(at, length, MADV_POPULATE_READ) != 0)
        madvise(at, length, MADV_WILLNEED);
}

// Reads the slot's file at the place of `from` in its mapping, through the
// lease's descriptor. The bytes are the mapped ones only when the lease stood
// from before the read until after it: a writer opens the file only once the
// handler took the mapping private, and that is never undone.
bool readUnderLease(const Slot& slot, const char* from, size_t size, char* to)
{
    if (from < slot.at || size > slot.size || static_cast<size_t>(from - slot.at) > slot.size - size)
        return false;
    if (slot.state.load() != Active)
        return false;
    if (void (*call)() = xqLeaseSeams.beforeRead.load())
        call();
    const off_t offset = from - slot.at;
    for (size_t done = 0; done < size;) {
        const ssize_t got = pread(slot.fd.load(), to + done, size - done, offset + static_cast<off_t>(done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        done += static_cast<size_t>(got);
    }
    return slot.state.load() == Active;
}

bool takeLease(int fd)
{
    return fcntl(fd, F_SETSIG, leaseSignal()) == 0 && fcntl(fd, F_SETOWN, getpid()) == 0 &&
           fcntl(fd, F_SETLEASE, F_RDLCK) == 0;
}
}  // namespace

unsigned xqMappedBytesLost()
{
    return losses.load();
}

bool xqMapUnderLease(int fd, const char* path, const char* folder, xqFileBytes& out)
{
    static const bool handled = installHandler();
    if (!handled)
        return false;
    Slot* slot = claimSlot();
    if (!slot)
        return false;
    // A descriptor of our own: the lease lives as long as it is open.
    slot->folder = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    slot->name = path;
    slot->fd.store(fcntl(fd, F_DUPFD_CLOEXEC, 0));
    slot->state.store(Pending);
    if (slot->fd.load() < 0 || !takeLease(slot->fd.load())) {
        releaseSlot(*slot);
        return false;
    }
    if (void (*call)() = xqLeaseSeams.beforeMap.load())
        call();
    // The size under the lease is the size of what is mapped: nobody can
    // shorten the file now without our copy being made first.
    struct stat info;
    if (fstat(fd, &info) != 0 || info.st_size <= 0) {
        releaseSlot(*slot);
        return false;
    }
    const size_t size = static_cast<size_t>(info.st_size);
    // Not populated here: the scan reads the pages in piece by piece, so
    // that it shows its progress from the start and can stop early.
    void* at = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (at == MAP_FAILED) {
        releaseSlot(*slot);
        return false;
    }
    slot->at = static_cast<char*>(at);
    slot->size = size;
    slot->fileSize = info.st_size;
    slot->changed = info.st_mtim;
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
    // The slot stays this mapping's as long as `keep` lives, and with it
    // the bytes this reads for.
    out.fileReader = [slot](const char* from, size_t size, char* to) { return readUnderLease(*slot, from, size, to); };
    out.readPagesIn = readPagesIn;
    out.lostFrom = [slot]() -> const char* {
        const uint64_t lost = slot->lostFrom.load();
        return lost < slot->size ? slot->at + lost : nullptr;
    };
    out.rewritten = [slot]() { return slot->rewritten.load(); };
    return true;
}

#else

// Other systems have no leases of this kind: the file is read as a copy.
unsigned xqMappedBytesLost()
{
    return 0;
}

bool xqMapUnderLease(int, const char*, const char*, xqFileBytes&)
{
    return false;
}

#endif
