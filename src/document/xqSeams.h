// Seams for the tests, empty in the program: the reader calls beforeRead
// between finding the file and opening it; the writer asks allowWrite before
// each write of the new content, and a false answer fails that write as a
// full disk would; a save calls atStep after each of its steps on disk, so
// that a test can end the process there as a crash would, and asks failStep
// before each step after the last write (tempSynced, replaced, folderSynced):
// true fails that step as an input/output error of the system would.
#pragma once

#include <wx/string.h>

#include <functional>

// The steps of a save over an existing file, in the order they happen.
enum class xqSaveStep
{
    bakLinked,       // the old file has a second, temporary name
    bakCreated,      // or, where it is copied: the copy's temporary file exists, empty
    bakWritten,      // it holds the old content, not yet synced
    bakSynced,       // the old content (linked or copied) is on the disk
    tempCreated,     // the new content's temporary file exists, empty
    bakInPlace,      // the old content renamed to NAME.bak
    partWritten,     // after each write of the new content
    tempSynced,      // the new content is whole and on the disk
    replaced,        // renamed over the file
    folderSynced,    // the renames are on the disk: the save is done
};

struct xqFileHooks
{
    std::function<void(const wxString& path)> beforeRead;
    std::function<bool()> allowWrite;
    std::function<void(xqSaveStep step)> atStep;
    std::function<bool(xqSaveStep step)> failStep;
};
extern xqFileHooks xqFileSeams;
