// The remembered separator convention in the settings store.
#include "filetest.h"

#include <libintl.h>
#include <locale.h>

#include <wx/config.h>
#include <wx/fileconf.h>
#include <wx/uilocale.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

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
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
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
        conf.Write("/eng", 7L);
        writeEng(conf, c.separator);
        EXPECT_EQ(conf.ReadLong("/eng", -1), c.expected);
    }
}

TEST(Settings, NativeStoreLivesInTheHomeFolder)
{
    // The real store the program uses: written in one object, read in the next.
    {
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
// The program started on a German system: the toolkit's own texts are
// German, and numbers are read and written as C does all the same.
class GermanSystem : public DocumentTest
{
protected:
    void SetUp() override
    {
        for (const char* name : {"LANG", "LC_ALL", "LC_MESSAGES", "LC_NUMERIC", "LANGUAGE"}) {
            const char* value = std::getenv(name);
            saved.push_back({name, value ? value : "", value != nullptr});
            unsetenv(name);
        }
        setenv("LANG", "de_DE.UTF-8", 1);
        locale = std::setlocale(LC_ALL, nullptr);
        DocumentTest::SetUp();
        const locale_t german = newlocale(LC_ALL_MASK, "de_DE.UTF-8", nullptr);
        if (!german)
            GTEST_SKIP() << "the locale de_DE.UTF-8 is not installed (scripts/setup.sh makes it)";
        freelocale(german);
        useSystemLanguage();
    }

    void TearDown() override
    {
        DocumentTest::TearDown();
        wxUILocale::UseLocaleName("C");
        std::setlocale(LC_ALL, locale.c_str());
        for (const Saved& s : saved) {
            if (s.set)
                setenv(s.name, s.value.c_str(), 1);
            else
                unsetenv(s.name);
        }
    }

private:
    struct Saved
    {
        const char* name;
        std::string value;
        bool set;
    };
    std::vector<Saved> saved;
    std::string locale;
};

TEST_F(GermanSystem, ToolkitTextsAreGermanAndNumbersStayC)
{
    EXPECT_EQ(std::string(std::setlocale(LC_MESSAGES, nullptr)).rfind("de_DE", 0), 0u);
    // GTK's stock texts, as its buttons and file chooser show them.
    EXPECT_STREQ(dgettext("gtk30", "_Cancel"), "_Abbrechen");
    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    EXPECT_EQ(wxString::Format("%.2f", 2.5), "2.50");

    // Sums read the German notation and write a comma, cell by cell and
    // from the file's bytes, and the file is written back as it was.
    const wxString path = writeFile(tmp.path("summe.csv"), "1.234,5;x\r\n2,5;3\r\n");
    ASSERT_TRUE(frame->setFile(path));
    grid()->SelectBlock(0, 0, 1, 1);
    command(ID_SUM);
    grid()->SetGridCursor(3, 0);
    command(ID_PASTE_SUM);
    EXPECT_EQ(grid()->GetCellValue(3, 0), "1240,000000");
    command(ID_SAVE);
    EXPECT_EQ(readFile(path), "1.234,5;x\r\n2,5;3\r\n\r\n1240,000000\r\n");
}
}  // namespace

// In the program users run, a failed check of the toolkit's is written to
// standard error and the program goes on: no dialog, no end.
TEST(StartUp, AFailedToolkitCheckIsWrittenDownAndPassedOver)
{
    char name[] = "/tmp/tarnel-stderr-XXXXXX";
    const int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    std::fflush(stderr);
    const int saved = dup(2);
    dup2(fd, 2);
    const wxAssertHandler_t previous = wxSetAssertHandler(logAssertion);
    bool passed = false;
    wxFAIL_MSG("eine Probe");
    passed = true;
    wxSetAssertHandler(previous);
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    close(fd);
    EXPECT_TRUE(passed);
    const std::string written = readFile(name);
    unlink(name);
    EXPECT_NE(written.find("eine Probe"), std::string::npos) << written;
}
