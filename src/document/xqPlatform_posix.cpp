// The document's system calls on POSIX systems.
#include "document/xqPlatform.h"

#include "document/xqMapLease.h"

#include <wx/file.h>

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace
{
// Closes the descriptor when it goes out of scope.
struct Descriptor
{
    explicit Descriptor(int fd) : fd(fd) {}
    ~Descriptor()
    {
        if (fd >= 0)
            close(fd);
    }
    int fd;
};
// Reads the file from where it stands to its end: for files whose size
// says nothing (those of /proc, say), and for files that cannot be mapped
// under a lease, which get a copy of their own.
bool readToEnd(int fd, size_t expected, xqFileBytes& out)
{
    auto text = std::make_shared<std::string>();
    text->reserve(expected);
    char block[65536];
    for (;;) {
        const ssize_t got = read(fd, block, sizeof block);
        if (got < 0)
            return false;
        if (got == 0)
            break;
        text->append(block, static_cast<size_t>(got));
    }
    out.data = text->data();
    out.size = text->size();
    out.keep = text;
    return true;
}
}  // namespace

bool xqLoadFile(const wxString& path, xqFileBytes& out)
{
    // Not held up by a pipe that waits for a writer; only regular files
    // go on.
    const Descriptor file(open(path.fn_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (file.fd < 0)
        return false;
    struct stat info;
    if (fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    // Mapped and faulted in at once: far cheaper than a copy into fresh
    // memory, and the pages are shared with the system's file cache.
    if (xqMapUnderLease(file.fd, out))
        return true;
    return readToEnd(file.fd, static_cast<size_t>(info.st_size), out);
}

bool xqSyncFile(wxFile& file)
{
    return fsync(file.fd()) == 0;
}

bool xqReplaceFile(const wxString& from, const wxString& to)
{
    return std::rename(from.fn_str(), to.fn_str()) == 0;
}

bool xqSyncFolder(const wxString& folder)
{
    const Descriptor dir(open(folder.fn_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.fd < 0)
        return false;
    // Some file systems cannot sync a folder and say so; they have nothing
    // more to do for it.
    return fsync(dir.fd) == 0 || errno == EINVAL || errno == ENOTSUP;
}

bool xqTakeOverAttributes(const wxString& from, const wxString& to)
{
    struct stat info;
    if (stat(from.fn_str(), &info) != 0)
        return false;
    // Owner first: changing it may clear the set-id bits that chmod sets.
    // Only root may give a file away; the user's own group still works.
    if (chown(to.fn_str(), info.st_uid, info.st_gid) != 0)
        (void)!chown(to.fn_str(), static_cast<uid_t>(-1), info.st_gid);
    return chmod(to.fn_str(), info.st_mode & 07777) == 0;
}
