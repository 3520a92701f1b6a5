// The application object: start-up, the one persisted setting, and exit.
#pragma once

#include <wx/app.h>
#include <wx/arrstr.h>

class wxConfigBase;
class xqFrame;

// The main window, once shown. Nothing reads it back: the window reaches
// everything through the document record, and the toolkit owns the window.
extern xqFrame* xqnFrame;

class xqApp : public wxApp
{
public:
    bool OnInit() override;
    ~xqApp() override;
};

// The pieces of start-up and exit, kept apart from the application object so
// that they can run against a test's own settings store and arguments.

// True when the stored convention is English (separator ",").
bool readEng(wxConfigBase& conf);
// Stores the convention of the separator; other separators leave it alone.
void writeEng(wxConfigBase& conf, int separator);
// Records the file named by args[1] (if any), sets the separator from `eng`,
// builds and shows the main window.
xqFrame* startMainWindow(const wxArrayString& args, bool eng);
