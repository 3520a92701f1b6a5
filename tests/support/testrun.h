// What both test programs set up before their first test.
#pragma once

#include <string>

// Nobody's own settings are touched: HOME and the XDG folders point into a
// fresh temporary folder while an object of this class lives, and the
// folder goes with it.
class TestHome
{
public:
    TestHome();
    ~TestHome();
    TestHome(const TestHome&) = delete;
    TestHome& operator=(const TestHome&) = delete;

private:
    std::string home;
};

// A failed wx assertion throws, so that it fails its test instead of
// asking a user who is not there (in a destructor it is told as a failure).
void throwOnAssert();

// ThreadSanitizer runs a signal's handler only once the call it interrupted
// returns; a read lease's break arrives while the writer, this very process
// in most tests, waits in open() for the handler, so the two would wait for
// each other until the system ends the lease. Under it the lease's signal
// is taken first, and the program reads copies of files instead, as it does
// wherever something else in the process handles that signal.
void leaveLeasesUnderThreadSanitizer();
