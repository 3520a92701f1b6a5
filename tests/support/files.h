// Files for tests of either kind: a temporary folder of the test's own, and
// a file's bytes written and read whole.
#pragma once

#include <gtest/gtest.h>
#include <wx/filename.h>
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

// Bytes that must be the same, the first difference shown (the files are
// too long to be printed whole).
inline void expectSameBytes(const std::string& actual, const std::string& expected)
{
    if (actual == expected)
        return;
    size_t at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at])
        ++at;
    const size_t from = at > 40 ? at - 40 : 0;
    ADD_FAILURE() << "from byte " << from << ": " << testing::PrintToString(actual.substr(from, 80)) << " instead of "
                  << testing::PrintToString(expected.substr(from, 80));
}

// The folder a path names, in one spelling, to compare working folders.
inline wxString folderOf(const wxString& dir)
{
    return wxFileName::DirName(dir).GetFullPath();
}
