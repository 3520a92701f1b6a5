// Replacing a file by new content so that a failure or a crash at any moment
// leaves the file whole, with either its old or its new content:
//   1. the old file gets a second name, a hard link beside NAME.bak, is
//      synced, and that name is renamed to NAME.bak: the old file itself is
//      the copy, and not a byte of it is read or written again. Where the
//      file system has no links, or the file has other names already, the
//      old content is copied to a temporary file instead, synced and
//      renamed to NAME.bak, so that the copy is whole before it counts;
//   2. the new content goes to a temporary file beside the file and is
//      synced;
//   3. that file is renamed over the file, which is never missing, and the
//      folder is synced so that the new name survives a power cut.
// A crash can leave a temporary file behind (NAME.xxxxxx or NAME.bak.xxxxxx,
// six random characters; tarnel.xxxxxx where such a name would be too long);
// NAME and NAME.bak always hold whole content. The next save removes such a
// name where it is provably ours: a second name of the file or its .bak, or
// a new content's file that a mark in the state folder names with its
// identity, that is still the user's and that no live save holds.
//
// Every save that does not happen says why, through the toolkit's error
// reporting, naming the file the user gave.
#pragma once

#include <wx/string.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

class wxFile;
struct xqFileIdentity;

class xqSafeSave
{
public:
    xqSafeSave();
    // Without a commit, the temporary files go and the file stays as it was.
    ~xqSafeSave();
    xqSafeSave(const xqSafeSave&) = delete;
    xqSafeSave& operator=(const xqSafeSave&) = delete;

    // Prepares the save to `path`, the name the user gave: makes the .bak
    // copy of an existing file and opens the temporary file. A link is
    // written through and stays a link. False when the save cannot go on: a
    // folder or device under the name, a file the user may not write, a name
    // too long for its .bak, no .bak copy, no temporary file.
    bool begin(const wxString& path);
    // Appends bytes of the new content.
    bool write(const void* data, size_t size);
    // Puts the new content in the file's place.
    bool commit();
    // Whether the new content took the file's place, also where a step
    // after that failed: the file under the name is then the one written.
    bool replacedFile() const { return replaced; }

    // Called now and then while the old content is copied, before the new
    // content is written: the save is under way from its first moment.
    std::function<void()> waiting;
    // Set for a save over the file the window read: the name may then be a
    // symbolic link only if it was one, saying this, when the file was read
    // (empty: no link at all).
    std::optional<wxString> onlyLink;

private:
    bool prepare();
    bool keepOldContent();
    bool copyOldContent(const wxString& bak, const wxString& noBackup);
    // The kept old content becomes NAME.bak.
    bool bakInPlace();
    wxString noBackupMessage() const;
    bool putInPlace();
    // The mark that names the new content's file while it exists.
    void markTemp();
    void unmarkTemp();
    // Notes what failed, with the system's reason when `withReason`; false.
    bool failed(const wxString& what, bool withReason = true);
    bool failedWith(const wxString& what, unsigned long error);
    // Tells the user what was noted; false.
    bool reportFailure();

    wxString user;        // the name the user gave
    wxString target;      // the file that gets the new content: a link's end
    wxString bakFolder;   // where a new NAME.bak lies, beside the name the user gave
    wxString bakTemp;     // the .bak copy until it is renamed
    wxString temp;        // the new content until it is renamed
    wxString tempMark;    // the mark of it, where one was made
    std::unique_ptr<wxFile> out;
    wxString problem;     // what failed, for the user
    unsigned long code = 0;  // the system's error, if it gave one
    bool replaced = false;
};

// How the file under a name stands against the one a window read there.
enum class xqFileChange
{
    none,      // the same file, unchanged; or nothing under the name to lose
    changed,   // the same file, with another size or modification time
    replaced,  // another file under the name
    newLink,   // a symbolic link that was not there then, or says another target
};
xqFileChange xqCompareFile(const xqFileIdentity& read, const xqFileIdentity& now);

// Tells the user that the table was not saved to `path`, and why.
void xqReportNotSaved(const wxString& path, const wxString& why);

// A path short enough for a message window: the start and the end of a long
// one, with an ellipsis between.
wxString xqShortPath(const wxString& path);
