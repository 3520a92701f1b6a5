// The one document record: the grid that shows the table, the field
// separator, and the name of the file it came from or goes to. Also home of
// the delimited-file reader and writer.
#pragma once

#include <wx/filename.h>
#include <wx/string.h>

#include "document/xqSeams.h"

#include <functional>
#include <vector>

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

// The separator character of a separator code: its low 8 bits.
wxUniChar separatorChar(int code);

// The delimited format, as the reader cuts it.

// End of the field that starts at `start` (before the line's end): the first
// separator that is not inside a quoted stretch, or the line's end. Sets
// bDP when it looked for a closing quote.
int scanField(const wxString& line, int start, wxUniChar sep);
// The same on the characters [start, end) of a line: the field's end.
const wxChar* scanField(const wxChar* start, const wxChar* end, wxChar sep);

// The cell text of a field the scan just delimited: the enclosing quotes go
// only when the scan looked for them and there is more than the two quotes.
wxString cellText(const wxString& field);
// The same for the field [start, stop), into `cell`, reusing its memory.
void cellText(const wxChar* start, const wxChar* stop, wxString& cell);

struct xqField
{
    wxString text;  // what the cell shows
    int length;     // characters the field takes in the line, quotes included
};

// A line cut into its fields. An empty line has none; a separator at the
// very end counts one more, empty, field.
std::vector<xqField> splitLine(const wxString& line, wxUniChar sep);

// The delimited format, as the writer produces it.

// One written row from its cells (column 0 onwards): the cells up to the last
// non-empty one, joined by the separator, those that hold the separator
// between double quotes, then CR LF.
wxString buildLine(const std::vector<wxString>& cells, wxUniChar sep);
