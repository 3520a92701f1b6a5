// Files for tests of either kind: a temporary folder of the test's own, and
// a file's bytes written and read whole.
#pragma once

#include <wx/string.h>

#include <string>

// A temporary folder, removed with everything in it at the end of the test.
class TempDir
{
public:
    TempDir();
    ~TempDir();
    wxString path(const wxString& name) const;
    const wxString& dir() const { return root; }

private:
    wxString root;
};

// Writes bytes to a file; returns the full path.
wxString writeFile(const wxString& path, const std::string& bytes);
// Reads a file's bytes; empty when it cannot be read.
std::string readFile(const wxString& path);
