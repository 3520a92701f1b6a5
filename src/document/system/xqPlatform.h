// What the document needs from the operating system and does differently on
// each: a file's bytes in memory, and the steps of replacing a file safely.
// One small function per need; xqPlatform_posix.cpp and xqPlatform_win.cpp
// provide them, and nothing else in the program asks which system it runs on.
#pragma once

#include <wx/filename.h>
#include <wx/string.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

class wxFile;

// A file's bytes, read in one block or mapped read-only. The bytes stay
// valid as long as any copy of the object lives.
struct xqFileBytes
{
    const char* data = nullptr;
    size_t size = 0;
    std::shared_ptr<const void> keep;  // releases the mapping or the block
    // Set where the bytes are a mapped file that may be read through its
    // descriptor instead: copies `size` bytes from `from` (within `data`) to
    // `to` that way, and is true only when the file still held those very
    // bytes throughout. Reading a file's pages from the system's cache is
    // cheaper than a first look at their mapping (on virtual machines many
    // times so): a save of an untouched file goes this way.
    std::function<bool(const char* from, size_t size, char* to)> fileReader;
    // Set where the bytes are a mapped file whose pages are read in only
    // when first looked at: has the system read in those of [from, from +
    // size) at once, which is faster than a page at a time.
    void (*readPagesIn)(const char* from, size_t size) = nullptr;
    // Set where the bytes are a mapped file that another program may cut
    // while this one cannot answer (stopped): from where on the bytes are
    // no longer the file's but zeros; null while all are.
    std::function<const char*()> lostFrom;
    // Set where the bytes are such a mapped file: true once another program
    // wrote to it before this one could keep what it had read. The bytes are
    // then the file's as it is now, at the places they were read from.
    std::function<bool()> rewritten;

    // The bytes from `from` in `to`, read through the file where that is
    // possible; false where they have to be taken from `data`.
    bool readFromFile(const char* from, size_t size, char* to) const
    {
        return fileReader && fileReader(from, size, to);
    }
};

// The folder a file's name is in: "." for a name without one.
inline wxString xqFolderOf(const wxString& path)
{
    const wxString folder = wxFileName(path).GetPath();
    return folder.empty() ? wxString(".") : folder;
}

// Which file a name leads to, and how it stood: what a save compares, so
// that it writes only over the file the window read. The file is told by
// device and inode on Linux, by volume and file id on Windows.
struct xqFileIdentity
{
    bool exists = false;          // a file (of any kind) was under the name
    bool regular = false;         // a file for data, no folder, device or pipe
    unsigned long long device = 0;
    unsigned long long file = 0;
    unsigned long long size = 0;
    long long modified = 0;       // nanoseconds on Linux, 100 ns on Windows
    bool link = false;            // the name itself was a symbolic link
    wxString linkText;            // what that link said
};

// The file under `path` as it stands now, following a link to its end.
xqFileIdentity xqIdentify(const wxString& path);

// Loads the regular file at `path`. False when it cannot be opened or read;
// `out` is then left as it was. With `seen`, notes which file was read (from
// the open file itself, so that nothing can come between).
bool xqLoadFile(const wxString& path, xqFileBytes& out, xqFileIdentity* seen = nullptr);

// How many times bytes of mapped files were lost so far: a window that sees
// the count change asks its file's bytes where (xqFileBytes::lostFrom).
unsigned xqMappedBytesLost();

// Asks the system to back the memory [data, data + size) with large pages
// where it can: the index of a file's ten million line starts then takes a
// fraction of the page faults while it fills.
void xqPreferLargePages(void* data, size_t size);

// Whether following the symbolic link `link` is safe: not when it lies in a
// folder others may write and that keeps their files apart (sticky), and
// neither the user nor the folder's owner made it. The kernel refuses such
// links to open calls; a save that resolves links itself must refuse them
// as well. True for anything that is no link.
bool xqMayFollowLink(const wxString& link);

// Puts what was written to the open file on the disk, with its size and
// attributes, so that a rename of the file cannot outlive its content in a
// power cut.
bool xqSyncFile(wxFile& file);

// Puts the file `from` in the place of `to` in one step, so that at every
// moment `to` names either its old or its new content. Both lie in one folder.
bool xqReplaceFile(const wxString& from, const wxString& to);

// Makes the folder's entries (a rename into it) durable. True where the
// system has nothing to do for it.
bool xqSyncFolder(const wxString& folder);

// Gives the open file `to` (named `toPath`) the permission bits of `from`,
// and its owner and group where the process may set them. False only when
// the permission bits cannot be set. On Linux through the open file, never
// by name: the name could lead somewhere else by the time it is used.
bool xqTakeOverAttributes(const wxString& from, wxFile& to, const wxString& toPath);

// Whether the name still leads to the open file itself, no link and nothing
// else put there since (on Windows, where no other user can, always).
bool xqNameLeadsTo(const wxString& name, wxFile& file);

// Whether a rename may put a file under the name: in a folder with the
// sticky bit another user's file there stays theirs.
bool xqMayReplace(const wxString& path);

// Gives the file `from` the second name `to`, which must not exist: a hard
// link. False where the file system has none, or across file systems.
bool xqLinkFile(const wxString& from, const wxString& to);

// How many names the file has; 0 when that cannot be found out.
unsigned long xqLinkCount(const wxString& path);

// Marks the open file as in use by this process until it is closed, so that
// another process can tell it from one a process that died left behind.
void xqHoldOpenFile(wxFile& file);
// Whether some process holds the file so; true also when that cannot be
// found out.
bool xqFileHeld(const wxString& path);
// The device, number and time of birth (in nanoseconds) of the file under
// `path` when it is a regular file of this user's with no other name, the
// name no link, and the system knows when it was made: a number freed is
// soon given to the next new file, its time of birth never. False otherwise.
bool xqOwnLoneFile(const wxString& path, unsigned long long& device, unsigned long long& file,
                   unsigned long long& born);

// Puts the file's content and attributes on the disk, by its name.
bool xqSyncPath(const wxString& path);

// Whether this process may write the existing file itself, by the file's own
// permission (an administrator may write any). A save replaces the file by
// a rename, which only the folder's permission governs: this keeps a file
// the user may not write from being replaced all the same.
bool xqMayWrite(const wxString& path);

// The length of a file's name as its file system counts it (bytes, or UTF-16
// units on Windows), and the most that a name in `folder` may have.
size_t xqNameLength(const wxString& name);
size_t xqNameMax(const wxString& folder);

// A file name as a person can read it. On Linux a name is bytes: stretches
// of valid UTF-8 show as such, any other byte as its ISO-8859-1 character.
wxString xqDisplayName(const wxString& name);

// A file's name (without its folder) as the file system will store it.
wxString xqStoredName(const wxString& name);

// The last system error, wxSysErrorCode(), told in German.
wxString xqSystemErrorText(unsigned long code);
