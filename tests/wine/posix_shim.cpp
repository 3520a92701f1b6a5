// mkdtemp and setenv for the Windows test build (see posix_shim.h).
#include "wine/posix_shim.h"

#include <windows.h>

#include <cstdlib>
#include <string>

namespace
{
// Asks for the size first, then fills a buffer of that size; a failed conversion gives an empty
// string.
std::string utf8(const std::wstring& text)
{
    // Length -1 makes the count include the terminating null: "ab" gives 3, so the string gets 2
    // characters.
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string out(size > 0 ? size - 1 : 0, '\0');
    if (size > 1)
        WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, &out[0], size, nullptr, nullptr);
    return out;
}
}  // namespace

char* mkdtemp(char* pattern)
{
    // The pattern names a POSIX folder (/tmp); the folder goes into the
    // temporary folder Windows gives the user instead.
    std::string name(pattern);
    // Without a slash, npos + 1 wraps to 0 and the whole name is kept.
    name = name.substr(name.find_last_of('/') + 1);
    if (name.size() < 6 || name.compare(name.size() - 6, 6, "XXXXXX") != 0)
        return nullptr;
    name.resize(name.size() - 6);
    wchar_t temp[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, temp);
    if (length == 0 || length > MAX_PATH)
        return nullptr;
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::wstring dir(temp, length);
        for (char c : name)
            dir += static_cast<wchar_t>(c);
        // The attempt number changes the seed, so a retry within the same tick tries another name.
        unsigned long long mix = GetTickCount64() * 6364136223846793005ULL + GetCurrentProcessId() + attempt;
        for (int i = 0; i < 6; ++i) {
            mix = mix * 6364136223846793005ULL + 1442695040888963407ULL;
            dir += static_cast<wchar_t>(letters[(mix >> 33) % 36]);
        }
        if (CreateDirectoryW(dir.c_str(), nullptr)) {
            // Static, so the returned pointer outlives the call; the caller must not free it, and
            // `pattern` itself stays unchanged.
            static std::string made;
            made = utf8(dir);
            return &made[0];
        }
        // Only a name already taken is worth another try.
        if (GetLastError() != ERROR_ALREADY_EXISTS)
            return nullptr;
    }
    return nullptr;
}

int setenv(const char* name, const char* value, int overwrite)
{
    if (!overwrite && std::getenv(name))
        return 0;
    // An empty value removes the variable on Windows.
    return _putenv_s(name, value) == 0 ? 0 : -1;
}
