// Safe replacement of a file by new content.
#include "document/xqSafeSave.h"

#include "document/xqPlatform.h"
#include "document/xqSeams.h"

#include <wx/file.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/log.h>

#include <filesystem>
#include <random>

namespace
{
// The file a path ends at when its symbolic links are followed, whether or
// not that file exists yet; the path itself when it is no link.
wxString linkTarget(const wxString& path)
{
    namespace fs = std::filesystem;
    std::error_code error;
    fs::path at(&*path.fn_str());
    for (int hop = 0; hop < 40 && fs::is_symlink(fs::symlink_status(at, error)); ++hop) {
        const fs::path to = fs::read_symlink(at, error);
        if (error)
            break;
        at = to.is_absolute() ? to : at.parent_path() / to;
    }
    return wxString(at.c_str(), *wxConvFileName);
}

wxString folderOf(const wxString& path)
{
    const wxString folder = wxFileName(path).GetPath();
    return folder.empty() ? wxString(".") : folder;
}

// Creates a new file beside `name`, called NAME.xxxxxx, and opens it for
// writing. It is made exclusively, so that nothing that was there already
// is written through, and with `perms`. Empty when no file can be made.
wxString createBeside(const wxString& name, wxFile& file, int perms)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static std::mt19937 random{std::random_device{}()};
    std::uniform_int_distribution<int> pick(0, sizeof letters - 2);
    for (int attempt = 0; attempt < 100; ++attempt) {
        wxString candidate = name + '.';
        for (int i = 0; i < 6; ++i)
            candidate += letters[pick(random)];
        if (wxFileName::Exists(candidate, wxFILE_EXISTS_ANY | wxFILE_EXISTS_NO_FOLLOW))
            continue;
        if (file.Create(candidate, false, perms))
            return candidate;
        if (!wxFileName::Exists(candidate, wxFILE_EXISTS_ANY | wxFILE_EXISTS_NO_FOLLOW))
            break;  // not a clash of names: the folder does not let us
    }
    return wxString();
}

bool writeAll(wxFile& file, const void* data, size_t size)
{
    const char* at = static_cast<const char*>(data);
    while (size > 0) {
        const size_t done = file.Write(at, size);
        if (done == 0)
            return false;
        at += done;
        size -= done;
    }
    return true;
}

void reached(xqSaveStep step)
{
    if (xqFileSeams.atStep)
        xqFileSeams.atStep(step);
}

// The system's calls report nothing themselves; the user learns why the
// save did not happen, as from the class library's own file calls.
bool failed(const wchar_t* what, const wxString& path)
{
    wxLogSysError(what, path);
    return false;
}

const wchar_t* const noBackup = L"Die Sicherungskopie \"%s\" kann nicht angelegt werden";
const wchar_t* const notSaved = L"\"%s\" kann nicht gespeichert werden";

// Only the owner may open a temporary file until it has the permissions of
// the file it replaces: whoever opened it before could read all that is
// written to it later.
const int ownerOnly = wxS_IRUSR | wxS_IWUSR;
}  // namespace

xqSafeSave::xqSafeSave() = default;

xqSafeSave::~xqSafeSave()
{
    out.reset();  // closed first: Windows removes no open file
    if (!temp.empty())
        wxRemoveFile(temp);
    if (!bakTemp.empty())
        wxRemoveFile(bakTemp);
}

bool xqSafeSave::begin(const wxString& path)
{
    // A link is written through and stays a link; the copy of the old
    // content lies beside the name the user gave.
    target = linkTarget(path);
    // A folder, a device or a pipe under the name is not replaced.
    if (wxFileName::Exists(target) && !wxFile::Exists(target))
        return false;
    const bool replacing = wxFile::Exists(target);
    // Without its copy, the old content would be gone once the new one is in
    // place: no copy, no save.
    if (replacing && !keepOldContent(path))
        return false;

    out.reset(new wxFile);
    temp = createBeside(target, *out, replacing ? ownerOnly : wxS_DEFAULT);
    if (temp.empty())
        return false;
    reached(xqSaveStep::tempCreated);
    if (replacing && !xqTakeOverAttributes(target, temp))
        return failed(notSaved, path);
    return true;
}

bool xqSafeSave::keepOldContent(const wxString& path)
{
    const wxString bak = path + ".bak";
    xqFileBytes old;
    if (!xqLoadFile(path, old))
        return failed(noBackup, bak);
    wxFile copy;
    bakTemp = createBeside(bak, copy, ownerOnly);
    if (bakTemp.empty())
        return false;
    reached(xqSaveStep::bakCreated);
    if (!xqTakeOverAttributes(path, bakTemp))
        return failed(noBackup, bak);
    if (!writeAll(copy, old.data, old.size))
        return false;
    old = xqFileBytes();  // Windows replaces no file while it is mapped
    reached(xqSaveStep::bakWritten);
    if (!xqSyncFile(copy) || !copy.Close())
        return failed(noBackup, bak);
    reached(xqSaveStep::bakSynced);
    if (!xqReplaceFile(bakTemp, bak))
        return failed(noBackup, bak);
    bakTemp.clear();
    bakFolder = folderOf(path);
    reached(xqSaveStep::bakInPlace);
    return true;
}

bool xqSafeSave::write(const void* data, size_t size)
{
    if (!out || (xqFileSeams.allowWrite && !xqFileSeams.allowWrite()))
        return false;
    if (!writeAll(*out, data, size))
        return false;
    reached(xqSaveStep::partWritten);
    return true;
}

bool xqSafeSave::commit()
{
    if (!out || !out->IsOpened())
        return false;
    if (!xqSyncFile(*out) || !out->Close())
        return failed(notSaved, target);
    reached(xqSaveStep::tempSynced);
    if (!xqReplaceFile(temp, target))
        return failed(notSaved, target);
    temp.clear();
    reached(xqSaveStep::replaced);
    // Until the folder is on the disk, a power cut could bring back the old
    // name; the save is not done before. When the name is a link into
    // another folder, NAME.bak was renamed in the link's folder.
    const wxString folder = folderOf(target);
    if (!xqSyncFolder(folder) || (!bakFolder.empty() && bakFolder != folder && !xqSyncFolder(bakFolder)))
        return failed(notSaved, target);
    reached(xqSaveStep::folderSynced);
    return true;
}
