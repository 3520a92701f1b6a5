// The system clipboard, as the copy and paste commands and the cell editor's
// paste use it: each opens and closes it within the call. Putting fails when
// it cannot be opened; taking gives the empty text when it cannot be opened
// or offers no text.
#pragma once

#include <wx/string.h>

#include <string>

#include <cstdio>
#include <memory>

// UTF-8 text for the clipboard, taken in pieces: up to its first NUL, as
// the clipboard serves it. A large text goes on into a temporary file of
// the system's, which only the user may read and which goes with the
// text: the process does not keep hundreds of megabytes in memory for a
// paste that may never come, and the system may page the file out.
class xqClipText
{
public:
    xqClipText() = default;
    ~xqClipText();
    xqClipText(const xqClipText&) = delete;
    xqClipText& operator=(const xqClipText&) = delete;

    // Takes the piece over (and empties it).
    void add(std::string& piece);
    size_t size() const { return length; }
    // Whether Latin-1 holds every character of the text.
    bool fitsLatin1() const { return latin1; }
    // The text's bytes into `out`, which has room for size() of them.
    bool read(char* out) const;
    // Texts of this many bytes and more go into the file.
    static size_t spoolFrom;
    // The most bytes a text may have: GTK hands a text to another program
    // with its length in an int. Tests lower it.
    static size_t most;

private:
    void spool();
    void unspool(size_t written);

    std::string text;  // the text while it is not in the file
    std::FILE* file = nullptr;
    size_t length = 0;
    bool ended = false;        // a NUL came
    bool spoolFailed = false;  // no file to be had: memory it is
    bool lost = false;
    bool latin1 = true;
};

bool putClipboardText(const wxString& text);
// The same for text already in UTF-8, which the clipboard takes over: no
// wide copy is made unless a program asks for the locale's encoding.
bool putClipboardUtf8(std::unique_ptr<xqClipText> text);
// The clipboard's text, under the busy cursor while its owner takes its
// time. An owner that says nothing for xqClipboardPatienceMs (before it
// answers, or between two pieces of a text it sends in pieces), or that goes
// away meanwhile, gives the empty text, and the user is told; Escape gives
// the wait up without a word. A text too large for the memory left throws
// std::bad_alloc.
wxString takeClipboardText();
extern long xqClipboardPatienceMs;
