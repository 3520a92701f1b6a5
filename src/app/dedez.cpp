// Application start-up and exit.
#include "app/dedez.h"

#include "document/xqFileDB.h"
#include "document/journal/xqJournalFile.h"
#include "frame/xqFrame.h"

#include <wx/config.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/strconv.h>
#include <wx/uilocale.h>

#include <clocale>
#include <cstdio>

#include <fstream>
#include <iterator>
#include <string>

xqFrame* xqnFrame = nullptr;

namespace
{
wxConfigBase* pConf = nullptr;

// The arguments as the system passed them, each converted as file names are,
// so that a name that is not valid UTF-8 keeps its bytes on the way back to
// the system. The toolkit drops such an argument (with a warning on the
// terminal only), and GTK takes its own options out: the arguments the
// toolkit kept are taken in order, with the ones it could not convert put
// back where they stood. Empty where the system does not tell.
wxArrayString systemArguments(const wxArrayString& kept)
{
    wxArrayString args;
#ifdef __linux__
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t k = 0;
    for (size_t start = 0; start < all.size();) {
        size_t end = all.find('\0', start);
        if (end == std::string::npos)
            end = all.size();
        const std::string raw = all.substr(start, end - start);
        start = end + 1;
        const wxCharBuffer back = k < kept.size() ? kept[k].fn_str() : wxCharBuffer();
        if (back.data() && raw == back.data()) {
            args.Add(kept[k++]);
            continue;
        }
        // Not valid UTF-8: dropped by the toolkit. Anything else that the
        // toolkit did not keep is an option that GTK took.
        if (!raw.empty() && wxString::FromUTF8(raw.data(), raw.size()).empty())
            args.Add(wxString(raw.c_str(), *wxConvFileName));
    }
    if (k < kept.size())
        return wxArrayString();  // not the same command line
#else
    (void)kept;
#endif
    return args;
}
}  // namespace

bool readEng(wxConfigBase& conf)
{
    conf.SetPath("/");
    // A value of another type (the registry's strings and binary values)
    // is no error to show the user: a number written as text counts as the
    // number, anything else as no value.
    wxLogNull quiet;
    long value = 0;
    if (conf.Read("eng", &value))
        return value != 0;
    wxString text;
    if (conf.Read("eng", &text) && text.Trim().Trim(false).ToCLong(&value))
        return value != 0;
    return false;
}

void useSystemLanguage()
{
    wxUILocale::UseDefault();
    // Numbers are read and written as C does, whatever the language.
    std::setlocale(LC_NUMERIC, "C");
}

void logAssertion(const wxString& file, int line, const wxString& func, const wxString& cond, const wxString& msg)
{
    const wxString text = wxString::Format("%s:%d in %s: %s %s", file, line, func, cond, msg);
    std::fprintf(stderr, "tarnel: failed check of the toolkit's, passed over: %s\n", text.utf8_str().data());
    std::fflush(stderr);
}

void xqLog::DoShowSingleLogMessage(const wxString& message, const wxString& WXUNUSED(title), int style)
{
    wxMessageBox(message, L"tarnel", wxOK | style);
}

void xqLog::DoShowMultipleLogMessages(const wxArrayString& messages, const wxArrayInt& WXUNUSED(severities),
                                      const wxArrayLong& WXUNUSED(times), const wxString& title, int style)
{
    // Each in its own paragraph, rather than wx's list with English buttons.
    wxString all;
    for (const wxString& message : messages)
        all << (all.empty() ? "" : "\n\n") << message;
    DoShowSingleLogMessage(all, title, style);
}

void writeEng(wxConfigBase& conf, int separator)
{
    if (separator != ';' && separator != ',')
        return;
    conf.SetPath("/");
    conf.Write("eng", separator == ',');
    conf.Flush();
}

xqFrame* startMainWindow(const wxArrayString& args, bool eng)
{
    if (args.size() > 1) {
        // Taken verbatim: "-h" or "/x" are file names like any other.
        wxString path = args[1];
        xqCoFi->setFile(path);
    } else {
        xqCoFi->fileName.clear();
    }
    xqCoFi->separator = eng ? ',' : ';';

    // A name with no file under it yet is where Save will put the table.
    const bool newName = !xqCoFi->fileName.empty() && !wxFileName::Exists(xqCoFi->fullPath);
    xqFrame* frame = new xqFrame(wxGetTranslation("tarnel"), eng);
    if (newName)
        frame->showNewName(xqCoFi->fileName);
    frame->Show(true);
    return frame;
}

bool xqApp::OnInit()
{
    // The settings store takes its location from these two names.
    SetVendorName("kessow");
    SetAppName("ROVArariz");
    useSystemLanguage();
    wxSetAssertHandler(logAssertion);
    // Errors are shown under the program's name, in German.
    delete wxLog::SetActiveTarget(new xqLog);
    xqCoFi = new xqFile();
    xqJournalSyncOnSignals();  // what the journal holds outlives a SIGTERM or a closed terminal
    wxInitAllImageHandlers();
    pConf = new wxConfig();

    // The base OnInit is not called: its command-line parser would take a
    // file named "-h" for an option.
    const wxArrayString given = argv.GetArguments();
    const wxArrayString exact = systemArguments(given);
    xqnFrame = startMainWindow(exact.empty() ? given : exact, readEng(*pConf));
    return true;
}

xqApp::~xqApp()
{
    if (xqCoFi && pConf)
        writeEng(*pConf, xqCoFi->choiceOfSeparator());
    delete xqCoFi;
    xqCoFi = nullptr;
    delete pConf;
    pConf = nullptr;
}
