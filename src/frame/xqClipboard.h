// The system clipboard, as the copy and paste commands use it: each opens and
// closes it within the call. Putting fails when it cannot be opened; taking
// gives the empty text when it cannot be opened or offers no text.
#pragma once

#include <wx/string.h>

#include <string>

bool putClipboardText(const wxString& text);
// The same for text already in UTF-8, which the clipboard takes over: no
// wide copy is made unless a program asks for the locale's encoding.
bool putClipboardUtf8(std::string&& text);
wxString takeClipboardText();
