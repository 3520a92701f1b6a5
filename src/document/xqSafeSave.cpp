// Safe replacement of a file by new content.
#include "document/xqSafeSave.h"

#include "document/xqSeams.h"

#include <wx/file.h>
#include <wx/filefn.h>
#include <wx/filename.h>

#include <filesystem>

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
}  // namespace

xqSafeSave::xqSafeSave() = default;

xqSafeSave::~xqSafeSave() = default;

bool xqSafeSave::begin(const wxString& path)
{
    // A link is written through and stays a link; the copy of the old
    // content lies beside the name the user gave.
    const wxString target = linkTarget(path);
    // A folder, a device or a pipe under the name is not replaced.
    if (wxFileName::Exists(target) && !wxFile::Exists(target))
        return false;
    // Without its copy, the old content would be gone once the new one is in
    // place: no copy, no save.
    if (wxFile::Exists(path) && !wxCopyFile(path, path + ".bak", true))
        return false;
    // The temporary file takes over the target's permissions.
    out.reset(new wxTempFile);
    return out->Open(target);
}

bool xqSafeSave::write(const void* data, size_t size)
{
    if (xqFileSeams.allowWrite && !xqFileSeams.allowWrite())
        return false;
    return size == 0 || out->Write(data, size);
}

bool xqSafeSave::commit()
{
    return out->Flush() && out->Commit();
}
