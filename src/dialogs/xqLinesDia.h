// What the insert and the delete dialog share: two labelled numbers side by
// side, a line saying what will happen, "Ok" and "Abbruch", and the check
// that keeps the dialog open on a number the command cannot act on.
#pragma once

#include <wx/dialog.h>
#include <wx/string.h>

class wxSpinCtrl;

// One of the two numbers: its label, the proposal it starts with, and the
// largest value the command takes for it (the least is always 1).
struct xqLineField
{
    wxString label;
    int value;
    int most;
};

// The largest position the dialogs take. Positions past the table's end
// are meaningful (they append, or cut a range at the end); this bound only
// keeps them clear of the int's end.
const int mostLinePosition = 1000000000;

// The message for a number outside 1..most, naming the field and the range;
// empty when the number is in range.
wxString lineFieldProblem(const xqLineField& field, long value);

class xqLinesDia : public wxDialog
{
public:
    void getLines(int& a, int& b);
    // Refuses a number outside its range with a message that shows the
    // range; "Ok" then leaves the dialog open.
    bool Validate() override;

protected:
    xqLinesDia(wxWindow* parent, const wxString& title, bool rows, const xqLineField& one,
               const xqLineField& two, const wxString& action);
    ~xqLinesDia() override;

private:
    wxWindow* parent;  // the main window; kept, not used
    wxSpinCtrl* first;
    wxSpinCtrl* second;
    bool rows;
    // The labels and ranges, for the check.
    xqLineField one;
    xqLineField two;
};
