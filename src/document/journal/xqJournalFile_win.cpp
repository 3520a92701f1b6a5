// The journal file on Windows: opened for writing with others allowed only to
// read, so that a second process cannot write the same journal; the folder
// under %LOCALAPPDATA% is the user's alone.
#include "document/journal/xqJournalFile.h"

#include <wx/filename.h>
#include <wx/utils.h>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <csignal>

namespace
{
// Null while no journal is tracked. It holds one handle, so a second journal opened at the same
// time would take the first one's place.
std::atomic<void*> signalled{nullptr};

std::atomic<bool> recordUnderWay{false};

void syncAndEnd(int sig)
{
    // At most 500 waits of 10 ms, about 5 seconds, for a record under way to be finished, so that
    // the flush takes in the whole of it. After that the process ends even if the flag is still
    // set.
    for (int wait = 0; wait < 500 && recordUnderWay.load(); ++wait)
        Sleep(10);
    void* h = signalled.load();
    if (h)
        FlushFileBuffers(static_cast<HANDLE>(h));
    // The default action must be back before the raise: it ends the process, where this handler
    // would only be entered again.
    signal(sig, SIG_DFL);
    raise(sig);
}

// Fails with INVALID_HANDLE_VALUE, which is not null. The callers test for it before they set the
// member, since the other methods take any non-null handle as open.
HANDLE openHeld(const wxString& path, DWORD disposition)
{
    return CreateFileW(path.wc_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, disposition,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}
}  // namespace

xqJournalFile::~xqJournalFile()
{
    close();
}

xqJournalFile::xqJournalFile(xqJournalFile&& other) noexcept : handle(other.handle)
{
    // The source gives up the handle, or its destructor would close it under the new owner.
    other.handle = nullptr;
    track();
}

xqJournalFile& xqJournalFile::operator=(xqJournalFile&& other) noexcept
{
    if (this != &other) {
        close();
        handle = other.handle;
        other.handle = nullptr;
        track();
    }
    return *this;
}

void xqJournalFile::track()
{
    // An object without a handle leaves the stored one alone, as it may belong to another journal.
    if (handle)
        signalled.store(handle);
}

bool xqJournalFile::create(const wxString& path)
{
    close();
    HANDLE h = openHeld(path, CREATE_NEW);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    handle = h;
    track();
    return true;
}

bool xqJournalFile::open(const wxString& path)
{
    close();
    HANDLE h = openHeld(path, OPEN_EXISTING);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    handle = h;
    track();
    return true;
}

bool xqJournalFile::size(uint64_t& out) const
{
    LARGE_INTEGER size;
    if (!handle || !GetFileSizeEx(static_cast<HANDLE>(handle), &size) || size.QuadPart < 0)
        return false;
    out = static_cast<uint64_t>(size.QuadPart);
    return true;
}

// True only when all the bytes asked for were read. If the file ends sooner the result is false,
// though part of the buffer may be filled.
bool xqJournalFile::readAt(uint64_t offset, char* to, size_t size) const
{
    // Each read says where it reads; append goes to the end before it
    // writes, wherever a read left the file pointer.
    while (handle && size > 0) {
        OVERLAPPED at = {};
        // The offset goes in two halves of 32 bits: 0x100000010 gives Offset 0x10 and OffsetHigh
        // 1.
        at.Offset = static_cast<DWORD>(offset);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        // The count is a 32-bit DWORD, so a large read goes in pieces of at most 1 GiB: 2.5 GiB
        // takes at least three.
        const DWORD ask = static_cast<DWORD>(std::min<size_t>(size, 1u << 30));
        DWORD got = 0;
        if (!ReadFile(static_cast<HANDLE>(handle), to, ask, &got, &at) || got == 0)
            return false;
        to += got;
        offset += got;
        size -= got;
    }
    return handle != nullptr;
}

bool xqJournalFile::truncate(uint64_t size)
{
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(size);
    // The file is cut where its pointer stands, so the pointer moves first. A size beyond the end
    // makes the file longer.
    return handle && SetFilePointerEx(static_cast<HANDLE>(handle), at, nullptr, FILE_BEGIN) &&
           SetEndOfFile(static_cast<HANDLE>(handle));
}

// On false, part of the data may already be in the file; nothing here takes it back.
bool xqJournalFile::append(const char* data, size_t size)
{
    LARGE_INTEGER zero = {};
    if (!handle || !SetFilePointerEx(static_cast<HANDLE>(handle), zero, nullptr, FILE_END))
        return false;
    while (size > 0) {
        const DWORD ask = static_cast<DWORD>(std::min<size_t>(size, 1u << 30));
        DWORD put = 0;
        if (!WriteFile(static_cast<HANDLE>(handle), data, ask, &put, nullptr) || put == 0)
            return false;
        data += put;
        size -= put;
    }
    return true;
}

bool xqJournalFile::sync()
{
    return handle && FlushFileBuffers(static_cast<HANDLE>(handle));
}

void xqJournalFile::close()
{
    if (!handle)
        return;
    // The exchange clears the stored handle only if it is still this one, and overwrites its first
    // argument when it is not, hence the copy. It comes before CloseHandle, so that a handler
    // starting later does not find a closed handle.
    void* expected = handle;
    signalled.compare_exchange_strong(expected, nullptr);
    CloseHandle(static_cast<HANDLE>(handle));
    handle = nullptr;
}

bool xqJournalFile::isOpen() const
{
    return handle != nullptr;
}

bool xqJournalSetReadOnly(const wxString& path, bool readOnly)
{
    // This sets the whole set of attributes, not one bit: others such as hidden are dropped.
    return SetFileAttributesW(path.wc_str(), readOnly ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL) != 0;
}

bool xqJournalIsReadOnly(const wxString& path)
{
    const DWORD attributes = GetFileAttributesW(path.wc_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY) &&
           (attributes & FILE_ATTRIBUTE_READONLY);
}

bool xqJournalMakeFolder(const wxString& path)
{
    return wxFileName::Mkdir(path, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
}

// %LOCALAPPDATA% is the user's own: no other user writes there.
wxString xqJournalFolderProblem(const wxString& path)
{
    // An empty string means that nothing is wrong.
    return wxFileName::DirExists(path) ? wxString() : wxString::Format(L"Der Ordner \"%s\" fehlt.", path);
}

wxString xqJournalStateHome()
{
    wxString local;
    if (wxGetEnv("LOCALAPPDATA", &local) && !local.empty())
        return local;
    return wxGetHomeDir();
}

void xqJournalSyncOnSignals()
{
    signal(SIGTERM, syncAndEnd);
    signal(SIGINT, syncAndEnd);
}

void xqJournalRecordUnderWay(bool underWay)
{
    // Must be set back to false after each record, or syncAndEnd waits its full time.
    recordUnderWay.store(underWay);
}

// Windows runs a signal's handler on a thread of its own.
void xqJournalHoldEndingSignals(bool) {}
