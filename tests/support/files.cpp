/*
 * Gives each test its own temporary folder and moves whole files between disk and memory in binary
 * mode, so that line ends and zero bytes come through unchanged.
 */
#include "files.h"

#include <wx/ffile.h>
#include <wx/filename.h>

#include <cstdlib>

TempDir::TempDir()
{
    // mkdtemp fills in the X's in place, so this has to be a writable array.
    char pattern[] = "/tmp/tarnel-test-XXXXXX";
    root = wxString::FromUTF8(mkdtemp(pattern));
}

TempDir::~TempDir()
{
    wxFileName::Rmdir(root, wxPATH_RMDIR_RECURSIVE);
}

wxString TempDir::path(const wxString& name) const
{
    return wxFileName(root + "/" + name).GetFullPath();  // native separators
}

wxString writeFile(const wxString& path, const std::string& bytes)
{
    wxFFile file(path, "wb");
    file.Write(bytes.data(), bytes.size());
    return path;
}

std::string readFile(const wxString& path)
{
    wxFFile file(path, "rb");
    if (!file.IsOpened())
        return std::string();
    std::string bytes(file.Length(), '\0');
    file.Read(&bytes[0], bytes.size());
    return bytes;
}
