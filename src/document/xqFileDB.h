// The one document record: the grid that shows the table, the field
// separator, and the name of the file it came from or goes to. Also home of
// the delimited-file reader and writer.
#pragma once

#include <wx/filename.h>
#include <wx/string.h>

class wxGrid;

class xqFile
{
public:
    wxString setFile(wxString& path);
    wxString readGrFile(wxFileName& file);
    wxString saveGrFile(wxFileName& file);

    wxGrid* grid = nullptr;   // not owned: a child window of the grid panel
    int separator = 0;        // character code; its low 8 bits are the separator
    wxString fileName;        // name and extension, no folder
    wxString fullPath;        // as the last naming operation received it
};

// Set by the field scan when it looked for a closing quote; read when the
// cell text is made.
extern bool bDP;
