// Document record: file naming, and the delimited-file reader and writer.
#include "document/xqFileDB.h"

#include <wx/filefn.h>

bool bDP = false;

wxString xqFile::setFile(wxString& path)
{
    wxFileName name;
    name.Assign(path);
    const wxString dir = name.GetPath(wxPATH_GET_VOLUME);
    if (!dir.empty())
        wxSetWorkingDirectory(dir);
    fullPath = name.GetFullPath();
    fileName = name.GetFullName();
    return fileName;
}

wxString xqFile::readGrFile(wxFileName& WXUNUSED(file))
{
    return wxString();
}

wxString xqFile::saveGrFile(wxFileName& WXUNUSED(file))
{
    return wxString();
}
