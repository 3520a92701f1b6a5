// The document's system calls on POSIX systems.
#include "document/system/xqPlatform.h"

#include "document/system/xqMapLease.h"

#include <wx/file.h>
#include <wx/filename.h>

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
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
    // A file whose size says nothing is read to at most this much: some
    // (/proc/self/pagemap) go on for terabytes, and a table of that could
    // never be shown.
    const size_t mostWithoutSize = size_t(64) << 20;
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
        if (expected == 0 && text->size() > mostWithoutSize)
            return false;
    }
    out.data = text->data();
    out.size = text->size();
    out.keep = text;
    return true;
}

// Whether the name is a symbolic link, and what it says.
void noteLink(const wxString& path, xqFileIdentity& id)
{
    struct stat info;
    id.link = lstat(path.fn_str(), &info) == 0 && S_ISLNK(info.st_mode);
    id.linkText.clear();
    if (!id.link)
        return;
    std::string text(static_cast<size_t>(info.st_size > 0 ? info.st_size : 255) + 1, '\0');
    const ssize_t got = readlink(path.fn_str(), &text[0], text.size());
    if (got >= 0)
        id.linkText = wxString(text.data(), *wxConvFileName, static_cast<size_t>(got));
}

void noteFile(const struct stat& info, xqFileIdentity& id)
{
    id.exists = true;
    id.regular = S_ISREG(info.st_mode);
    id.device = static_cast<unsigned long long>(info.st_dev);
    id.file = static_cast<unsigned long long>(info.st_ino);
    id.size = static_cast<unsigned long long>(info.st_size);
    id.modified = static_cast<long long>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec;
}
}  // namespace

xqFileIdentity xqIdentify(const wxString& path)
{
    xqFileIdentity id;
    noteLink(path, id);
    struct stat info;
    if (stat(path.fn_str(), &info) == 0)
        noteFile(info, id);
    return id;
}

bool xqMayFollowLink(const wxString& link)
{
    struct stat self;
    if (lstat(link.fn_str(), &self) != 0 || !S_ISLNK(self.st_mode))
        return true;
    struct stat folder;
    if (stat(xqFolderOf(link).fn_str(), &folder) != 0)
        return false;
    const bool shared = (folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH);
    return !shared || self.st_uid == geteuid() || self.st_uid == folder.st_uid;
}

bool xqLoadFile(const wxString& path, xqFileBytes& out, xqFileIdentity* seen)
{
    // Not held up by a pipe that waits for a writer; only regular files
    // go on.
    const Descriptor file(open(path.fn_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (file.fd < 0)
        return false;
    struct stat info;
    if (fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    if (seen) {
        *seen = xqFileIdentity();
        noteLink(path, *seen);
        noteFile(info, *seen);
    }
    // Mapped and faulted in at once: far cheaper than a copy into fresh
    // memory, and the pages are shared with the system's file cache.
    if (xqMapUnderLease(file.fd, path.fn_str(), xqFolderOf(path).fn_str(), out))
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

bool xqTakeOverAttributes(const wxString& from, wxFile& to, const wxString& WXUNUSED(toPath))
{
    struct stat info;
    if (stat(from.fn_str(), &info) != 0)
        return false;
    // Owner first: changing it may clear the set-id bits that chmod sets.
    // Only root may give a file away; the user's own group still works.
    if (fchown(to.fd(), info.st_uid, info.st_gid) != 0)
        (void)!fchown(to.fd(), static_cast<uid_t>(-1), info.st_gid);
    return fchmod(to.fd(), info.st_mode & 07777) == 0;
}

bool xqNameLeadsTo(const wxString& name, wxFile& file)
{
    struct stat named;
    struct stat open;
    return lstat(name.fn_str(), &named) == 0 && fstat(file.fd(), &open) == 0 && S_ISREG(named.st_mode) &&
           named.st_dev == open.st_dev && named.st_ino == open.st_ino;
}

bool xqMayReplace(const wxString& path)
{
    struct stat there;
    struct stat folder;
    if (lstat(path.fn_str(), &there) != 0)
        return true;
    const wxString dir = wxFileName(path).GetPath();
    if (stat((dir.empty() ? wxString(".") : dir).fn_str(), &folder) != 0 || !(folder.st_mode & S_ISVTX))
        return true;
    const uid_t me = geteuid();
    return me == 0 || me == there.st_uid || me == folder.st_uid;
}

bool xqMayWrite(const wxString& path)
{
    // By the effective user, as the open for writing would be checked. Only
    // a missing permission refuses; a read-only disk and the like fail the
    // save on their own, with their own reason.
    return faccessat(AT_FDCWD, path.fn_str(), W_OK, AT_EACCESS) == 0 || (errno != EACCES && errno != EPERM);
}

size_t xqNameLength(const wxString& name)
{
    return std::strlen(name.fn_str());
}

size_t xqNameMax(const wxString& folder)
{
    const long most = pathconf(folder.fn_str(), _PC_NAME_MAX);
    return most > 0 ? static_cast<size_t>(most) : 255;
}

wxString xqSystemErrorText(unsigned long code)
{
    switch (code) {
    case ENOSPC: return L"kein Platz mehr auf dem Datenträger";
    case EDQUOT: return L"das Kontingent auf dem Datenträger ist erschöpft";
    case EACCES:
    case EPERM: return L"keine Berechtigung";
    case EROFS: return L"der Datenträger ist schreibgeschützt";
    case ENOENT: return L"der Ordner ist nicht vorhanden";
    case ENOTDIR: return L"ein Teil des Pfads ist kein Ordner";
    case EISDIR: return L"unter dem Namen liegt ein Ordner";
    case ENAMETOOLONG: return L"der Name ist zu lang";
    case EIO: return L"Ein-/Ausgabefehler des Datenträgers";
    case EFBIG: return L"die Datei wird zu groß";
    case EMFILE:
    case ENFILE: return L"zu viele offene Dateien";
    case ENOMEM: return L"nicht genug Speicher";
    case EBUSY:
    case ETXTBSY: return L"die Datei ist in Gebrauch";
    case EEXIST: return L"der Name ist schon vergeben";
    case ELOOP: return L"zu viele symbolische Verknüpfungen";
    default: return wxString::Format(L"Systemfehler %lu", code);
    }
}

bool xqLinkFile(const wxString& from, const wxString& to)
{
    return link(from.fn_str(), to.fn_str()) == 0;
}

unsigned long xqLinkCount(const wxString& path)
{
    struct stat info;
    return stat(path.fn_str(), &info) == 0 ? static_cast<unsigned long>(info.st_nlink) : 0;
}

void xqHoldOpenFile(wxFile& file)
{
    flock(file.fd(), LOCK_EX | LOCK_NB);  // released when the file is closed or the process ends
}

bool xqFileHeld(const wxString& path)
{
    const Descriptor file(open(path.fn_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    return file.fd < 0 || flock(file.fd, LOCK_EX | LOCK_NB) != 0;
}

bool xqOwnLoneFile(const wxString& path, unsigned long long& device, unsigned long long& number,
                   unsigned long long& born)
{
    struct statx info;
    if (statx(AT_FDCWD, path.fn_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &info) != 0 ||
        !(info.stx_mask & STATX_BTIME) || !S_ISREG(info.stx_mode) || info.stx_uid != geteuid() || info.stx_nlink != 1)
        return false;
    device = makedev(info.stx_dev_major, info.stx_dev_minor);
    number = info.stx_ino;
    born = static_cast<unsigned long long>(info.stx_btime.tv_sec) * 1000000000ULL + info.stx_btime.tv_nsec;
    return true;
}

bool xqSyncPath(const wxString& path)
{
    const Descriptor file(open(path.fn_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    return file.fd >= 0 && fsync(file.fd) == 0;
}

namespace
{
// The length of the valid UTF-8 sequence at `p`, 0 when there is none.
size_t utf8Sequence(const char* p)
{
    const unsigned char lead = static_cast<unsigned char>(*p);
    const size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead < 0xE0 ? 2 : lead >= 0xE0 && lead < 0xF0 ? 3
                        : lead >= 0xF0 && lead < 0xF5 ? 4 : 0;
    for (size_t i = 1; i < length; ++i)
        if ((static_cast<unsigned char>(p[i]) & 0xC0) != 0x80)
            return 0;
    // Over-long forms and surrogates are no valid UTF-8 either.
    return length > 1 && wxString::FromUTF8(p, length).empty() ? 0 : length;
}
}  // namespace

wxString xqDisplayName(const wxString& name)
{
    const wxCharBuffer bytes = name.fn_str();
    if (!bytes.data())
        return name;
    wxString shown;
    for (const char* p = bytes.data(); *p;) {
        const size_t length = utf8Sequence(p);
        if (length == 0) {
            shown += wxUniChar(static_cast<unsigned>(static_cast<unsigned char>(*p++)));
            continue;
        }
        shown += wxString::FromUTF8(p, length);
        p += length;
    }
    return shown;
}

// A name is stored as it is given.
wxString xqStoredName(const wxString& name)
{
    return name;
}

void xqPreferLargePages(void* data, size_t size)
{
#ifdef MADV_HUGEPAGE
    const uintptr_t large = uintptr_t(2) << 20;
    const uintptr_t from = (reinterpret_cast<uintptr_t>(data) + large - 1) & ~(large - 1);
    const uintptr_t to = reinterpret_cast<uintptr_t>(data) + size;
    if (to > from)
        madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#endif
}
