// The program's main window on a file, running the journal test's scripted
// commands until the test kills it:
//   tarnel_journalchild PATH SEED PROGRESS
// After each command the number of commands done so far is written to the
// file PROGRESS, so that the test knows how far the window came. Started
// with the test's own HOME, so the journal lands where the test looks.
#include "journalscript.h"

#include "app/dedez.h"

#include <wx/app.h>
#include <wx/file.h>
#include <wx/utils.h>

#include <cstdlib>
#include <string>

namespace
{
void abortOnAssert(const wxString& file, int line, const wxString& func, const wxString& cond, const wxString& msg)
{
    fprintf(stderr, "%s:%d %s: %s %s\n", static_cast<const char*>(file.utf8_str()), line,
            static_cast<const char*>(func.utf8_str()), static_cast<const char*>(cond.utf8_str()),
            static_cast<const char*>(msg.utf8_str()));
    std::abort();
}

class ChildApp : public wxApp
{
public:
    bool OnInit() override
    {
        if (argc != 4)
            return false;
        SetVendorName("kessow");
        SetAppName("ROVArariz");
        wxSetAssertHandler(abortOnAssert);
        xqCoFi = new xqFile();
        const wxArrayString given = argv.GetArguments();
        wxArrayString args;
        args.Add("tarnel");
        args.Add(given[1]);
        frame = startMainWindow(args, false);
        script = std::make_unique<JournalScript>(static_cast<uint32_t>(std::stoul(given[2].ToStdString())));
        if (!progress.Open(given[3], wxFile::write))
            return false;
        CallAfter(&ChildApp::next);
        return true;
    }

private:
    void next()
    {
        script->step(frame);
        ++done;
        // One write of ten digits at the start: never seen half done.
        const std::string digits = wxString::Format("%010d", done).ToStdString();
        progress.Seek(0);
        progress.Write(digits.data(), 10);
        CallAfter(&ChildApp::next);
    }

    xqFrame* frame = nullptr;
    std::unique_ptr<JournalScript> script;
    wxFile progress;
    int done = 0;
};
}  // namespace

wxIMPLEMENT_APP_NO_MAIN(ChildApp);

int main(int argc, char** argv)
{
    return wxEntry(argc, argv);
}
