// A process that saves one file through the program's own save and does
// nothing else, for the tests that trace a save or kill it part-way:
//   tarnel_savechild [--as UID] PATH CONTENT [STEP]
// writes CONTENT to PATH in two pieces and exits with 0 when the save is
// done, 1 when it failed; what it reports to the user goes to standard
// error. Given --as (and started as root), it first becomes that user, for
// the permissions that root's own saves pass over. Given STEP (the number of
// an xqSaveStep), the process kills itself the moment the save reaches that
// step, the first time it does: no destructor, no cleaning up, as when the
// system ends it (SIGKILL; on Windows TerminateProcess, exit code
// savechildKilled).
//   tarnel_savechild --lease [--taken] PATH
// loads PATH as the program does and exits with 0 when it then holds a
// lease on the file, 1 when not. Given --taken, a handler of another part
// of the process has the lease's signal first; 2 means it was replaced.
//   tarnel_savechild --open PATH
// loads PATH into a table as the program does and exits with 0 when it
// did, 1 when it refused the file (with its message on standard error).
// Given --room MB (after --as), the save or the load may take only that many
// more megabytes of address space than the process has when it starts
// them, as under `prlimit --as`.
// Leases, users and the address-space limit are Linux's: Windows has none
// of these options.
#include "document/xqFileDB.h"
#include "document/system/xqPlatform.h"
#include "document/save/xqSafeSave.h"
#include "document/xqSeams.h"
#include "savechild.h"
#ifndef __WINDOWS__
#include "addressroom.h"
#endif

#include <wx/init.h>

#ifdef __WINDOWS__
#include <windows.h>
#else
#include <grp.h>
#include <sys/prctl.h>
#include <unistd.h>
#endif

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace
{
// Ends the process at once, as the system would.
[[noreturn]] void dieNow()
{
#ifdef __WINDOWS__
    TerminateProcess(GetCurrentProcess(), savechildKilled);
#else
    std::raise(SIGKILL);
#endif
    std::abort();
}

#ifndef __WINDOWS__
// Megabytes of address space the work may take; 0: no limit.
long room = 0;
#endif

// Limits the address space to what the process has now and `room` more.
void limitRoom()
{
#ifndef __WINDOWS__
    if (room != 0)
        limitAddressRoom(room);
#endif
}

int openFile(const char* path)
{
    wxInitializer wx;
    xqFile record;
    record.makeTable(1, 1);
    wxFileName name(wxString::FromUTF8(path));
    limitRoom();
    return record.readGrFile(name).empty() ? 1 : 0;
}

#ifndef __WINDOWS__
void foreignHandler(int) {}

// Whether this process holds a lease, as the system lists it.
bool holdsLease()
{
    std::ifstream in("/proc/locks");
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string number, type, state, mode;
        long pid = 0;
        if (fields >> number >> type >> state >> mode >> pid && type == "LEASE" && pid == getpid())
            return true;
    }
    return false;
}

int leaseCheck(int argc, char** argv)
{
    const bool taken = argc > 3 && std::strcmp(argv[2], "--taken") == 0;
    const int leaseSignal = SIGRTMIN + 4;
    if (taken)
        std::signal(leaseSignal, foreignHandler);
    wxInitializer wx;
    xqFileBytes bytes;
    if (!xqLoadFile(wxString::FromUTF8(argv[argc - 1]), bytes))
        return 3;
    struct sigaction now;
    sigaction(leaseSignal, nullptr, &now);
    if (taken && now.sa_handler != foreignHandler)
        return 2;
    return holdsLease() ? 0 : 1;
}
#endif
}  // namespace

int main(int argc, char** argv)
{
#ifndef __WINDOWS__
    if (argc > 2 && std::strcmp(argv[1], "--lease") == 0)
        return leaseCheck(argc, argv);
    if (argc > 2 && std::strcmp(argv[1], "--as") == 0) {
        const uid_t user = static_cast<uid_t>(std::atoi(argv[2]));
        if (setgroups(0, nullptr) != 0 || setgid(user) != 0 || setuid(user) != 0)
            return 3;
        // The change of user makes the process one that nothing may trace,
        // which the leak checker of the sanitizer build needs to do.
        prctl(PR_SET_DUMPABLE, 1);
        argv += 2;
        argc -= 2;
    }
    if (argc > 2 && std::strcmp(argv[1], "--room") == 0) {
        room = std::atol(argv[2]);
        argv += 2;
        argc -= 2;
    }
#endif
    if (argc > 2 && std::strcmp(argv[1], "--open") == 0)
        return openFile(argv[2]);
    if (argc < 3)
        return 2;
    wxInitializer wx;
    if (argc > 3) {
        const int stop = std::atoi(argv[3]);
        xqFileSeams.atStep = [stop](xqSaveStep step) {
            if (static_cast<int>(step) == stop)
                dieNow();
        };
    }
    const char* content = argv[2];
    const size_t size = std::strlen(content);
    const size_t half = size / 2;
    limitRoom();
    xqSafeSave save;
    const bool done = save.begin(wxString::FromUTF8(argv[1])) && save.write(content, half) &&
                      save.write(content + half, size - half) && save.commit();
    return done ? 0 : 1;
}
