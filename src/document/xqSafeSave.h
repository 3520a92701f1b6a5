// Replacing a file by new content so that the old content is never lost:
// the old file is copied to NAME.bak first, the new content goes to a
// temporary file beside the file, and only a complete, synced temporary file
// takes the file's place.
#pragma once

#include <wx/string.h>

#include <cstddef>
#include <memory>

class wxTempFile;

class xqSafeSave
{
public:
    xqSafeSave();
    // Without a commit, the temporary file goes and the file stays as it was.
    ~xqSafeSave();
    xqSafeSave(const xqSafeSave&) = delete;
    xqSafeSave& operator=(const xqSafeSave&) = delete;

    // Prepares the save to `path`, the name the user gave: makes the .bak
    // copy of an existing file and opens the temporary file. A link is
    // written through and stays a link. False when the save cannot go on: a
    // folder or device under the name, no .bak copy, no temporary file.
    bool begin(const wxString& path);
    // Appends bytes of the new content.
    bool write(const void* data, size_t size);
    // Puts the new content in the file's place.
    bool commit();

private:
    std::unique_ptr<wxTempFile> out;
};
