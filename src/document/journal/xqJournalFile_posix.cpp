// The journal file on POSIX systems: mode 0600, held with flock, which the
// system lets go of when the process ends however it ends.
#include "document/journal/xqJournalFile.h"

#include <wx/filename.h>
#include <wx/utils.h>

#include <atomic>
#include <csignal>
#include <cstdlib>

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace
{
// The descriptor a signal handler puts on the disk: the handler can reach
// nothing else. One window per process, so one journal open at a time.
std::atomic<int> signalled{-1};
std::atomic<bool> recordUnderWay{false};

void syncAndEnd(int sig)
{
    for (int wait = 0; wait < 500 && recordUnderWay.load(); ++wait) {
        const struct timespec moment = {0, 10 * 1000 * 1000};
        nanosleep(&moment, nullptr);
    }
    const int fd = signalled.load();
    if (fd >= 0)
        fdatasync(fd);
    signal(sig, SIG_DFL);
    raise(sig);
}

bool hold(int fd)
{
    return flock(fd, LOCK_EX | LOCK_NB) == 0;
}

// Opens a regular file to read and append, with `flags` besides, and holds
// it: its descriptor, or -1.
int openHeld(const wxString& path, int flags)
{
    const int fd = ::open(path.fn_str(), O_RDWR | O_APPEND | O_CLOEXEC | flags, 0600);
    if (fd < 0)
        return -1;
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || !hold(fd)) {
        ::close(fd);
        return -1;
    }
    return fd;
}
}  // namespace

xqJournalFile::~xqJournalFile()
{
    close();
}

xqJournalFile::xqJournalFile(xqJournalFile&& other) noexcept : fd(other.fd)
{
    other.fd = -1;
    track();
}

xqJournalFile& xqJournalFile::operator=(xqJournalFile&& other) noexcept
{
    if (this != &other) {
        close();
        fd = other.fd;
        other.fd = -1;
        track();
    }
    return *this;
}

void xqJournalFile::track()
{
    if (fd >= 0)
        signalled.store(fd);
}

bool xqJournalFile::create(const wxString& path)
{
    close();
    fd = openHeld(path, O_CREAT | O_EXCL);
    track();
    return fd >= 0;
}

bool xqJournalFile::open(const wxString& path)
{
    close();
    fd = openHeld(path, O_NOFOLLOW);
    track();
    return fd >= 0;
}

bool xqJournalFile::size(uint64_t& out) const
{
    struct stat info;
    if (fd < 0 || fstat(fd, &info) != 0 || info.st_size < 0)
        return false;
    out = static_cast<uint64_t>(info.st_size);
    return true;
}

bool xqJournalFile::readAt(uint64_t offset, char* to, size_t size) const
{
    while (fd >= 0 && size > 0) {
        const ssize_t got = pread(fd, to, size, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        to += got;
        offset += static_cast<uint64_t>(got);
        size -= static_cast<size_t>(got);
    }
    return fd >= 0;
}

bool xqJournalFile::truncate(uint64_t size)
{
    return fd >= 0 && ftruncate(fd, static_cast<off_t>(size)) == 0;
}

bool xqJournalFile::append(const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t put = ::write(fd, data, size);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        data += put;
        size -= static_cast<size_t>(put);
    }
    return true;
}

bool xqJournalFile::sync()
{
    return fd >= 0 && fdatasync(fd) == 0;
}

void xqJournalFile::close()
{
    if (fd < 0)
        return;
    int expected = fd;
    signalled.compare_exchange_strong(expected, -1);
    ::close(fd);
    fd = -1;
}

bool xqJournalFile::isOpen() const
{
    return fd >= 0;
}

bool xqJournalSetReadOnly(const wxString& path, bool readOnly)
{
    return chmod(path.fn_str(), readOnly ? 0400 : 0600) == 0;
}

bool xqJournalIsReadOnly(const wxString& path)
{
    // The mode, not access(): the superuser may write whatever the mode. One
    // its user may not read either is no journal set aside, but one of
    // another user's making.
    struct stat info;
    return lstat(path.fn_str(), &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & S_IRUSR) &&
           !(info.st_mode & S_IWUSR);
}

bool xqJournalMakeFolder(const wxString& path)
{
    return wxFileName::Mkdir(path, 0700, wxPATH_MKDIR_FULL);
}

wxString xqJournalFolderProblem(const wxString& path)
{
    struct stat info;
    if (lstat(path.fn_str(), &info) != 0)
        return wxString::Format(L"Der Ordner \"%s\" fehlt.", path);
    if (S_ISLNK(info.st_mode))
        return wxString::Format(L"Der Ordner \"%s\" ist eine symbolische Verkn\u00FCpfung, der das Journal nicht "
                                L"folgt.",
                                path);
    if (!S_ISDIR(info.st_mode))
        return wxString::Format(L"\"%s\" ist kein Ordner.", path);
    if (info.st_uid != geteuid())
        return wxString::Format(L"Der Ordner \"%s\" geh\u00F6rt einem anderen Benutzer.", path);
    if (info.st_mode & (S_IWGRP | S_IWOTH))
        return wxString::Format(L"In den Ordner \"%s\" d\u00FCrfen auch andere Benutzer schreiben.", path);
    return wxString();
}

wxString xqJournalStateHome()
{
    wxString state;
    if (wxGetEnv("XDG_STATE_HOME", &state) && wxIsAbsolutePath(state))
        return state;
    return wxGetHomeDir() + "/.local/state";
}

void xqJournalSyncOnSignals()
{
    for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
        // A hang-up the starter ignores (nohup) stays ignored: the program
        // is meant to outlive its terminal, and goes on with its journal.
        struct sigaction before = {};
        if (sig == SIGHUP && sigaction(sig, nullptr, &before) == 0 && before.sa_handler == SIG_IGN)
            continue;
        struct sigaction action = {};
        action.sa_handler = syncAndEnd;
        sigemptyset(&action.sa_mask);
        sigaction(sig, &action, nullptr);
    }
}

void xqJournalRecordUnderWay(bool underWay)
{
    recordUnderWay.store(underWay);
}

void xqJournalHoldEndingSignals(bool hold)
{
    sigset_t ending;
    sigemptyset(&ending);
    for (int sig : {SIGTERM, SIGHUP, SIGINT})
        sigaddset(&ending, sig);
    pthread_sigmask(hold ? SIG_BLOCK : SIG_UNBLOCK, &ending, nullptr);
}
