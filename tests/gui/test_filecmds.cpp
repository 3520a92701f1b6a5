// Open, Save and Save as through the menu commands: when a dialog is shown,
// and how the table, the title and the change marker follow the outcome.
// Also start-up with a file, and Quit's saving.
#include "filetest.h"
#include "logcapture.h"
#include "message.h"

#include "document/save/xqSafeSave.h"

#include <wx/filedlg.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/testing.h>

#include <fstream>
#include <functional>
#include <iterator>

#include <sys/stat.h>
#ifndef __WINDOWS__
#include <sys/time.h>
#include <unistd.h>
#endif

#ifdef __WXGTK__
#include <gtk/gtk.h>
#endif

namespace
{
#ifdef __WINDOWS__
const wchar_t* const filter = L"CSV Dateien (*.csv, *.txt, *.tsv, *.tab)|*.csv;*.txt;*.tsv;*.tab|"
                              L"Alle Dateien (*.*)|*.*";
#else
const wchar_t* const filter = L"CSV Dateien (*.csv, *.txt, *.tsv, *.tab)|"
                              L"*.csv;*.[cC][sS][vV];*.[tT][xX][tT];*.[tT][sS][vV];*.[tT][aA][bB]|"
                              L"Alle Dateien|*";
#endif

// A file dialog of the file commands: checks how it was set up, then picks
// `answer`, or cancels when that is empty.
//
// GTK's chooser only picks what exists, so a typed name without a file (or
// in a folder that is gone) is picked while it exists and removed after:
// `removing` names the file or folder to remove.
class ExpectFileDialog : public wxExpectModalBase<wxFileDialog, ExpectFileDialog>
{
public:
    ExpectFileDialog(const wxString& message, bool save, const wxString& defaultPath, const wxString& answer)
        : message(message), save(save), defaultPath(defaultPath), answer(answer)
    {
    }

    ExpectFileDialog removing(const wxString& path) const
    {
        ExpectFileDialog copy(*this);
        copy.removed = path;
        return copy;
    }

protected:
    int OnInvoked(wxFileDialog* dialog) const override
    {
        EXPECT_EQ(offered(dialog), defaultPath);
        EXPECT_EQ(dialog->GetMessage(), message);
        EXPECT_EQ(dialog->GetWildcard(), filter);
        EXPECT_EQ(dialog->HasFlag(wxFD_SAVE), save);
        EXPECT_FALSE(dialog->HasFlag(wxFD_FILE_MUST_EXIST));
        if (answer.empty())
            return wxID_CANCEL;
        dialog->SetPath(answer);
        settle(dialog, answer);
        EXPECT_EQ(dialog->GetPath(), answer);
        if (wxDirExists(removed))
            wxFileName::Rmdir(removed, wxPATH_RMDIR_RECURSIVE);
        else if (!removed.empty())
            wxRemoveFile(removed);
        return wxID_OK;
    }

private:
    // The path the dialog opens with. GTK's chooser reports it as its path
    // once it has taken it in; Windows' dialog has a path only after the user
    // has chosen, and opens with the name it was given, which the file
    // commands give as the whole path.
    wxString offered(wxFileDialog* dialog) const
    {
#ifdef __WINDOWS__
        return dialog->GetFilename();
#else
        settle(dialog, defaultPath);
        return dialog->GetPath();
#endif
    }

    // GTK's file chooser takes a path it is given in later rounds of the
    // event loop, once it has looked at the folder, and reports the path from
    // the chooser, not from what it was given. A dialog that is never shown
    // gets those rounds here (a few seconds at most).
    static void settle(wxFileDialog* dialog, const wxString& path)
    {
        for (int round = 0; round < 500 && dialog->GetPath() != path; ++round) {
            wxTheApp->Yield(true);
            wxMilliSleep(10);
        }
    }

    wxString message;
    bool save;
    wxString defaultPath;
    wxString answer;
    wxString removed;
};

ExpectFileDialog openDialog(const wxString& answer)
{
    return ExpectFileDialog(L"Öffne  Datei", false, "", answer);
}

ExpectFileDialog saveDialog(const wxString& defaultPath, const wxString& answer)
{
    return ExpectFileDialog("Speichern", true, defaultPath, answer);
}

wxExpectModal<wxMessageDialog> question(int answer)
{
    return wxExpectModal<wxMessageDialog>(answer);
}

class FileCommandTest : public DocumentTest
{
protected:
    void TearDown() override
    {
        xqFileSeams = xqFileHooks();
        DocumentTest::TearDown();
    }

    // Starts the program with this file on the command line.
    void startWith(const wxString& path) { restart(args({"tarnel", path})); }

    // The title, the marker and the names the record keeps, in one text.
    std::string state() const
    {
        return (frame->GetTitle() + (frame->isChanged() ? " changed " : " saved ") + frame->getTitleName() +
                " | " + xqCoFi->fileName + " | " + xqCoFi->fullPath)
            .utf8_string();
    }
};

TEST_F(FileCommandTest, StartWithAnExistingFileShowsItLoaded)
{
    startWith(writeFile(tmp.path("daten.csv"), "a;b\r\nc"));
    EXPECT_EQ(frame->GetTitle(), "tarnel [daten.csv]");
    EXPECT_EQ(frame->getTitleName(), "daten.csv");
    EXPECT_FALSE(frame->isChanged());
    EXPECT_EQ(rowTexts(0, 2), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(rowTexts(1, 2), (std::vector<std::string>{"c", ""}));
}

#ifndef __WINDOWS__
// On Linux a file name is bytes. One that is not valid UTF-8 (an
// ISO-8859-1 "ü" here) opens, shows as well as it can, and is saved under
// the same bytes, its .bak beside it.
TEST_F(FileCommandTest, ANameThatIsNotUtf8OpensShowsAndSavesUnderItsBytes)
{
    const std::string bytes = tmp.dir().utf8_string() + "/M\xFCller.csv";
    {
        std::ofstream out(bytes, std::ios::binary);
        out << "a;b\r\n";
    }
    const wxString path(bytes.c_str(), *wxConvFileName);
    ASSERT_FALSE(path.empty());
    startWith(path);
    EXPECT_EQ(frame->GetTitle(), L"tarnel [M\u00fcller.csv]");
    EXPECT_EQ(rowTexts(0, 2), (std::vector<std::string>{"a", "b"}));
    editCell(1, 0, "c");
    EXPECT_EQ(frame->GetTitle(), L"tarnel [M\u00fcller.csv]*");
    command(ID_SAVE);
    EXPECT_EQ(frame->GetTitle(), L"tarnel [M\u00fcller.csv]");
    const auto bytesOf = [](const std::string& name) {
        std::ifstream in(name, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    EXPECT_EQ(bytesOf(bytes), "a;b\r\nc\r\n");
    EXPECT_EQ(bytesOf(bytes + ".bak"), "a;b\r\n");
}
#endif

TEST_F(FileCommandTest, RelativePathWithAFolderLoadsAndSavesThatFile)
{
    wxFileName::Mkdir(tmp.path("sub"));
    const wxString path = writeFile(tmp.path("sub/daten.csv"), "a;b\r\n");
    wxSetWorkingDirectory(tmp.dir());
    startWith("sub/daten.csv");
    EXPECT_EQ(state(), "tarnel [daten.csv] saved daten.csv | daten.csv | " + path.utf8_string());
    editCell(1, 0, "c");
    command(ID_SAVE);
    EXPECT_EQ(readFile(path), "a;b\r\nc\r\n");
    EXPECT_FALSE(wxFileExists(tmp.path("sub/sub/daten.csv")));
}

TEST_F(FileCommandTest, OpenLoadsTheChosenFile)
{
    const wxString path = writeFile(tmp.path("daten.csv"), "a;b\r\nc");
    grid()->SetCellValue(5, 5, "old");
    wxTEST_DIALOG(command(ID_OPEN), openDialog(path));
    EXPECT_EQ(state(), "tarnel [daten.csv] saved daten.csv | daten.csv | " + path.utf8_string());
    EXPECT_EQ(rowTexts(0, 2), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(grid()->GetCellValue(5, 5), "");
    EXPECT_EQ(folderOf(wxGetCwd()), folderOf(tmp.dir()));
}

TEST_F(FileCommandTest, OpenCancelledOrOfNothingChangesNothing)
{
    startWith(writeFile(tmp.path("alt.csv"), "alt"));
    editCell(0, 1, "neu");
    const std::string before = state();
    // A cancelled dialog; a typed name without a file; a name that cannot
    // be read (a pipe; Windows has none, a folder there).
    const wxString unreadable = tmp.path("kaputt.csv");
#ifdef __WINDOWS__
    wxFileName::Mkdir(unreadable);
#else
    mkfifo(unreadable.fn_str(), 0600);
#endif
    const wxString missing = tmp.path("fehlt.csv");
    for (const wxString& answer : {wxString(), missing, unreadable}) {
        SCOPED_TRACE(answer.utf8_string());
        wxSetWorkingDirectory(cwd);
        ExpectFileDialog dialog = openDialog(answer);
        if (answer == missing) {
            writeFile(missing, "x");
            dialog = dialog.removing(missing);
        }
        wxTEST_DIALOG(command(ID_OPEN), question(wxNO), dialog);
        EXPECT_EQ(state(), before);
        EXPECT_EQ(rowTexts(0, 2), (std::vector<std::string>{"alt", "neu"}));
        EXPECT_EQ(wxGetCwd(), cwd);
    }
}

TEST_F(FileCommandTest, OpenAsksFirstWhenTheTableHasUnsavedEdits)
{
    const wxString alt = writeFile(tmp.path("alt.csv"), "alt");
    const wxString other = writeFile(tmp.path("anders.csv"), "anders");

    // Cancel: no file dialog, nothing happens.
    startWith(alt);
    editCell(0, 0, "neu");
    wxTEST_DIALOG(command(ID_OPEN), question(wxCANCEL));
    EXPECT_EQ(state(), "tarnel [alt.csv]* changed alt.csv | alt.csv | " + alt.utf8_string());

    // No: the edit is dropped for the chosen file.
    wxTEST_DIALOG(command(ID_OPEN), question(wxNO), openDialog(other));
    EXPECT_EQ(frame->GetTitle(), "tarnel [anders.csv]");
    EXPECT_EQ(grid()->GetCellValue(0, 0), "anders");
    EXPECT_EQ(readFile(alt), "alt");

    // Yes: saved first, then opened.
    startWith(alt);
    editCell(0, 0, "neu");
    wxTEST_DIALOG(command(ID_OPEN), question(wxYES), openDialog(other));
    EXPECT_EQ(readFile(alt), "neu\r\n");
    EXPECT_EQ(state(), "tarnel [anders.csv] saved anders.csv | anders.csv | " + other.utf8_string());

    // Yes, but the save does not happen: nothing is opened.
    restart(args({"tarnel"}));
    editCell(0, 0, "neu");
    wxTEST_DIALOG(command(ID_OPEN), question(wxYES), saveDialog("", ""));
    EXPECT_EQ(state(), "tarnel* changed  |  | ");
    EXPECT_EQ(grid()->GetCellValue(0, 0), "neu");
}

TEST_F(FileCommandTest, SaveWithoutANameAsksForOneAndCancelKeepsTheMarker)
{
    editCell(0, 0, "a");
    wxTEST_DIALOG(command(ID_SAVE), saveDialog("", ""));
    EXPECT_EQ(state(), "tarnel* changed  |  | ");

    const wxString path = tmp.path("neu.csv");
    wxTEST_DIALOG(command(ID_SAVE), saveDialog("", path));
    EXPECT_EQ(readFile(path), "a\r\n");
    EXPECT_EQ(state(), "tarnel [neu.csv] saved neu.csv | neu.csv | " + path.utf8_string());
}

TEST_F(FileCommandTest, SaveToACommandLinePathWithoutFileNeedsNoDialog)
{
    const wxString path = tmp.path("neu.csv");
    startWith(path);
    EXPECT_EQ(frame->GetTitle(), "tarnel [neu.csv]");  // where Save will write
    editCell(0, 0, "a");
    EXPECT_EQ(frame->GetTitle(), "tarnel [neu.csv]*");
    command(ID_SAVE);  // any dialog would fail the test
    EXPECT_EQ(readFile(path), "a\r\n");
    EXPECT_FALSE(wxFileExists(path + ".bak"));
    EXPECT_EQ(state(), "tarnel [neu.csv] saved neu.csv | neu.csv | " + path.utf8_string());
}

// Save never writes over a file whose content the window did not show: a
// file that could not be read at the start (here it is away while the
// reader looks), or one that another program made after a start with a new
// name. Save then asks as Save as does; the file is only written when the
// user chooses its name.
TEST_F(FileCommandTest, SaveAsksBeforeWritingOverAFileTheWindowNeverShowed)
{
    const wxString path = tmp.path("daten.csv");
    const wxString hidden = tmp.path("versteckt");
    writeFile(path, "fremd\r\n");
    xqFileSeams.beforeRead = [&](const wxString& name) { wxRenameFile(name, hidden); };
    startWith(path);
    xqFileSeams = xqFileHooks();
    wxRenameFile(hidden, path);
    EXPECT_EQ(frame->GetTitle(), "tarnel");
    editCell(0, 0, "neu");
    wxTEST_DIALOG(command(ID_SAVE), saveDialog(path, ""));
    EXPECT_EQ(readFile(path), "fremd\r\n");
    EXPECT_TRUE(frame->isChanged());
    wxTEST_DIALOG(command(ID_SAVE), saveDialog(path, path));
    EXPECT_EQ(readFile(path), "neu\r\n");
    EXPECT_EQ(readFile(path + ".bak"), "fremd\r\n");
    EXPECT_EQ(state(), "tarnel [daten.csv] saved daten.csv | daten.csv | " + path.utf8_string());
    // Now the window shows what the file holds: no question.
    editCell(0, 0, "neuer");
    command(ID_SAVE);
    EXPECT_EQ(readFile(path), "neuer\r\n");

    const wxString later = tmp.path("spaeter.csv");
    startWith(later);
    editCell(0, 0, "meins");
    writeFile(later, "von anderswo\r\n");
    const wxString other = tmp.path("anders.csv");
    wxTEST_DIALOG(command(ID_SAVE), saveDialog(later, other));
    EXPECT_EQ(readFile(later), "von anderswo\r\n");
    EXPECT_EQ(readFile(other), "meins\r\n");
}

#ifdef __WXGTK__
// The save dialog as the user meets it: the real GTK chooser, shown, with a
// name typed in and its Save pressed. Saving over a file that exists brings
// GTK's question whether to replace it; this answers it and keeps its text.
// Run by the test's own hook, in place of the test program's guard, which
// would cancel the dialog unseen.
class RealSaveDialog : public wxModalDialogHook
{
public:
    RealSaveDialog(const wxString& answer, bool replace) : answer(answer), replace(replace) { Register(); }
    ~RealSaveDialog() override
    {
        if (registered)
            Unregister();
    }

    std::string question;  // what GTK asked, empty when it did not ask
    bool asked = false;

protected:
    int Enter(wxDialog* dialog) override
    {
        wxFileDialog* chooser = dynamic_cast<wxFileDialog*>(dialog);
        if (!chooser)
            return wxID_NONE;
        Unregister();
        registered = false;
        GtkWidget* widget = static_cast<GtkWidget*>(chooser->GetHandle());
        const gulong watch = g_signal_connect(widget, "response", G_CALLBACK(responded), this);
        gtk_widget_show(widget);
        chooser->SetPath(answer);
        for (int round = 0; round < 500 && chooser->GetPath() != answer; ++round) {
            wxTheApp->Yield(true);
            wxMilliSleep(10);
        }
        const guint answering = g_timeout_add(20, answerQuestion, this);
        gtk_dialog_response(GTK_DIALOG(widget), GTK_RESPONSE_ACCEPT);
        // GTK looks at the name in its own time; a question refused leaves
        // the chooser open, and the user cancels it then.
        for (int round = 0; round < 300 && response == GTK_RESPONSE_NONE; ++round) {
            wxTheApp->Yield(true);
            wxMilliSleep(10);
        }
        if (response == GTK_RESPONSE_NONE)
            gtk_dialog_response(GTK_DIALOG(widget), GTK_RESPONSE_CANCEL);
        g_source_remove(answering);
        g_signal_handler_disconnect(widget, watch);
        gtk_widget_hide(widget);
        return response == GTK_RESPONSE_ACCEPT ? wxID_OK : wxID_CANCEL;
    }
    void Exit(wxDialog*) override {}

private:
    static void responded(GtkDialog*, gint id, gpointer self) { static_cast<RealSaveDialog*>(self)->response = id; }

    // The question, once it shows: its text kept, and answered.
    static gboolean answerQuestion(gpointer data)
    {
        RealSaveDialog* self = static_cast<RealSaveDialog*>(data);
        GList* windows = gtk_window_list_toplevels();
        for (GList* w = windows; w; w = w->next) {
            if (!GTK_IS_MESSAGE_DIALOG(w->data) || !gtk_widget_get_visible(GTK_WIDGET(w->data)))
                continue;
            gchar* text = nullptr;
            g_object_get(w->data, "text", &text, nullptr);
            self->question = text ? text : "";
            g_free(text);
            self->asked = true;
            gtk_dialog_response(GTK_DIALOG(w->data), self->replace ? GTK_RESPONSE_ACCEPT : GTK_RESPONSE_CANCEL);
            break;
        }
        g_list_free(windows);
        return G_SOURCE_CONTINUE;
    }

    wxString answer;
    bool replace;
    bool registered = true;
    gint response = GTK_RESPONSE_NONE;
};

// Saving under the name of another file that exists asks first, naming the
// file: refused, the file keeps its content and the table its marker;
// answered yes, the table replaces it. A new name is not asked about.
TEST_F(FileCommandTest, SaveAsOverAnotherFileAsksTheUserFirst)
{
    const wxString other = writeFile(tmp.path("andere.csv"), "fremd\r\n");
    editCell(0, 0, "neu");
    {
        RealSaveDialog dialog(other, false);
        command(ID_SAVE_AS);
        EXPECT_TRUE(dialog.asked);
        EXPECT_NE(dialog.question.find("andere.csv"), std::string::npos) << dialog.question;
    }
    EXPECT_EQ(readFile(other), "fremd\r\n");
    EXPECT_EQ(frame->GetTitle(), "tarnel*");
    {
        RealSaveDialog dialog(other, true);
        command(ID_SAVE_AS);
        EXPECT_TRUE(dialog.asked);
    }
    EXPECT_EQ(readFile(other), "neu\r\n");
    EXPECT_EQ(frame->GetTitle(), "tarnel [andere.csv]");

    const wxString fresh = tmp.path("neu.csv");
    editCell(0, 0, "zwei");
    {
        RealSaveDialog dialog(fresh, false);
        command(ID_SAVE_AS);
        EXPECT_FALSE(dialog.asked) << dialog.question;
    }
    EXPECT_EQ(readFile(fresh), "zwei\r\n");
}
#endif

TEST_F(FileCommandTest, SaveAfterOpenWritesTheFileBack)
{
    const wxString path = writeFile(tmp.path("daten.csv"), "a;b\n");
    wxTEST_DIALOG(command(ID_OPEN), openDialog(path));
    editCell(1, 0, "c");
    EXPECT_EQ(frame->GetTitle(), "tarnel [daten.csv]*");
    command(ID_SAVE);
    EXPECT_EQ(readFile(path), "a;b\nc\n");  // its line end, in the new line too
    EXPECT_EQ(readFile(path + ".bak"), "a;b\n");
    EXPECT_EQ(frame->GetTitle(), "tarnel [daten.csv]");
    EXPECT_FALSE(frame->isChanged());
}

TEST_F(FileCommandTest, SaveAsTakesTheNewNameForLaterSaves)
{
    const wxString first = writeFile(tmp.path("erst.csv"), "erst");
    const wxString second = tmp.path("zweit.csv");
    startWith(first);
    editCell(0, 0, "eins");
    wxTEST_DIALOG(command(ID_SAVE_AS), saveDialog(first, second));
    EXPECT_EQ(readFile(second), "eins\r\n");
    EXPECT_EQ(readFile(first), "erst");
    EXPECT_EQ(state(), "tarnel [zweit.csv] saved zweit.csv | zweit.csv | " + second.utf8_string());

    editCell(0, 0, "zwei");
    command(ID_SAVE);
    EXPECT_EQ(readFile(second), "zwei\r\n");
    EXPECT_EQ(readFile(second + ".bak"), "eins\r\n");
    EXPECT_EQ(readFile(first), "erst");
    EXPECT_EQ(frame->GetTitle(), "tarnel [zweit.csv]");

    // Save as under its own name writes again; the old content goes to .bak.
    grid()->SetCellValue(0, 0, "drei");
    wxTEST_DIALOG(command(ID_SAVE_AS), saveDialog(second, second));
    EXPECT_EQ(readFile(second), "drei\r\n");
    EXPECT_EQ(readFile(second + ".bak"), "zwei\r\n");

    // Cancelled: nothing.
    editCell(0, 0, "vier");
    wxTEST_DIALOG(command(ID_SAVE_AS), saveDialog(second, ""));
    EXPECT_EQ(readFile(second), "drei\r\n");
    EXPECT_EQ(frame->GetTitle(), "tarnel [zweit.csv]*");
}

// The user emptied the table and asked to save it: the file is written
// empty, its old content goes to the .bak, and the marker goes. Through Save,
// and through Quit's question.
TEST_F(FileCommandTest, SavingAnEmptyTableWritesAnEmptyFile)
{
    const wxString path = writeFile(tmp.path("daten.csv"), "alt;x\r\n");
    startWith(path);
    editCell(0, 0, "");
    editCell(0, 1, "");
    EXPECT_TRUE(frame->isChanged());
    command(ID_SAVE);
    EXPECT_TRUE(wxFileExists(path));
    EXPECT_EQ(readFile(path), "");
    EXPECT_EQ(readFile(path + ".bak"), "alt;x\r\n");
    EXPECT_EQ(state(), "tarnel [daten.csv] saved daten.csv | daten.csv | " + path.utf8_string());

    const wxString fresh = tmp.path("neu.csv");
    startWith(fresh);
    grid()->SetCellValue(0, 0, "x");
    editCell(0, 0, "");
    wxTEST_DIALOG(command(wxID_EXIT), question(wxYES));
    EXPECT_TRUE(closed());
    EXPECT_TRUE(wxFileExists(fresh));
    EXPECT_EQ(readFile(fresh), "");
}

TEST_F(FileCommandTest, FailedSaveKeepsTitleMarkerAndNames)
{
    const wxString path = writeFile(tmp.path("alt.csv"), "alt");
    startWith(path);
    editCell(0, 0, "neu");
    const std::string before = state();
    wxFileName::Mkdir(tmp.path("weg"));
    wxTEST_DIALOG(command(ID_SAVE_AS), saveDialog(path, tmp.path("weg/neu.csv")).removing(tmp.path("weg")));
    EXPECT_EQ(state(), before);

    // The command-line path's folder is gone: Save fails without a dialog.
    const wxString gone = tmp.path("weg/neu.csv");
    startWith(gone);
    editCell(0, 0, "neu");
    command(ID_SAVE);
    EXPECT_EQ(state(), "tarnel [neu.csv]* changed neu.csv | neu.csv | " + gone.utf8_string());
}

TEST_F(FileCommandTest, QuitYesKeepsTheWindowWhenTheSaveDoesNotHappen)
{
    editCell(0, 0, "a");
    wxTEST_DIALOG(command(wxID_EXIT), question(wxYES), saveDialog("", ""));
    EXPECT_FALSE(closed());
    EXPECT_EQ(frame->GetTitle(), "tarnel*");

    startWith(tmp.path("weg/neu.csv"));
    editCell(0, 0, "a");
    wxTEST_DIALOG(command(wxID_EXIT), question(wxYES));
    EXPECT_FALSE(closed());
    EXPECT_TRUE(frame->isChanged());
}

TEST_F(FileCommandTest, QuitYesSavesAndCloses)
{
    const wxString path = writeFile(tmp.path("daten.csv"), "alt");
    startWith(path);
    editCell(0, 0, "neu");
    wxTEST_DIALOG(command(wxID_EXIT), question(wxYES));
    EXPECT_TRUE(closed());
    EXPECT_EQ(readFile(path), "neu\r\n");
    EXPECT_EQ(readFile(path + ".bak"), "alt");
}

bool says(const wxString& message, const char* part)
{
    return message.Find(wxString::FromUTF8(part)) != wxNOT_FOUND;
}

// Another window, or another program, saved the file after this window read
// it: Speichern asks before it writes over that, naming what happened, and
// offers "Speichern als..".
struct ChangeCase
{
    const char* name;
    std::function<void(const wxString& path)> change;  // what happens to the file meanwhile
    std::string content;                               // what the file then holds
    const char* said;                                  // in the question
};

void PrintTo(const ChangeCase& c, std::ostream* out) { *out << c.name; }

class ChangedOnDiskTest : public FileCommandTest, public ::testing::WithParamInterface<ChangeCase>
{
};

TEST_P(ChangedOnDiskTest, SaveAsksBeforeWritingOverIt)
{
    const ChangeCase& c = GetParam();
    const wxString path = writeFile(tmp.path("t.csv"), "a;b\r\n");
    startWith(path);
    editCell(0, 0, "A");
    c.change(path);

    wxString message;
    wxTEST_DIALOG(command(ID_SAVE), ExpectMessage(wxID_CANCEL, &message));
    EXPECT_TRUE(says(message, c.said)) << message;
    EXPECT_TRUE(says(message, "seit dem Öffnen")) << message;
    EXPECT_TRUE(says(message, "t.csv")) << message;
    EXPECT_EQ(readFile(path), c.content);
    EXPECT_TRUE(frame->isChanged());

    wxTEST_DIALOG(command(ID_SAVE), ExpectMessage(wxID_YES, &message));
    EXPECT_EQ(readFile(path), "A;b\r\n");
    EXPECT_EQ(readFile(path + ".bak"), c.content);
    EXPECT_FALSE(frame->isChanged());

    // What the window saved itself is its file: no question.
    editCell(0, 1, "B");
    command(ID_SAVE);
    EXPECT_EQ(readFile(path), "A;B\r\n");

    // The same after a save, and "Speichern als.." leaves the file alone.
    c.change(path);
    const std::string between = readFile(path);
    editCell(0, 1, "C");
    const wxString other = tmp.path("anders.csv");
    wxTEST_DIALOG(command(ID_SAVE), ExpectMessage(wxID_NO, &message), saveDialog(path, other));
    EXPECT_TRUE(says(message, "seit dem letzten Speichern")) << message;
    EXPECT_EQ(readFile(path), between);
    EXPECT_EQ(readFile(other), "A;C\r\n");
}

// Another window of the program saves as this one does: into a new file put
// in the old one's place.
void otherWindowSaves(const wxString& path)
{
    const std::string bytes = "von;B\r\n";
    xqSafeSave other;
    ASSERT_TRUE(other.begin(path) && other.write(bytes.data(), bytes.size()) && other.commit());
}

#ifndef __WINDOWS__
// A program that changes the file in place; only its time shows it here.
void touchedLater(const wxString& path)
{
    struct stat st;
    ASSERT_EQ(stat(path.fn_str(), &st), 0);
    const struct timeval times[2] = {{st.st_atime, 0}, {st.st_mtime + 60, 0}};
    ASSERT_EQ(utimes(path.fn_str(), times), 0);
}
#endif

INSTANTIATE_TEST_SUITE_P(
    Cases, ChangedOnDiskTest,
    ::testing::Values(ChangeCase{"AnotherWindowSaved", otherWindowSaves, "von;B\r\n",
                                 "durch eine andere Datei ersetzt"}
#ifndef __WINDOWS__
                      ,
                      ChangeCase{"ChangedInPlace", touchedLater, "a;b\r\n", "geändert"}
#endif
                      ),
    [](const ::testing::TestParamInfo<ChangeCase>& info) { return std::string(info.param.name); });

#ifndef __WINDOWS__
// In a folder everyone may write, another user puts a symbolic link in the
// place of the open file, pointing at a file of the user's own elsewhere.
// Speichern never follows it (it would write the table over that file):
// it says so and offers "Speichern als..". Nor does the save itself follow
// a link that was not there when the file was read, whatever came before;
// and where the test can give the link to another user, not even a name
// chosen in "Speichern als.." leads through it, as the kernel's rule for
// such folders has it.
TEST_F(FileCommandTest, ALinkPlantedAfterOpeningIsNeverFollowed)
{
    const bool root = geteuid() == 0;
    const wxString shared = tmp.path("geteilt");
    ASSERT_TRUE(wxMkdir(shared));
    ASSERT_EQ(chmod(shared.fn_str(), 01777), 0);
    const wxString mine = tmp.path("privat");
    ASSERT_TRUE(wxMkdir(mine));
    const wxString precious = writeFile(mine + "/wichtig.conf", "geheim\n");
    ASSERT_EQ(chmod(precious.fn_str(), 0600), 0);

    const wxString path = writeFile(shared + "/liste.csv", "a;b\r\n");
    if (root) {
        ASSERT_EQ(chown(path.fn_str(), 65534, 65534), 0);
    }
    startWith(path);
    editCell(0, 0, "A");
    ASSERT_TRUE(wxRemoveFile(path));
    ASSERT_EQ(symlink(precious.fn_str(), path.fn_str()), 0);
    if (root) {
        ASSERT_EQ(lchown(path.fn_str(), 65534, 65534), 0);
    }

    wxString message;
    wxTEST_DIALOG(command(ID_SAVE), ExpectMessage(wxID_CANCEL, &message));
    EXPECT_TRUE(says(message, "symbolische Verknüpfung")) << message;
    EXPECT_TRUE(says(message, "wichtig.conf")) << message;
    EXPECT_TRUE(frame->isChanged());

    LogCapture log;
    wxFileName name(path);
    EXPECT_TRUE(xqCoFi->saveGrFile(name, true).empty());
    ASSERT_EQ(log.errors.size(), 1u);
    EXPECT_TRUE(says(log.errors[0], "die beim Öffnen nicht da war")) << log.errors[0];
    if (root) {
        EXPECT_TRUE(xqCoFi->saveGrFile(name).empty());
        ASSERT_EQ(log.errors.size(), 2u);
        EXPECT_TRUE(says(log.errors[1], "eines anderen Benutzers")) << log.errors[1];
    }
    EXPECT_EQ(readFile(precious), "geheim\n");
    EXPECT_FALSE(wxFileName::Exists(precious + ".bak"));
    EXPECT_FALSE(wxFileName::Exists(path + ".bak"));
}
#endif
}  // namespace
