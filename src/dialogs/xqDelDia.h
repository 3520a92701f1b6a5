// Asks which rows or columns go: "von" and "bis", 1-based, both ends
// included.
#pragma once

#include <wx/dialog.h>

class wxSpinCtrl;

class xqDelDia : public wxDialog
{
public:
    // `count` is the number of rows (or columns) the grid has now; it decides
    // how high the spin controls go.
    xqDelDia(wxWindow* parent, int first, int last, bool rows, int count);
    ~xqDelDia() override;

    void getLines(int& a, int& b);
    // Puts values into the two spin controls as if the user had entered them.
    void setLines(int a, int b);

private:
    wxWindow* parent;
    wxSpinCtrl* first;
    wxSpinCtrl* second;
    bool rows;
};
