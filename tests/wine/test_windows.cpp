// What the program does its own way on Windows: the setting in the registry,
// the document's system calls (xqPlatform_win.cpp), and a file whose name and
// folder hold an umlaut and a blank, opened and saved through the document.
#include "filetest.h"
#include "logcapture.h"

#include "app/dedez.h"
#include "document/system/xqPlatform.h"

#include <wx/config.h>
#include <wx/dir.h>
#include <wx/file.h>
#include <wx/log.h>
#include <wx/msw/registry.h>

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace
{
const wchar_t* const storeKey = L"Software\\kessow\\ROVArariz";

wxRegKey store()
{
    return wxRegKey(wxRegKey::HKCU, storeKey);
}

// The registry value "eng", or -1 when there is none.
long storedEng()
{
    wxRegKey key = store();
    long value = -1;
    if (!key.Exists() || !key.HasValue("eng") || !key.QueryValue("eng", &value))
        return -1;
    return value;
}

TEST(WindowsSettings, TheConventionLivesInTheUsersRegistry)
{
    wxRegKey key = store();
    key.DeleteSelf();
    {
        wxConfig conf;
        EXPECT_FALSE(readEng(conf));  // no key yet: German
    }
    EXPECT_EQ(storedEng(), -1);  // reading wrote nothing

    // What the program writes at exit, read back from the registry itself,
    // and what it reads from a value written there by someone else.
    const struct
    {
        int separator;
        long stored;
    } writes[] = {{',', 1}, {'\t', 1}, {';', 0}, {'|', 0}};
    for (const auto& w : writes) {
        SCOPED_TRACE(w.separator);
        wxConfig conf;
        writeEng(conf, w.separator);
        EXPECT_EQ(storedEng(), w.stored);
        EXPECT_EQ(key.GetValueType("eng"), wxRegKey::Type_Dword);
    }
    for (long value : {0L, 1L, 7L}) {
        SCOPED_TRACE(value);
        ASSERT_TRUE(store().SetValue("eng", value));
        wxConfig conf;
        EXPECT_EQ(readEng(conf), value != 0);
    }
    key.DeleteSelf();
}

// Values that another program (or a hand in regedit) left under "eng" in
// another type: read for what they say where they say a number, as no
// value otherwise, and never with a message box.
TEST(WindowsSettings, AValueOfAnotherTypeIsReadWithoutABox)
{
    wxRegKey key = store();
    key.DeleteSelf();
    ASSERT_TRUE(key.Create());
    const BYTE one[] = {1, 0, 0, 0};
    const struct
    {
        const char* name;
        DWORD type;
        std::vector<BYTE> data;
        bool eng;
    } cases[] = {
        {"string 1", REG_SZ, {'1', 0, 0, 0}, true},
        {"string 0 with blanks", REG_SZ, {' ', 0, '0', 0, ' ', 0, 0, 0}, false},
        {"string 7", REG_SZ, {'7', 0, 0, 0}, true},
        {"string of letters", REG_SZ, {'j', 0, 'a', 0, 0, 0}, false},
        {"binary", REG_BINARY, std::vector<BYTE>(one, one + 4), false},
        {"empty string", REG_SZ, {0, 0}, false},
    };
    wxLog* old = wxLog::SetActiveTarget(new xqLog);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, storeKey, L"eng", c.type, c.data.data(),
                                  static_cast<DWORD>(c.data.size())),
                  ERROR_SUCCESS);
        wxConfig conf;
        EXPECT_EQ(readEng(conf), c.eng);
        wxLog::FlushActive();  // a box here fails the test
    }
    delete wxLog::SetActiveTarget(old);
    key.DeleteSelf();
}

// The resources every program of the build carries (tarnel.exe the same as
// this one): the icon named "tarnel", which the window and Explorer show,
// and the version in the file's properties.
TEST(WindowsResources, IconAndVersionAreInTheProgram)
{
    EXPECT_TRUE(FindResourceW(nullptr, L"TARNEL", MAKEINTRESOURCEW(14)));  // RT_GROUP_ICON
    // The manifest declares long paths and per-monitor scaling.
    const HRSRC manifest = FindResourceW(nullptr, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));  // RT_MANIFEST
    ASSERT_TRUE(manifest);
    const char* text = static_cast<const char*>(LockResource(LoadResource(nullptr, manifest)));
    ASSERT_TRUE(text);
    const std::string xml(text, SizeofResource(nullptr, manifest));
    EXPECT_NE(xml.find("<longPathAware xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">true<"),
              std::string::npos);
    EXPECT_NE(xml.find(">PerMonitorV2, system<"), std::string::npos);
    EXPECT_NE(xml.find("Microsoft.Windows.Common-Controls"), std::string::npos);
    wchar_t self[MAX_PATH];
    ASSERT_GT(GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
    DWORD ignored = 0;
    std::vector<char> info(GetFileVersionInfoSizeW(self, &ignored));
    ASSERT_FALSE(info.empty());
    ASSERT_TRUE(GetFileVersionInfoW(self, 0, static_cast<DWORD>(info.size()), info.data()));
    const struct
    {
        const wchar_t* name;
        const wchar_t* value;
    } strings[] = {{L"ProductName", L"tarnel"}, {L"CompanyName", L"kessow"}, {L"ProductVersion", TARNEL_VERSION}};
    for (const auto& s : strings) {
        wchar_t* value = nullptr;
        UINT length = 0;
        const std::wstring key = std::wstring(L"\\StringFileInfo\\040704B0\\") + s.name;
        ASSERT_TRUE(VerQueryValueW(info.data(), key.c_str(), reinterpret_cast<void**>(&value), &length)) << s.name;
        EXPECT_EQ(std::wstring(value), s.value);
    }
}

// Files in a folder whose name holds a blank, named with umlauts: the wide
// file API must be used everywhere.
class WindowsFiles : public DocumentTest
{
protected:
    void SetUp() override
    {
        DocumentTest::SetUp();
        dir = tmp.path(wxString::FromUTF8("Ordner mit Leerzeichen"));
        ASSERT_TRUE(wxFileName::Mkdir(dir));
    }

    wxString at(const char* utf8Name) const { return wxFileName(dir, wxString::FromUTF8(utf8Name)).GetFullPath(); }

    wxString dir;
};

TEST_F(WindowsFiles, AFileWithUmlautsInAFolderWithABlankOpensAndSaves)
{
    const wxString path = writeFile(at("Bücher äöü.csv"), "Titel;Preis\r\nFaust;9,90\r\n");
    wxFileName file(path);
    EXPECT_EQ(xqCoFi->readGrFile(file), wxString::FromUTF8("Bücher äöü.csv"));
    EXPECT_EQ(grid()->GetCellValue(1, 1), "9,90");

    grid()->SetCellValue(1, 0, wxString::FromUTF8("Götz"));
    wxFileName again(path);
    EXPECT_EQ(xqCoFi->saveGrFile(again), wxString::FromUTF8("Bücher äöü.csv"));
    EXPECT_EQ(readFile(path), "Titel;Preis\r\nG\xc3\xb6tz;9,90\r\n");
    EXPECT_EQ(readFile(path + ".bak"), "Titel;Preis\r\nFaust;9,90\r\n");
}

// A save that Windows refuses leaves the old file as it was, and no
// temporary file behind: over a read-only file (refused before anything is
// written, so without a .bak), and over one that another program (Excel,
// say) holds open without sharing its deletion (the .bak is made first).
TEST_F(WindowsFiles, ARefusedSaveKeepsTheOldFile)
{
    const wxString path = writeFile(at("Liste ä.csv"), "alt;1\r\n");
    wxFileName file(path);
    ASSERT_EQ(xqCoFi->readGrFile(file), wxString::FromUTF8("Liste ä.csv"));
    grid()->SetCellValue(0, 0, "neu");
    for (const bool readOnly : {true, false}) {
        SCOPED_TRACE(readOnly ? "read-only" : "held open");
        HANDLE held = INVALID_HANDLE_VALUE;
        if (readOnly) {
            ASSERT_TRUE(SetFileAttributesW(path.wc_str(), FILE_ATTRIBUTE_READONLY));
        } else {
            held = CreateFileW(path.wc_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
            ASSERT_NE(held, INVALID_HANDLE_VALUE);
        }
        wxFileName again(path);
        EXPECT_EQ(xqCoFi->saveGrFile(again), "");
        if (held != INVALID_HANDLE_VALUE)
            CloseHandle(held);
        SetFileAttributesW(path.wc_str(), FILE_ATTRIBUTE_NORMAL);
        EXPECT_EQ(readFile(path), "alt;1\r\n");
        wxArrayString files;
        wxDir::GetAllFiles(dir, &files);
        files.Sort();
        EXPECT_EQ(files, wxArrayString(readOnly ? 1 : 2, std::array<wxString, 2>{path, path + ".bak"}.data()));
    }
}

// A file that another program holds open is refused saying it is in use,
// not that the user lacks the right to write it.
TEST_F(WindowsFiles, AFileHeldOpenIsReportedInUse)
{
    const wxString path = writeFile(at("Offen.csv"), "alt;1\r\n");
    wxFileName file(path);
    ASSERT_EQ(xqCoFi->readGrFile(file), "Offen.csv");
    grid()->SetCellValue(0, 0, "neu");
    const HANDLE held = CreateFileW(path.wc_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    wxString said;
    {
        // Caught here: a wxLogBuffer would show what it holds in a message
        // box of the system's when it goes, which no test answers.
        LogCapture log;
        wxFileName again(path);
        EXPECT_EQ(xqCoFi->saveGrFile(again), "");
        for (const wxString& error : log.errors)
            said += error + "\n";
    }
    CloseHandle(held);
    EXPECT_NE(said.Find(L"in Gebrauch"), wxNOT_FOUND) << said;
    EXPECT_EQ(said.Find(L"Berechtigung"), wxNOT_FOUND) << said;
    EXPECT_EQ(readFile(path), "alt;1\r\n");
}

// Windows stores "Bericht.csv." and "Bericht.csv " as "Bericht.csv": the
// document takes the name as it will be stored, for the file and its .bak.
TEST_F(WindowsFiles, TrailingDotsAndBlanksAreDroppedFromTheName)
{
    for (const char* typed : {"Bericht.csv.", "Bericht.csv ", "Bericht.csv. .", "Bericht.csv"}) {
        SCOPED_TRACE(typed);
        const wxString stored = at("Bericht.csv");
        writeFile(stored, "alt\r\n");
        wxRemoveFile(stored + ".bak");
        grid()->SetCellValue(0, 0, "neu");
        wxFileName file(at(typed));
        EXPECT_EQ(xqCoFi->saveGrFile(file), "Bericht.csv");
        EXPECT_EQ(xqCoFi->fullPath, stored);
        EXPECT_EQ(readFile(stored), "neu\r\n");
        EXPECT_EQ(readFile(stored + ".bak"), "alt\r\n");
        wxArrayString files;
        wxDir::GetAllFiles(dir, &files);
        EXPECT_EQ(files.size(), 2u) << wxJoin(files, '|');
    }
    wxString typed = at("Neu.csv.");
    EXPECT_EQ(xqCoFi->setFile(typed), "Neu.csv");
}

// The table keeps a loaded file's bytes while it is shown. They must not
// hold the file itself: Windows refuses to replace or delete a file that a
// view is mapped from, so the next save over it would fail.
TEST_F(WindowsFiles, LoadedBytesLeaveTheFileFreeToBeReplaced)
{
    const wxString path = writeFile(at("Bücher.csv"), "alt;1\r\n");
    xqFileBytes bytes;
    ASSERT_TRUE(xqLoadFile(path, bytes));
    ASSERT_EQ(std::string(bytes.data, bytes.size), "alt;1\r\n");

    EXPECT_TRUE(xqReplaceFile(writeFile(at("Bücher.csv.tmp"), "neu;2\r\n"), path));
    EXPECT_EQ(readFile(path), "neu;2\r\n");
    EXPECT_EQ(std::string(bytes.data, bytes.size), "alt;1\r\n");
    EXPECT_TRUE(wxRemoveFile(path));
}

TEST_F(WindowsFiles, LoadReadsRegularFilesOnly)
{
    xqFileBytes bytes;
    EXPECT_FALSE(xqLoadFile(at("fehlt.csv"), bytes));
    EXPECT_FALSE(xqLoadFile(dir, bytes));
    EXPECT_FALSE(xqLoadFile("NUL", bytes));  // a device
    ASSERT_TRUE(xqLoadFile(writeFile(at("leer.csv"), ""), bytes));
    EXPECT_EQ(bytes.size, 0u);
}

TEST_F(WindowsFiles, ReplaceTakesThePlaceInOneStepOrLeavesBothFiles)
{
    const struct
    {
        const char* name;
        bool exists;
        bool readOnly;
        bool replaced;
    } cases[] = {
        {"OverAnExistingFile", true, false, true},
        {"WhereNoFileIs", false, false, true},
        {"NotOverAReadOnlyFile", true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const wxString to = at("Ziel ä.csv");
        const wxString from = writeFile(at("Ziel ä.csv.tmp"), "neu");
        if (c.exists)
            writeFile(to, "alt");
        if (c.readOnly) {
            ASSERT_TRUE(SetFileAttributesW(to.wc_str(), FILE_ATTRIBUTE_READONLY));
        }

        EXPECT_EQ(xqReplaceFile(from, to), c.replaced);
        EXPECT_EQ(readFile(to), c.replaced ? "neu" : "alt");
        EXPECT_EQ(wxFileExists(from), !c.replaced);

        SetFileAttributesW(to.wc_str(), FILE_ATTRIBUTE_NORMAL);
        for (const wxString& left : {to, from})
            if (wxFileExists(left))
                wxRemoveFile(left);
    }
}

TEST_F(WindowsFiles, TheNewFileKeepsTheFlagsOfTheOldButNotReadOnlyAndIsToBeBackedUp)
{
    const wxString from = writeFile(at("alt.csv"), "a");
    const wxString to = writeFile(at("neu.csv"), "b");
    ASSERT_TRUE(SetFileAttributesW(from.wc_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY));

    wxFile opened(to, wxFile::read_write);
    EXPECT_TRUE(xqTakeOverAttributes(from, opened, to));
    const DWORD attributes = GetFileAttributesW(to.wc_str());
    EXPECT_TRUE(attributes & FILE_ATTRIBUTE_HIDDEN);
    EXPECT_FALSE(attributes & FILE_ATTRIBUTE_READONLY);
    EXPECT_TRUE(attributes & FILE_ATTRIBUTE_ARCHIVE);  // new content, to be backed up

    SetFileAttributesW(from.wc_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_FALSE(xqTakeOverAttributes(at("fehlt.csv"), opened, to));
}

// The security identifier of the user running the tests.
std::vector<BYTE> currentUser()
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return {};
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<BYTE> info(size);
    const bool got = size > 0 && GetTokenInformation(token, TokenUser, info.data(), size, &size);
    CloseHandle(token);
    if (!got)
        return {};
    const PSID sid = reinterpret_cast<TOKEN_USER*>(info.data())->User.Sid;
    const BYTE* start = static_cast<const BYTE*>(sid);
    return std::vector<BYTE>(start, start + GetLengthSid(sid));
}

std::string sidText(PSID sid)
{
    wchar_t* text = nullptr;
    if (!ConvertSidToStringSidW(sid, &text))
        return "?";
    const std::string out = wxString(text).utf8_string();
    LocalFree(text);
    return out;
}

// A file's access list as the system reads it back, one line per entry
// ("allow SID MASK", in order), after a first line that says whether it is
// cut off from the entries the folder hands down.
std::vector<std::string> accessList(const wxString& path)
{
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(path.wc_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                              nullptr, &descriptor) != ERROR_SUCCESS)
        return {"unreadable"};
    const std::unique_ptr<void, HLOCAL (*)(HLOCAL)> release(descriptor, LocalFree);
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    GetSecurityDescriptorControl(descriptor, &control, &revision);
    if (!dacl)
        return {"no list: everybody may do everything"};
    std::vector<std::string> lines = {(control & SE_DACL_PROTECTED) ? "protected" : "inheriting"};
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        void* entry = nullptr;
        if (!GetAce(dacl, i, &entry))
            return {"unreadable entry"};
        const ACE_HEADER* header = static_cast<ACE_HEADER*>(entry);
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE && header->AceType != ACCESS_DENIED_ACE_TYPE) {
            lines.push_back("entry of type " + std::to_string(header->AceType));
            continue;
        }
        // Allowed and denied entries share their layout.
        ACCESS_ALLOWED_ACE* ace = static_cast<ACCESS_ALLOWED_ACE*>(entry);
        lines.push_back(std::string(header->AceType == ACCESS_ALLOWED_ACE_TYPE ? "allow " : "deny ") +
                        sidText(&ace->SidStart) + wxString::Format(" %#lx", ace->Mask).utf8_string() +
                        ((header->AceFlags & INHERITED_ACE) ? " inherited" : ""));
    }
    return lines;
}

// A list of the user's own: full control for the user, reading for the
// administrators, nothing for anybody else, and nothing from the folder.
bool giveOwnAccessList(const wxString& path, std::vector<BYTE>& user)
{
    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    PSID admins = nullptr;
    if (!AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0,
                                  &admins))
        return false;
    const std::unique_ptr<void, PVOID (*)(PSID)> release(admins, FreeSid);
    const DWORD size = sizeof(ACL) + 2 * sizeof(ACCESS_ALLOWED_ACE) + user.size() + GetLengthSid(admins);
    std::vector<BYTE> buffer(size);
    PACL acl = reinterpret_cast<PACL>(buffer.data());
    std::wstring target(path.wc_str());
    return InitializeAcl(acl, size, ACL_REVISION) &&
           AddAccessAllowedAce(acl, ACL_REVISION, FILE_ALL_ACCESS, user.data()) &&
           AddAccessAllowedAce(acl, ACL_REVISION, FILE_GENERIC_READ, admins) &&
           SetNamedSecurityInfoW(&target[0], SE_FILE_OBJECT,
                                 DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                 acl, nullptr) == ERROR_SUCCESS;
}

// A save puts a new file in the old one's place, which of itself would get
// the folder's entries only: a list the user gave the file alone (here: the
// user and the administrators only, cut off from the folder) must come
// along, to the file and to its .bak, and the hidden flag with it.
//
// Wine keeps no such list: it reads back, for any file, a list made from
// the file's POSIX mode. There the flags are checked and the test reports
// itself skipped, since the list went unchecked.
TEST_F(WindowsFiles, ASaveKeepsTheFilesOwnAccessListAndItsFlags)
{
    std::vector<BYTE> user = currentUser();
    ASSERT_FALSE(user.empty());
    const std::vector<std::string> own = {
        "protected",
        "allow " + sidText(user.data()) + wxString::Format(" %#lx", DWORD(FILE_ALL_ACCESS)).utf8_string(),
        "allow S-1-5-32-544" + wxString::Format(" %#lx", DWORD(FILE_GENERIC_READ)).utf8_string(),
    };
    const wxString path = writeFile(at("Rechte ä.csv"), "alt;1\r\n");
    ASSERT_TRUE(giveOwnAccessList(path, user));
    ASSERT_TRUE(SetFileAttributesW(path.wc_str(), FILE_ATTRIBUTE_HIDDEN));
    const std::vector<std::string> kept = accessList(path);

    wxFileName file(path);
    ASSERT_EQ(xqCoFi->readGrFile(file), wxString::FromUTF8("Rechte ä.csv"));
    grid()->SetCellValue(0, 0, "neu");
    wxFileName again(path);
    ASSERT_EQ(xqCoFi->saveGrFile(again), wxString::FromUTF8("Rechte ä.csv"));
    EXPECT_EQ(readFile(path), "neu;1\r\n");
    EXPECT_EQ(readFile(path + ".bak"), "alt;1\r\n");
    for (const wxString& saved : {path, path + ".bak"}) {
        SCOPED_TRACE(saved.utf8_string());
        EXPECT_TRUE(GetFileAttributesW(saved.wc_str()) & FILE_ATTRIBUTE_HIDDEN);
        if (kept == own) {
            EXPECT_EQ(accessList(saved), own);
        }
    }
    if (kept != own)
        GTEST_SKIP() << "the file system keeps no access list of a file's own (Wine reads back one made from the "
                        "POSIX mode: "
                     << ::testing::PrintToString(kept) << "); the hidden flag was checked, the list was not";
}
}  // namespace
