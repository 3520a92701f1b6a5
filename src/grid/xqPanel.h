// The client area of the main window: creates and sets up the grid, loads the
// start-up file into it, and reports the user's cell edits.
#pragma once

#include <wx/panel.h>

class wxGridEvent;
class xqFrame;

class xqPanel : public wxPanel
{
public:
    explicit xqPanel(xqFrame* frame);
    ~xqPanel() override;

private:
    void OnGChanging(wxGridEvent& event);

    xqFrame* frame;

    wxDECLARE_EVENT_TABLE();
};

// Window id of the grid.
enum { ID_GRID = 130 };
