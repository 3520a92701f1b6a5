// A message box answered by a test: its text checked for the parts the user
// must read, its button labels for the words they must see; or all it showed
// kept for the test to look at.
#pragma once

#include <gtest/gtest.h>
#include <wx/msgdlg.h>
#include <wx/testing.h>

#include <utility>
#include <vector>

// What a message box showed.
struct ShownMessage
{
    wxString text;
    wxString caption;
    long style = 0;
    // The buttons' labels without their mnemonic marks (GTK writes them with
    // "_", Windows with "&").
    wxString yes;
    wxString no;
    wxString cancel;
};

class ExpectMessage : public wxExpectModalBase<wxMessageDialog, ExpectMessage>
{
public:
    ExpectMessage(int answer, std::vector<wxString> parts, std::vector<wxString> labels = {})
        : answer(answer), parts(std::move(parts)), labels(std::move(labels))
    {
    }
    // Answers and keeps the message's text, or all that the box showed.
    ExpectMessage(int answer, wxString* text) : answer(answer), text(text) {}
    ExpectMessage(int answer, ShownMessage* shown) : answer(answer), shown(shown) {}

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
        if (text)
            *text = dialog->GetMessage();
        if (shown)
            *shown = {dialog->GetMessage(),
                      dialog->GetTitle(),
                      dialog->GetMessageDialogStyle(),
                      withoutMnemonic(dialog->GetYesLabel()),
                      withoutMnemonic(dialog->GetNoLabel()),
                      withoutMnemonic(dialog->GetCancelLabel())};
        return answer == wxYES ? wxID_YES : answer == wxNO ? wxID_NO : answer;
    }

private:
    static wxString withoutMnemonic(wxString label)
    {
        label.Replace("_", "");
        label.Replace("&", "");
        return label;
    }

    int answer;
    std::vector<wxString> parts;
    std::vector<wxString> labels;
    wxString* text = nullptr;
    ShownMessage* shown = nullptr;
};
