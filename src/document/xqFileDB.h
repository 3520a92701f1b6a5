// The one document record: the table, the grid that shows it, the field
// separator, and the name of the file it came from or goes to. Also home of
// the delimited-file reader and writer.
#pragma once

#include <wx/filename.h>
#include <wx/string.h>

#include "document/system/xqPlatform.h"
#include "document/xqSeams.h"
#include "document/xqWork.h"

#include <climits>
#include <memory>

class wxGrid;
class xqTableModel;

class xqFile
{
public:
    xqFile();
    ~xqFile();

    wxString setFile(wxString& path);
    // Files of more than `rowLimit` lines, or whose widest line gives more
    // than `colLimit` columns, are refused: the view could not reach the
    // rows or columns beyond.
    wxString readGrFile(wxFileName& file, size_t rowLimit = INT_MAX, size_t colLimit = INT_MAX - 1);
    // With `overRead`, the save goes over the file the window read (see
    // `identity`): a symbolic link under the name is followed only when it
    // was there, the same, when the file was read or last saved. Running
    // out of memory throws std::bad_alloc; the file stays as it was.
    wxString saveGrFile(wxFileName& file, bool overRead = false);

    // A new, empty table of the given size, owned by the record. The grid
    // that shows it reads it through an adapter of its own (grid/xqGridTable.h)
    // and must go before the record does.
    xqTableModel* makeTable(int rows, int cols);
    xqTableModel* table() const { return model.get(); }

    wxGrid* grid = nullptr;  // not owned: a child window of the grid panel
    int separator = 0;       // character code; its low 8 bits are the separator
    // A file that names its separator (by a first line "sep=X", or by a
    // name ending in ".tsv" or ".tab") is read and written with it; the
    // separator chosen before stays what the next file is read with that
    // names none, and what the setting keeps.
    bool separatorFromFile = false;
    int chosenSeparator = 0;  // while separatorFromFile
    int choiceOfSeparator() const { return separatorFromFile ? chosenSeparator : separator; }
    wxString fileName;        // name and extension, no folder
    wxString fullPath;        // as the last naming operation received it
    xqWorkStarter startWork;  // set by the window that shows long work
    // The file under `fullPath` as the last load or save found it, so that
    // a save can tell whether the name still leads there, unchanged.
    xqFileIdentity identity;

private:
    std::unique_ptr<xqWork> work(const wxString& title, const wxString& name) const;

    std::unique_ptr<xqTableModel> model;
};

// The one document record, created and deleted by the application object.
extern xqFile* xqCoFi;

// The separator character of a separator code: its low 8 bits.
char separatorChar(int code);
