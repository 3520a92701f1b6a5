// The client area of the main window: creates and sets up the grid, loads the
// start-up file into it, and reports the user's cell edits.
#pragma once

#include <wx/panel.h>

class wxGridEvent;
class wxString;

// What the panel needs of the window that holds it: to load the start-up
// file, and to hear of the user's edits. The main window implements it, so
// that the grid layer knows nothing of the frame.
class xqPanelHost
{
public:
    virtual bool setFile(const wxString& path) = 0;
    virtual void setChange(bool value) = 0;

protected:
    ~xqPanelHost() = default;
};

class xqPanel : public wxPanel
{
public:
    xqPanel(wxWindow* parent, xqPanelHost* frame);
    ~xqPanel() override;

private:
    void OnGChanging(wxGridEvent& event);

    xqPanelHost* frame;

    wxDECLARE_EVENT_TABLE();
};

// Window id of the grid.
enum { ID_GRID = 130 };
