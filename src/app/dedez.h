// The application object: start-up, the one persisted setting, and exit.
#pragma once

#include <wx/app.h>
#include <wx/arrstr.h>
#include <wx/generic/logg.h>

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
// The toolkit's own texts (the file chooser, its questions, the buttons it
// labels) follow the system's language; numbers stay as C writes them.
void useSystemLanguage();

// Shows the errors the program and the toolkit report under the program's
// name: wx would title them with the settings store's name and "Error".
class xqLog : public wxLogGui
{
private:
    void DoShowSingleLogMessage(const wxString& message, const wxString& title, int style) override;
    void DoShowMultipleLogMessages(const wxArrayString& messages, const wxArrayInt& severities,
                                   const wxArrayLong& times, const wxString& title, int style) override;
};

// What a failed check of the toolkit's does in the program users run: it is
// written to standard error, and the program goes on. Debian's toolkit would
// show its debugging dialog instead, where a wrong answer ends the program.
void logAssertion(const wxString& file, int line, const wxString& func, const wxString& cond, const wxString& msg);

// Records the file named by args[1] (if any), sets the separator from `eng`,
// builds and shows the main window.
xqFrame* startMainWindow(const wxArrayString& args, bool eng);
