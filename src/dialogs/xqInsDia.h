// Asks where rows or columns go in and how many: "ab" and "Anzahl", both
// 1-based.
#pragma once

#include <wx/dialog.h>

class wxSpinCtrl;

class xqInsDia : public wxDialog
{
public:
    // `count` is the number of rows (or columns) the grid has now; it decides
    // how high the spin controls go.
    xqInsDia(wxWindow* parent, int start, bool rows, int count);
    ~xqInsDia() override;

    void getLines(int& a, int& b);
    // Puts values into the two spin controls as if the user had entered them.
    void setLines(int a, int b);

private:
    wxWindow* parent;
    wxSpinCtrl* first;
    wxSpinCtrl* second;
    bool rows;
};
