// A message box answered by a test: its text checked for the parts the user
// must read, its button labels for the words they must see.
#pragma once

#include <gtest/gtest.h>
#include <wx/msgdlg.h>
#include <wx/testing.h>

#include <utility>
#include <vector>

class ExpectMessage : public wxExpectModalBase<wxMessageDialog, ExpectMessage>
{
public:
    ExpectMessage(int answer, std::vector<wxString> parts, std::vector<wxString> labels = {})
        : answer(answer), parts(std::move(parts)), labels(std::move(labels))
    {
    }

protected:
    int OnInvoked(wxMessageDialog* dialog) const override
    {
        for (const wxString& part : parts)
            EXPECT_NE(dialog->GetMessage().Find(part), wxNOT_FOUND)
                << dialog->GetMessage().utf8_string() << " lacks " << part.utf8_string();
        // The labels of Yes and No, in that order, where the test names them.
        if (labels.size() == 2) {
            EXPECT_EQ(dialog->GetYesLabel(), labels[0]);
            EXPECT_EQ(dialog->GetNoLabel(), labels[1]);
        }
        return answer == wxYES ? wxID_YES : answer == wxNO ? wxID_NO : answer;
    }

private:
    int answer;
    std::vector<wxString> parts;
    std::vector<wxString> labels;
};
