// What the tests and the process that saves for them (savechild.cpp) agree
// on beyond its command line.
#pragma once

// The exit code of a save ended at its step on Windows, where a process has
// no signal to die of: the one a shell gives a process killed by SIGKILL.
constexpr unsigned savechildKilled = 137;
