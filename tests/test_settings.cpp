// The remembered separator convention in the settings store.
#include "gui.h"

#include <wx/config.h>
#include <wx/fileconf.h>

namespace
{
wxString storeFile(const TempDir& tmp)
{
    return tmp.path("settings.ini");
}

TEST(Settings, EngSelectsSeparatorAndMenuCheck)
{
    TempDir tmp;
    struct Case
    {
        bool present;
        long value;
        bool eng;
    } cases[] = {{false, 0, false}, {true, 0, false}, {true, 1, true}, {true, 7, true}};
    // The four cases fix the rule that a missing key and a stored 0 read as false, while 1 and 7
    // both read as true.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // A wxFileConfig writes its pending entries to the file when it is destroyed, so the
        // previous case's key would otherwise still be there for the next one to read.
        if (wxFileExists(storeFile(tmp)))
            wxRemoveFile(storeFile(tmp));
        wxFileConfig conf("", "", storeFile(tmp), "", wxCONFIG_USE_LOCAL_FILE);
        if (c.present)
            conf.Write("/eng", c.value);
        EXPECT_EQ(readEng(conf), c.eng);
        EXPECT_EQ(conf.HasEntry("/eng"), c.present);  // reading writes no default
    }
}

TEST(Settings, ExitWritesOnlyForSemicolonAndComma)
{
    TempDir tmp;
    struct Case
    {
        int separator;
        long expected;
    } cases[] = {{';', 0}, {',', 1}, {'\t', 7}, {':', 7}, {'|', 7}, {' ', 7}, {'=', 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.separator);
        wxFileConfig conf("", "", storeFile(tmp), "", wxCONFIG_USE_LOCAL_FILE);
        // The stored 7 is neither of the two values writeEng puts there, so reading 7 afterwards
        // proves that the separator left the entry alone.
        conf.Write("/eng", 7L);
        writeEng(conf, c.separator);
        EXPECT_EQ(conf.ReadLong("/eng", -1), c.expected);
    }
}

TEST(Settings, NativeStoreLivesInTheHomeFolder)
{
    // The real store the program uses: written in one object, read in the next.
    {
        // The inner scope matters: destroying the object flushes the entry, and the next object
        // has to find it in the store.
        wxConfig conf;
        writeEng(conf, ',');
    }
    {
        wxConfig conf;
        EXPECT_TRUE(readEng(conf));
        writeEng(conf, ';');
    }
    wxConfig conf;
    EXPECT_FALSE(readEng(conf));
    EXPECT_TRUE(wxFileExists(wxGetHomeDir() + "/.ROVArariz"));
}
}  // namespace
