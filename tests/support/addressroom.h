// For the child programs that run under a limit of memory, as
// `prlimit --as` sets one (POSIX only).
#pragma once

#include <fstream>

#include <sys/resource.h>
#include <unistd.h>

// Limits the address space to what the process has now and `megabytes`
// more.
inline void limitAddressRoom(long megabytes)
{
    std::ifstream statm("/proc/self/statm");
    unsigned long pages = 0;
    statm >> pages;
    const rlim_t most = static_cast<rlim_t>(pages) * sysconf(_SC_PAGESIZE) + (static_cast<rlim_t>(megabytes) << 20);
    const struct rlimit limit = {most, most};
    setrlimit(RLIMIT_AS, &limit);
}
