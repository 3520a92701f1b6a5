// What the program tells the user through the toolkit's error reporting,
// caught while an object of this class lives, so that a test can check the
// message the user would read.
#pragma once

#include <wx/log.h>

#include <vector>

class LogCapture : public wxLog
{
public:
    LogCapture() : previous(wxLog::SetActiveTarget(this)) {}
    ~LogCapture() override { wxLog::SetActiveTarget(previous); }

    // Error messages, in the order they came.
    std::vector<wxString> errors;

protected:
    void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo& info) override
    {
        if (level <= wxLOG_Error)
            errors.push_back(msg);
        else if (previous)
            previous->LogRecord(level, msg, info);
    }

private:
    wxLog* previous;
};
