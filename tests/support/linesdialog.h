// Answers the insert or delete dialog as a user does: types two numbers
// into its two fields and confirms, as "Ok" does (the dialog's own check
// decides). Shared by the tests that run row and column commands.
#pragma once

#include <gtest/gtest.h>
#include <wx/spinctrl.h>
#include <wx/testing.h>

#include <vector>

template <class D>
class EnterLines : public wxExpectModalBase<D, EnterLines<D>>
{
public:
    EnterLines(int a, int b) : a(a), b(b) {}

protected:
    int OnInvoked(D* dialog) const override
    {
        std::vector<wxSpinCtrl*> fields;
        for (wxWindow* child : dialog->GetChildren())
            if (wxSpinCtrl* spin = dynamic_cast<wxSpinCtrl*>(child))
                fields.push_back(spin);
        EXPECT_EQ(fields.size(), 2u);
        if (fields.size() != 2)
            return wxID_CANCEL;
        fields[0]->SetValue(a);
        fields[1]->SetValue(b);
        return dialog->Validate() ? wxID_OK : wxID_CANCEL;
    }

private:
    int a, b;
};
