// A process that saves one file through the program's own save and does
// nothing else, for the tests that trace a save or kill it part-way:
//   tarnel_savechild PATH CONTENT [STEP]
// writes CONTENT to PATH in two pieces and exits with 0 when the save is
// done, 1 when it failed. Given STEP (the number of an xqSaveStep), the
// process kills itself the moment the save reaches that step, the first time
// it does: no destructor, no cleaning up, as when the system ends it.
#include "document/xqSafeSave.h"
#include "document/xqSeams.h"

#include <wx/init.h>

#include <csignal>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    wxInitializer wx;
    if (argc > 3) {
        const int stop = std::atoi(argv[3]);
        xqFileSeams.atStep = [stop](xqSaveStep step) {
            if (static_cast<int>(step) == stop)
                std::raise(SIGKILL);
        };
    }
    const char* content = argv[2];
    const size_t size = std::strlen(content);
    const size_t half = size / 2;
    xqSafeSave save;
    const bool done = save.begin(wxString::FromUTF8(argv[1])) && save.write(content, half) &&
                      save.write(content + half, size - half) && save.commit();
    return done ? 0 : 1;
}
