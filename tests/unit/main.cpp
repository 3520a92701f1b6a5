// Test program of the document alone: wxWidgets' base brought up without a
// window or an event loop, in the C locale, with nobody's own settings
// touched.
#include "testrun.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/init.h>
#include <wx/log.h>

#include <clocale>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // The list of tests, which ctest reads after each build.
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
    std::setlocale(LC_ALL, "C");
    const TestHome home;
    leaveLeasesUnderThreadSanitizer();
    wxInitializer base(argc, argv);
    if (!base.IsOk())
        return 1;
    // The console application object that the initializer made: wxTheApp
    // would name the window library's.
    wxAppConsole* app = wxAppConsole::GetInstance();
    app->SetVendorName("kessow");
    app->SetAppName("ROVArariz");
    throwOnAssert();
    // What the document reports goes to the test output.
    delete wxLog::SetActiveTarget(new wxLogStderr());
    return RUN_ALL_TESTS();
}
