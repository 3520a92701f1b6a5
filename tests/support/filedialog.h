// Answering the file dialogs of the GUI tests as a user would.
#pragma once

#include <wx/app.h>
#include <wx/filedlg.h>
#include <wx/testing.h>
#include <wx/utils.h>

// Picks `answer` in the file dialog. GTK's chooser takes a path in later
// rounds of the event loop (a few seconds at most); a dialog that is never
// shown gets them here.
class PickFile : public wxExpectModalBase<wxFileDialog, PickFile>
{
public:
    explicit PickFile(const wxString& answer) : answer(answer) {}

protected:
    int OnInvoked(wxFileDialog* dialog) const override
    {
        dialog->SetPath(answer);
        for (int round = 0; round < 500 && dialog->GetPath() != answer; ++round) {
            wxTheApp->Yield(true);
            wxMilliSleep(10);
        }
        return wxID_OK;
    }

private:
    wxString answer;
};
