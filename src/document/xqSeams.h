// Seams for the tests, empty in the program: the reader calls beforeRead
// between finding the file and opening it; the writer asks allowWrite before
// each write of the new content, and a false answer fails that write as a
// full disk would.
#pragma once

#include <wx/string.h>

#include <functional>

struct xqFileHooks
{
    std::function<void(const wxString& path)> beforeRead;
    std::function<bool()> allowWrite;
};
extern xqFileHooks xqFileSeams;
