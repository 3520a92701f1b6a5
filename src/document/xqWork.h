// What the reader and writer tell about long work while it goes on. The
// document only reports; the window that shows it is the frame's business.
#pragma once

#include <wx/string.h>

#include <cstdint>
#include <functional>
#include <memory>

class xqWork
{
public:
    virtual ~xqWork() = default;
    // Bytes of a file read so far.
    virtual void reading(uint64_t done, uint64_t total) = 0;
    // Line `done` of `total` is written next. Cheap enough for every line.
    virtual void writing(int done, int total) = 0;
};

// Starts the report of a piece of work ("Öffnen", "Speichern") on a file;
// the work lasts as long as the object.
using xqWorkStarter = std::function<std::unique_ptr<xqWork>(const wxString& title, const wxString& name)>;
