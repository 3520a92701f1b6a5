// Clipboard text that is not valid UTF-8, pasted through the window: read as
// a file's bytes are read.
#include "gui.h"

#include "grid/xqClipboard.h"

#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/process.h>
#include <wx/stopwatch.h>
#include <wx/utils.h>

#include <string>

namespace
{
std::string utf8(const wxString& text)
{
    return text.utf8_string();
}

// Another program offers text on the clipboard that is not valid UTF-8
// (Windows-1252, as older programs put it there): paste reads it as a file's
// bytes are read.
TEST_F(FrameTest, PasteReadsClipboardBytesThatAreNotUtf8)
{
    // Something of our own first, so that the wait below sees xclip's text
    // and not what an earlier test left.
    ASSERT_TRUE(wxTheClipboard->Open());
    wxTheClipboard->SetData(new wxTextDataObject("vorher"));
    wxTheClipboard->Close();
    const wxString in = writeFile(tmp.path("in.txt"), "M\xFCller\t\x80 5\r\n\xC3\xA4\t\x93x\x94\r\n");
    const wxString command = "exec xclip -quiet -selection clipboard -i '" + in + "' >/dev/null 2>&1";
    const char* argv[] = {"sh", "-c", nullptr, nullptr};
    const std::string shell = command.utf8_string();
    argv[2] = shell.c_str();
    const long pid = wxExecute(argv, wxEXEC_ASYNC);
    ASSERT_NE(pid, 0);
    // It serves the clipboard once it has taken it over.
    wxStopWatch watch;
    for (wxString now = takeClipboardText(); (now.empty() || now == "vorher") && watch.Time() < 10000;
         now = takeClipboardText()) {
        wxTheApp->Yield(true);
        wxMilliSleep(20);
    }
    grid()->SetGridCursor(2, 1);
    this->command(ID_PASTE);
    wxProcess::Kill(static_cast<int>(pid), wxSIGKILL);
    EXPECT_EQ(utf8(grid()->GetCellValue(2, 1)), "M\xC3\xBCller");
    EXPECT_EQ(utf8(grid()->GetCellValue(2, 2)), "\xE2\x82\xAC 5");
    EXPECT_EQ(utf8(grid()->GetCellValue(3, 1)), "\xC3\xA4");
    EXPECT_EQ(utf8(grid()->GetCellValue(3, 2)), "\xE2\x80\x9Cx\xE2\x80\x9D");
}
}  // namespace
