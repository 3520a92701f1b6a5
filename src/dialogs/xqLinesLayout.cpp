/*
 * Builds the contents of a two-number dialog from one record of texts, start values and a shared
 * upper limit. The controls become children of the dialog, which deletes them; the caller only
 * borrows the two spin control pointers.
 */
#include "dialogs/xqLinesLayout.h"

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/gbsizer.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>

namespace
{
wxSpinCtrl* spin(wxDialog* dialog, int value, int max)
{
    // The control itself holds the number to 1..max, so nothing here checks it.
    return new wxSpinCtrl(dialog, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                          wxSP_ARROW_KEYS, 1, max, value, "wxSpinCtrl");
}
}  // namespace

void layOutLines(wxDialog* dialog, const xqLinesLayout& layout, wxSpinCtrl*& first,
                 wxSpinCtrl*& second)
{
    dialog->SetSize(250, 160);
    dialog->SetBackgroundColour(wxColour(221, 255, 221));

    // Creation order is also the Tab order: first number, second number, Ok, Abbruch.
    first = spin(dialog, layout.value1, layout.max);
    second = spin(dialog, layout.value2, layout.max);

    wxGridBagSizer* fields = new wxGridBagSizer(5, 4);
    fields->Add(new wxStaticText(dialog, wxID_ANY, layout.label1), wxGBPosition(0, 0));
    fields->Add(new wxStaticText(dialog, wxID_ANY, layout.label2), wxGBPosition(0, 1));
    fields->Add(first, wxGBPosition(1, 0));
    fields->Add(second, wxGBPosition(1, 1));
    // Spans both columns, so a long sentence does not widen the first one alone.
    fields->Add(new wxStaticText(dialog, wxID_ANY, layout.bottom), wxGBPosition(2, 0),
                wxGBSpan(1, 2));

    wxBoxSizer* buttons = new wxBoxSizer(wxHORIZONTAL);
    // The standard ids let wxDialog close itself, so no handlers are bound here.
    wxButton* ok = new wxButton(dialog, wxID_OK, "Ok");
    ok->SetDefault();  // Return in a number field confirms, as users expect
    buttons->Add(ok);
    buttons->AddSpacer(20);
    buttons->Add(new wxButton(dialog, wxID_CANCEL, "Abbruch"));

    wxBoxSizer* column = new wxBoxSizer(wxVERTICAL);
    column->AddSpacer(5);
    column->Add(fields, 0, wxALIGN_CENTER_HORIZONTAL);
    column->AddSpacer(10);
    column->Add(buttons, 0, wxALIGN_CENTER_HORIZONTAL);
    // The size set above stays: the sizer only places the controls.
    dialog->SetSizer(column);
}
