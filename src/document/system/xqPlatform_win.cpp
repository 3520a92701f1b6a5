// The document's system calls on Windows.
#include "document/system/xqPlatform.h"

#include <wx/file.h>

#include <windows.h>
#include <aclapi.h>
#include <io.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

namespace
{
// Closes the handle when it goes out of scope.
struct Handle
{
    explicit Handle(HANDLE h) : h(h) {}
    ~Handle()
    {
        if (h != INVALID_HANDLE_VALUE && h != nullptr)
            CloseHandle(h);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE h;
};

// ReadFile takes at most 4 GiB less one byte per call.
constexpr DWORD readPiece = 1u << 30;

// A file's access list, as the system reports it.
struct AccessList
{
    explicit AccessList(const wxString& path)
    {
        read = GetNamedSecurityInfoW(path.wc_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                     &dacl, nullptr, &descriptor) == ERROR_SUCCESS;
    }
    ~AccessList() { LocalFree(descriptor); }
    AccessList(const AccessList&) = delete;
    AccessList& operator=(const AccessList&) = delete;

    // Cut off from the entries the folder hands down.
    bool isProtected() const
    {
        SECURITY_DESCRIPTOR_CONTROL control = 0;
        DWORD revision = 0;
        return GetSecurityDescriptorControl(descriptor, &control, &revision) && (control & SE_DACL_PROTECTED);
    }

    bool sameAs(const AccessList& other) const
    {
        if (isProtected() != other.isProtected() || !dacl != !other.dacl)
            return false;
        return !dacl || (dacl->AclSize == other.dacl->AclSize && std::memcmp(dacl, other.dacl, dacl->AclSize) == 0);
    }

    bool read = false;
    PACL dacl = nullptr;  // null: everybody may do everything
    PSECURITY_DESCRIPTOR descriptor = nullptr;
};

// The file an open handle stands for, by volume and file id, with its size
// and its last write time.
bool noteFile(HANDLE file, xqFileIdentity& id)
{
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(file, &info))
        return false;
    id.exists = true;
    id.regular = !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && GetFileType(file) == FILE_TYPE_DISK;
    id.device = info.dwVolumeSerialNumber;
    id.file = (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    id.size = (static_cast<unsigned long long>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    id.modified = static_cast<long long>((static_cast<unsigned long long>(info.ftLastWriteTime.dwHighDateTime) << 32) |
                                         info.ftLastWriteTime.dwLowDateTime);
    return true;
}
}  // namespace

// Links are not looked at on Windows: a save writes to the name as it
// stands, and the file behind it is told by its id.
xqFileIdentity xqIdentify(const wxString& path)
{
    xqFileIdentity id;
    const Handle file(CreateFileW(path.wc_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (file.h != INVALID_HANDLE_VALUE)
        noteFile(file.h, id);
    else
        id.exists = GetFileAttributesW(path.wc_str()) != INVALID_FILE_ATTRIBUTES;
    return id;
}

bool xqMayFollowLink(const wxString&)
{
    return true;
}

// Read into memory rather than mapped: the table keeps the bytes while the
// file is shown, and Windows refuses to replace or delete a file that has a
// mapped view open, so a mapping would make every save over the loaded file
// fail. Read with every sharing mode, and closed again at once, the file
// stays free for the save and for other programs.
bool xqLoadFile(const wxString& path, xqFileBytes& out, xqFileIdentity* seen)
{
    const Handle file(CreateFileW(path.wc_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    // A folder cannot be opened this way; a device or pipe is no disk file.
    if (file.h == INVALID_HANDLE_VALUE || GetFileType(file.h) != FILE_TYPE_DISK)
        return false;
    LARGE_INTEGER length;
    if (!GetFileSizeEx(file.h, &length) || length.QuadPart < 0 ||
        static_cast<unsigned long long>(length.QuadPart) > SIZE_MAX)
        return false;
    if (seen) {
        *seen = xqFileIdentity();
        noteFile(file.h, *seen);
    }
    const size_t size = static_cast<size_t>(length.QuadPart);
    if (size == 0) {
        out = xqFileBytes();
        return true;
    }
    char* block = static_cast<char*>(std::malloc(size));
    if (!block)
        return false;
    std::shared_ptr<const void> keep(block, [](const void* p) { std::free(const_cast<void*>(p)); });
    size_t done = 0;
    while (done < size) {
        const DWORD want = size - done < readPiece ? static_cast<DWORD>(size - done) : readPiece;
        DWORD got = 0;
        if (!ReadFile(file.h, block + done, want, &got, nullptr))
            return false;
        if (got == 0)
            break;  // the file became shorter since its size was taken
        done += got;
    }
    out.data = block;
    out.size = done;
    out.keep = std::move(keep);
    return true;
}

// wxFile works on the C library's descriptors; their handle is what
// Windows flushes.
bool xqSyncFile(wxFile& file)
{
    const intptr_t handle = _get_osfhandle(file.fd());
    return handle != -1 && FlushFileBuffers(reinterpret_cast<HANDLE>(handle)) != 0;
}

// One rename that replaces the file in a single step; never a deletion of
// the old file followed by a rename. It fails, leaving both files as they
// are, when another program holds the old file open without sharing its
// deletion, and when the old file is read-only: on Windows that flag means
// "do not change", which NTFS enforces on the rename but not every file
// system or network share does, hence the explicit check.
bool xqReplaceFile(const wxString& from, const wxString& to)
{
    const DWORD attributes = GetFileAttributesW(to.wc_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    if (MoveFileExW(from.wc_str(), to.wc_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    // A file that another program holds open is refused as "access denied";
    // the user is told it is in use, which is what to do something about.
    if (GetLastError() == ERROR_ACCESS_DENIED) {
        const Handle probe(CreateFileW(to.wc_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        SetLastError(probe.h == INVALID_HANDLE_VALUE && GetLastError() == ERROR_SHARING_VIOLATION
                         ? ERROR_SHARING_VIOLATION
                         : ERROR_ACCESS_DENIED);
    }
    return false;
}

// Windows cannot flush a folder; its file systems journal the rename itself.
bool xqSyncFolder(const wxString&)
{
    return true;
}

// On Windows a file's permissions are its access list, and its own flags
// (hidden, system, not indexed) belong to it as well. A new file gets the
// access list its folder hands down, which for most files is all the old
// one had; entries given to the old file alone, or a list cut off from the
// folder's, are carried over. The owner is left to the process: setting
// another one needs privileges a user rarely holds.
bool xqNameLeadsTo(const wxString& WXUNUSED(name), wxFile& WXUNUSED(file))
{
    return true;
}

bool xqMayReplace(const wxString& WXUNUSED(path))
{
    return true;
}

bool xqTakeOverAttributes(const wxString& from, wxFile& WXUNUSED(file), const wxString& to)
{
    const DWORD attributes = GetFileAttributesW(from.wc_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return false;
    // Read-only stays off: it would stop the temporary file from ever being
    // cleaned up, and a read-only file is not replaced in the first place.
    // The archive flag is on, whatever the old file had: the content is new
    // and wants backing up.
    const DWORD carried =
        attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
    SetFileAttributesW(to.wc_str(), carried | FILE_ATTRIBUTE_ARCHIVE);

    // A file system without access lists (FAT, some network shares) has
    // nothing to carry over.
    const AccessList old(from);
    if (!old.read)
        return true;
    const AccessList fresh(to);
    if (fresh.read && fresh.sameAs(old))
        return true;
    std::wstring target(to.wc_str());
    const SECURITY_INFORMATION what = DACL_SECURITY_INFORMATION |
        (old.isProtected() ? PROTECTED_DACL_SECURITY_INFORMATION : UNPROTECTED_DACL_SECURITY_INFORMATION);
    return SetNamedSecurityInfoW(&target[0], SE_FILE_OBJECT, what, nullptr, nullptr, old.dacl, nullptr) ==
           ERROR_SUCCESS;
}

// The access list would need the user's token to weigh; the read-only flag
// is what Windows users set to keep a file as it is.
bool xqMayWrite(const wxString& path)
{
    const DWORD attributes = GetFileAttributesW(path.wc_str());
    return attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_READONLY);
}

size_t xqNameLength(const wxString& name)
{
    return name.length();  // UTF-16 units, as NTFS counts them
}

size_t xqNameMax(const wxString&)
{
    return 255;
}

wxString xqSystemErrorText(unsigned long code)
{
    switch (code) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return L"kein Platz mehr auf dem Datenträger";
    case ERROR_ACCESS_DENIED: return L"keine Berechtigung";
    case ERROR_WRITE_PROTECT: return L"der Datenträger ist schreibgeschützt";
    case ERROR_PATH_NOT_FOUND:
    case ERROR_FILE_NOT_FOUND: return L"der Ordner ist nicht vorhanden";
    case ERROR_FILENAME_EXCED_RANGE: return L"der Name ist zu lang";
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return L"die Datei ist in Gebrauch";
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return L"nicht genug Speicher";
    default: return wxString::Format(L"Systemfehler %lu", code);
    }
}

// The .bak is copied on Windows: a second name would need the old file
// flushed by a handle open for writing, which another program's sharing
// may refuse, and MoveFileEx over a file with two names is not what users of
// other Windows programs expect.
bool xqLinkFile(const wxString&, const wxString&)
{
    SetLastError(ERROR_NOT_SUPPORTED);
    return false;
}

// An open file cannot be removed on Windows: nothing more is needed.
void xqHoldOpenFile(wxFile&)
{
}

bool xqFileHeld(const wxString&)
{
    return false;
}

// Owners are not checked here: no leftover is taken for ours.
bool xqOwnLoneFile(const wxString&, unsigned long long&, unsigned long long&, unsigned long long&)
{
    return false;
}

unsigned long xqLinkCount(const wxString& path)
{
    const Handle file(CreateFileW(path.wc_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    BY_HANDLE_FILE_INFORMATION info;
    if (file.h == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(file.h, &info))
        return 0;
    return info.nNumberOfLinks;
}

bool xqSyncPath(const wxString& path)
{
    const Handle file(CreateFileW(path.wc_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    return file.h != INVALID_HANDLE_VALUE && FlushFileBuffers(file.h) != 0;
}

// Windows names are UTF-16 and show as they are.
wxString xqDisplayName(const wxString& name)
{
    return name;
}

// Windows drops the dots and blanks at the end of a name when it makes the
// file: "Bericht.csv." is written as "Bericht.csv", and so is its .bak.
wxString xqStoredName(const wxString& name)
{
    wxString stored(name);
    while (!stored.empty() && (stored.Last() == '.' || stored.Last() == ' '))
        stored.RemoveLast();
    return stored.empty() ? name : stored;
}

void xqPreferLargePages(void*, size_t)
{
    // Windows gives large pages only to programs with a privilege of their own.
}

unsigned xqMappedBytesLost()
{
    return 0;  // nothing is mapped here
}
