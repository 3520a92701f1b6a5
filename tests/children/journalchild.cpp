// The program's main window on a file, running the journal test's scripted
// commands until the test kills it:
//   tarnel_journalchild PATH SEED PROGRESS
// After each command the number of commands done so far is written to the
// file PROGRESS, so that the test knows how far the window came. Started
// with the test's own HOME, so the journal lands where the test looks.
//   tarnel_journalchild --start MB PATH
// starts the window on PATH with only MB megabytes more of address space
// than the process has once the toolkit is up (as under `prlimit --as`),
// answers a question about a journal with Ja, and exits with 0 once the
// window shows the table; its cells with text go to standard output, one
// "row,column=text" a line (the text's first 60 bytes), and the messages to
// standard error.
//   tarnel_journalchild --paste-then-term PATH
// starts the window on PATH, pastes a block of more than a megabyte at B1
// (largePasteText) and sends itself SIGTERM while the paste's record is
// being written.
#include "addressroom.h"
#include "journalscript.h"

#include "app/dedez.h"

#include <wx/app.h>
#include <wx/file.h>
#include <wx/log.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/utils.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <csignal>

#include <unistd.h>

namespace
{
void abortOnAssert(const wxString& file, int line, const wxString& func, const wxString& cond, const wxString& msg)
{
    fprintf(stderr, "%s:%d %s: %s %s\n", static_cast<const char*>(file.utf8_str()), line,
            static_cast<const char*>(func.utf8_str()), static_cast<const char*>(cond.utf8_str()),
            static_cast<const char*>(msg.utf8_str()));
    std::abort();
}

// Every question is answered with Ja, and shown on standard error.
class AnswerYes : public wxModalDialogHook
{
protected:
    int Enter(wxDialog* dialog) override
    {
        if (auto* message = dynamic_cast<wxMessageDialog*>(dialog))
            std::fprintf(stderr, "? %s\n", static_cast<const char*>(message->GetMessage().utf8_str()));
        return wxID_YES;
    }
    void Exit(wxDialog*) override {}
};

class ChildApp : public wxApp
{
public:
    bool OnInit() override
    {
        if (argc != 4 && !(argc == 3 && argv.GetArguments()[1] == "--paste-then-term"))
            return false;
        SetVendorName("kessow");
        SetAppName("ROVArariz");
        wxSetAssertHandler(abortOnAssert);
        xqCoFi = new xqFile();
        const wxArrayString given = argv.GetArguments();
        if (given[1] == "--start")
            start(std::atol(given[2].utf8_str()), given[3]);
        if (given[1] == "--paste-then-term")
            pasteThenTerm(given[2]);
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
    [[noreturn]] void start(long room, const wxString& path)
    {
        delete wxLog::SetActiveTarget(new wxLogStderr());
        AnswerYes answer;
        answer.Register();
        wxArrayString args;
        args.Add("tarnel");
        args.Add(path);
        limitAddressRoom(room);
        frame = startMainWindow(args, false);
        wxLog::FlushActive();
        wxGrid* grid = xqCoFi->grid;
        for (int r = 0; r < grid->GetNumberRows(); ++r)
            for (int c = 0; c < grid->GetNumberCols(); ++c)
                if (!grid->GetCellValue(r, c).empty())
                    std::printf("%d,%d=%.60s\n", r, c, static_cast<const char*>(grid->GetCellValue(r, c).utf8_str()));
        std::fflush(stdout);
        std::fflush(stderr);
        std::_Exit(0);
    }

    [[noreturn]] void pasteThenTerm(const wxString& path)
    {
        xqJournalSyncOnSignals();
        wxArrayString args;
        args.Add("tarnel");
        args.Add(path);
        frame = startMainWindow(args, false);
        // The record goes on a thread of its own; the signal comes while
        // that thread is about to write it.
        xqJournalBeforeRecord = [] {
            kill(getpid(), SIGTERM);
            wxMilliSleep(300);
        };
        xqCoFi->grid->SetGridCursor(0, 1);
        wxString text = wxString::FromUTF8(largePasteText());
        frame->pasteCommand(text);
        // The signal's handler ends the process; this is not reached.
        for (;;)
            wxMilliSleep(1000);
    }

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
