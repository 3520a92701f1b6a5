// Test program: brings wxWidgets up once, then runs every test inside its
// event loop. A failed wx assertion throws, and a dialog that no test
// expected fails the test instead of waiting for a user who is not there.
#include "testrun.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/modalhook.h>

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
        throwOnAssert();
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
}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // The list of tests, which ctest reads after each build, needs no window.
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
    const TestHome home;
    leaveLeasesUnderThreadSanitizer();
    wxApp::SetInstance(new TestApp());
    return wxEntry(argc, argv);
}
