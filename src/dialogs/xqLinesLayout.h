// The layout the insert and the delete dialog share: two labelled spin
// controls side by side, a line saying what will happen, "Ok" and "Abbruch".
#pragma once

#include <wx/string.h>

class wxDialog;
class wxSpinCtrl;

struct xqLinesLayout
{
    wxString label1;
    wxString label2;
    wxString bottom;
    int value1;
    int value2;
    int max;  // both spin controls run from 1 to max
};

// Fixes the dialog's size and colour and fills it; the dialog must already
// be created. Returns the two spin controls through `first` and `second`.
void layOutLines(wxDialog* dialog, const xqLinesLayout& layout, wxSpinCtrl*& first,
                 wxSpinCtrl*& second);
