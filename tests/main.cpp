// Test program: brings wxWidgets up once, then runs every test inside its
// event loop. A failed wx assertion throws, and a dialog that no test
// expected fails the test instead of waiting for a user who is not there.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/filefn.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/modalhook.h>
#include <wx/utils.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace
{
class UnexpectedDialogGuard : public wxModalDialogHook
{
protected:
    int Enter(wxDialog* dialog) override
    {
        ADD_FAILURE() << "unexpected dialog \"" << dialog->GetTitle().utf8_string() << "\"";
        return wxID_CANCEL;
    }
};

void throwingAssert(const wxString& file, int line, const wxString& func,
                    const wxString& cond, const wxString& msg)
{
    const std::string what = (file + ":" + wxString::Format("%d", line) + " " + func + ": " + cond +
                              " " + msg).utf8_string();
    // Throwing out of a destructor would end the run without a report.
    if (func.StartsWith("~"))
        ADD_FAILURE() << what;
    else
        throw std::runtime_error(what);
}

class TestApp : public wxApp
{
public:
    bool OnInit() override
    {
        SetVendorName("kessow");
        SetAppName("ROVArariz");
        SetExitOnFrameDelete(false);
        wxInitAllImageHandlers();
        guard.Register();
        wxSetAssertHandler(throwingAssert);
        // Errors that the toolkit reports go to the test output instead of a
        // message box that nobody would close.
        delete wxLog::SetActiveTarget(new wxLogStderr());
        return true;
    }

    int OnRun() override
    {
        CallAfter([this] {
            result = RUN_ALL_TESTS();
            ExitMainLoop();
        });
        wxApp::OnRun();
        return result;
    }

    int result = 1;

private:
    UnexpectedDialogGuard guard;
};

// Nobody's own settings are touched: HOME and the XDG folders point into a
// fresh temporary folder for the whole run, which goes afterwards. Its path.
std::string isolateHome()
{
    char pattern[] = "/tmp/tarnel-home-XXXXXX";
    const std::string home = mkdtemp(pattern);
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home + "/.cache").c_str(), 1);
    // The toolkit's own settings (the file chooser's) stay in memory.
    setenv("GSETTINGS_BACKEND", "memory", 1);
    return home;
}

// ThreadSanitizer runs a signal's handler only once the call it interrupted
// returns; a read lease's break arrives while the writer, this very process
// in most tests, waits in open() for the handler, so the two would wait for
// each other until the system ends the lease. Under it the lease's signal
// is taken first, and the program reads copies of files instead, as it does
// wherever something else in the process handles that signal.
void leaveLeasesUnderThreadSanitizer()
{
#if defined(__SANITIZE_THREAD__)
    std::signal(SIGRTMIN + 4, [](int) {});
#endif
}
}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // The list of tests, which ctest reads after each build, needs no window.
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
    const std::string home = isolateHome();
    leaveLeasesUnderThreadSanitizer();
    wxApp::SetInstance(new TestApp());
    const int result = wxEntry(argc, argv);
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    return result;
}
