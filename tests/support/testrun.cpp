/*
 * Points the process's environment at a throwaway home, turns failed toolkit assertions into test
 * failures, and occupies one real-time signal under ThreadSanitizer.
 */
#include "testrun.h"

#include <gtest/gtest.h>
#include <wx/debug.h>
#include <wx/string.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

TestHome::TestHome()
{
    // A writable array, because mkdtemp replaces the six X's in place with the unique suffix.
    char pattern[] = "/tmp/tarnel-home-XXXXXX";
    home = mkdtemp(pattern);
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home + "/.cache").c_str(), 1);
    // The toolkit's own settings (the file chooser's) stay in memory.
    setenv("GSETTINGS_BACKEND", "memory", 1);
}

TestHome::~TestHome()
{
    // The error_code overload reports a failed removal here instead of throwing out of the
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
}

namespace
{
void throwingAssert(const wxString& file, int line, const wxString& func, const wxString& cond, const wxString& msg)
{
    // Reads like "a.cpp:12 f: cond msg"; after ADD_FAILURE the handler returns and the destructor
    // runs on.
    const std::string what =
        (file + ":" + wxString::Format("%d", line) + " " + func + ": " + cond + " " + msg).utf8_string();
    // Throwing out of a destructor would end the run without a report.
    if (func.StartsWith("~"))
        ADD_FAILURE() << what;
    else
        throw std::runtime_error(what);
}
}  // namespace

void throwOnAssert()
{
    wxSetAssertHandler(throwingAssert);
}

void leaveLeasesUnderThreadSanitizer()
{
#if defined(__SANITIZE_THREAD__)
    // The empty handler matters only by being installed, which makes the signal's disposition no
    // longer the default.
    std::signal(SIGRTMIN + 4, [](int) {});
#endif
}
