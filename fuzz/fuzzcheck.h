// What the fuzz targets share: a failed check, or a failed assertion of the
// toolkit (an index past a string's end, say), stops the run with a message,
// so that libFuzzer keeps the input as a crash; and the ways the bytes of an
// input become text.
#pragma once

#include <wx/debug.h>
#include <wx/string.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#define FUZZ_CHECK(cond)                                                            \
    do {                                                                            \
        if (!(cond)) {                                                              \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
            std::abort();                                                           \
        }                                                                           \
    } while (0)

inline void fuzzAssertHandler(const wxString& file, int line, const wxString& func, const wxString& cond,
                              const wxString& msg)
{
    std::fprintf(stderr, "%s:%d: %s: assertion %s failed: %s\n", static_cast<const char*>(file.utf8_str()), line,
                 static_cast<const char*>(func.utf8_str()), static_cast<const char*>(cond.utf8_str()),
                 static_cast<const char*>(msg.utf8_str()));
    std::abort();
}

inline const bool fuzzAssertsAbort = (wxSetAssertHandler(fuzzAssertHandler), true);

// Bytes as a user's text: UTF-8 when they are valid UTF-8, otherwise each
// byte is one ISO-8859-1 character, as the file reader falls back to.
inline wxString fuzzText(const char* data, size_t size)
{
    if (size == 0)
        return wxString();
    wxString text = wxString::FromUTF8(data, size);
    if (text.empty())
        text = wxString(data, wxConvISO8859_1, size);
    return text;
}

inline wxString fuzzText(const std::string& bytes)
{
    return fuzzText(bytes.data(), bytes.size());
}

// One of the seven separators the program offers.
inline wxUniChar fuzzSeparator(unsigned char byte)
{
    static const char seps[] = {';', ',', '\t', ':', '|', ' ', '='};
    return wxUniChar(seps[byte % 7]);
}
