// Application start-up and exit.
#include "app/dedez.h"

#include "document/xqFileDB.h"
#include "frame/xqFrame.h"

#include <wx/config.h>
#include <wx/image.h>
#include <wx/intl.h>

// The record belongs to the document layer; it is defined here, where the
// application makes it.
xqFile* xqCoFi = nullptr;
xqFrame* xqnFrame = nullptr;

namespace
{
wxConfigBase* pConf = nullptr;
}

bool readEng(wxConfigBase& conf)
{
    conf.SetPath("/");
    long value = 0;
    conf.Read("eng", &value, 0L);
    return value != 0;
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

    xqFrame* frame = new xqFrame(wxGetTranslation("tarnel"), eng);
    frame->Show(true);
    return frame;
}

bool xqApp::OnInit()
{
    // The settings store takes its location from these two names.
    SetVendorName("kessow");
    SetAppName("ROVArariz");
    xqCoFi = new xqFile();
    wxInitAllImageHandlers();
    pConf = new wxConfig();

    // The base OnInit is not called: its command-line parser would take a
    // file named "-h" for an option.
    xqnFrame = startMainWindow(argv.GetArguments(), readEng(*pConf));
    return true;
}

xqApp::~xqApp()
{
    if (xqCoFi && pConf)
        writeEng(*pConf, xqCoFi->separator);
    delete xqCoFi;
    xqCoFi = nullptr;
    delete pConf;
    pConf = nullptr;
}
