// Put in front of every source of the Windows test build: the two POSIX
// calls that the shared test scaffolding (tests/support/) makes, which
// MinGW's C library lacks. Declarations only, so that no Windows header
// leaks into the tests.
#pragma once

#ifdef __cplusplus
// Creates a fresh folder in the system's temporary folder, named after the
// last part of `pattern` with its trailing XXXXXX made unique; returns its
// UTF-8 path (valid until the next call), or null.
char* mkdtemp(char* pattern);
// Sets an environment variable of the process.
int setenv(const char* name, const char* value, int overwrite);
#endif
