#include "dialogs/xqLinesDia.h"

#include "document/table/xqCount.h"

#include <wx/button.h>
#include <wx/gbsizer.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>

#include <climits>

namespace
{
// GTK's spin control replaces a number outside its range by the nearest end
// without a word, and takes no minus sign at all while its range has no
// negative numbers. Its range is therefore every int, wider than any the
// commands take, so that what the user typed, negative too, reaches the
// check; only a number beyond an int can still become an int's end, which
// the check then refuses all the same.
wxSpinCtrl* spin(wxDialog* dialog, int value)
{
    return new wxSpinCtrl(dialog, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                          wxSP_ARROW_KEYS, INT_MIN, INT_MAX, value, "wxSpinCtrl");
}
}  // namespace

wxString lineFieldProblem(const xqLineField& field, long value)
{
    if (value >= 1 && value <= field.most)
        return wxString();
    return wxString::Format(L"„%s“: bitte eine Zahl von 1 bis %s eingeben.", field.label, groupedCount(field.most));
}

xqLinesDia::xqLinesDia(wxWindow* parent, const wxString& title, bool rows, const xqLineField& one,
                       const xqLineField& two, const wxString& action)
    : parent(parent), first(nullptr), second(nullptr), rows(rows), one(one), two(two)
{
    Create(parent, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE, "dialog");
    SetSize(250, 160);
    SetBackgroundColour(wxColour(221, 255, 221));

    first = spin(this, one.value);
    second = spin(this, two.value);

    wxGridBagSizer* fields = new wxGridBagSizer(5, 4);
    fields->Add(new wxStaticText(this, wxID_ANY, one.label), wxGBPosition(0, 0));
    fields->Add(new wxStaticText(this, wxID_ANY, two.label), wxGBPosition(0, 1));
    fields->Add(first, wxGBPosition(1, 0));
    fields->Add(second, wxGBPosition(1, 1));
    fields->Add(new wxStaticText(this, wxID_ANY, wxString(rows ? "Zeilen" : "Spalten") + " " + action),
                wxGBPosition(2, 0), wxGBSpan(1, 2));

    wxBoxSizer* buttons = new wxBoxSizer(wxHORIZONTAL);
    wxButton* ok = new wxButton(this, wxID_OK, "Ok");
    ok->SetDefault();  // Return in a number field confirms, as users expect
    buttons->Add(ok);
    buttons->AddSpacer(20);
    buttons->Add(new wxButton(this, wxID_CANCEL, "Abbruch"));

    wxBoxSizer* column = new wxBoxSizer(wxVERTICAL);
    column->AddSpacer(5);
    column->Add(fields, 0, wxALIGN_CENTER_HORIZONTAL);
    column->AddSpacer(10);
    column->Add(buttons, 0, wxALIGN_CENTER_HORIZONTAL);
    // The height set above stays; the width grows where the fields need
    // more, as number fields wide enough for any int do.
    SetSizer(column);
    const int wide = column->CalcMin().x + 2 * 5;
    if (wide > GetClientSize().x)
        SetSize(GetSize().x + wide - GetClientSize().x, GetSize().y);
}

xqLinesDia::~xqLinesDia() = default;

void xqLinesDia::getLines(int& a, int& b)
{
    a = first->GetValue();
    b = second->GetValue();
}

bool xqLinesDia::Validate()
{
    int a = 0;
    int b = 0;
    getLines(a, b);
    wxString problem = lineFieldProblem(one, a);
    if (problem.empty())
        problem = lineFieldProblem(two, b);
    if (problem.empty())
        return true;
    wxMessageBox(problem, L"Eingabe prüfen", wxOK | wxICON_WARNING, this);
    return false;
}
