// Whether the file system of a folder grants read leases at all, found out
// by taking one here, apart from the program: a lease test skips only where
// this probe is refused, and elsewhere requires the program's own lease.
// Linux only.
#pragma once

#include <wx/string.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

// Empty when a read lease on a new file in `dir` is granted; else the
// system's reason.
inline std::string leaseRefusedIn(const wxString& dir)
{
    const std::string path = (dir + "/lease-probe").utf8_string();
    const int made = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (made < 0)
        return std::string("no probe file: ") + std::strerror(errno);
    close(made);
    const int fd = open(path.c_str(), O_RDONLY);
    std::string why;
    if (fd < 0)
        why = std::string("the probe file does not open: ") + std::strerror(errno);
    else if (fcntl(fd, F_SETLEASE, F_RDLCK) != 0)
        why = std::string("the file system here grants no lease: ") + std::strerror(errno);
    else
        fcntl(fd, F_SETLEASE, F_UNLCK);
    if (fd >= 0)
        close(fd);
    unlink(path.c_str());
    return why;
}

// Skips the test where the folder's file system grants no lease.
#define SKIP_WITHOUT_LEASES(dir)                                   \
    do {                                                           \
        const std::string refused = leaseRefusedIn(dir);           \
        if (!refused.empty())                                      \
            GTEST_SKIP() << refused;                               \
    } while (false)
