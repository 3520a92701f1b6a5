// Safe replacement of a file by new content.
#include "document/save/xqSafeSave.h"

#include "document/journal/xqJournal.h"
#include "document/system/xqPlatform.h"
#include "document/xqSeams.h"

#include <wx/dir.h>
#include <wx/file.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/log.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <new>
#include <random>
#include <vector>

namespace
{
// The file a path ends at when its symbolic links are followed, whether or
// not that file exists yet; the path itself when it is no link. Empty when a
// link on the way may not be followed (see xqMayFollowLink).
wxString linkTarget(const wxString& path)
{
    namespace fs = std::filesystem;
    std::error_code error;
    fs::path at(&*path.fn_str());
    for (int hop = 0; hop < 40 && fs::is_symlink(fs::symlink_status(at, error)); ++hop) {
        if (!xqMayFollowLink(wxString(at.c_str(), *wxConvFileName)))
            return wxString();
        const fs::path to = fs::read_symlink(at, error);
        if (error)
            break;
        at = to.is_absolute() ? to : at.parent_path() / to;
    }
    return wxString(at.c_str(), *wxConvFileName);
}

// The start of a temporary file's name: NAME itself where NAME.xxxxxx fits
// in the folder, else a short name of its own in the same folder.
wxString tempStem(const wxString& name)
{
    const wxString folder = xqFolderOf(name);
    if (xqNameLength(wxFileName(name).GetFullName()) + 7 <= xqNameMax(folder))
        return name;
    return folder + wxFILE_SEP_PATH + "tarnel";
}

// Six random letters and digits, the end of a temporary file's name.
wxString randomLetters()
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static std::mt19937 random{std::random_device{}()};
    std::uniform_int_distribution<int> pick(0, sizeof letters - 2);
    wxString text;
    for (int i = 0; i < 6; ++i)
        text += letters[pick(random)];
    return text;
}

// Creates a new file beside `name`, called NAME.xxxxxx (or tarnel.xxxxxx),
// and opens it for writing. It is made exclusively, so that nothing that was
// there already is written through, and with `perms`. Empty when no file
// can be made, with the system's reason in `error`.
wxString createBeside(const wxString& name, wxFile& file, int perms, unsigned long& error)
{
    const wxString stem = tempStem(name);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const wxString candidate = stem + '.' + randomLetters();
        if (wxFileName::Exists(candidate, wxFILE_EXISTS_ANY | wxFILE_EXISTS_NO_FOLLOW))
            continue;
        if (file.Create(candidate, false, perms))
            return candidate;
        error = wxSysErrorCode();
        if (!wxFileName::Exists(candidate, wxFILE_EXISTS_ANY | wxFILE_EXISTS_NO_FOLLOW))
            break;  // not a clash of names: the folder does not let us
    }
    return wxString();
}

bool writeAll(wxFile& file, const void* data, size_t size)
{
    const char* at = static_cast<const char*>(data);
    while (size > 0) {
        const size_t done = file.Write(at, size);
        if (done == 0)
            return false;
        at += done;
        size -= done;
    }
    return true;
}

void reached(xqSaveStep step)
{
    if (xqFileSeams.atStep)
        xqFileSeams.atStep(step);
}

// Whether the step may go on: always in the program. A test may fail it,
// with an input/output error as the system's reason (errno's: such tests
// run on Linux).
bool mayTake(xqSaveStep step)
{
    if (!xqFileSeams.failStep || !xqFileSeams.failStep(step))
        return true;
    errno = EIO;
    return false;
}

// Gives `file` a second name beside `name`, called NAME.xxxxxx (or
// tarnel.xxxxxx). Empty when no link can be made there.
wxString linkBeside(const wxString& file, const wxString& name)
{
    const wxString stem = tempStem(name);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const wxString candidate = stem + '.' + randomLetters();
        if (xqLinkFile(file, candidate))
            return candidate;
        if (!wxFileName::Exists(candidate, wxFILE_EXISTS_ANY | wxFILE_EXISTS_NO_FOLLOW))
            break;  // not a clash of names: no links here
    }
    return wxString();
}

bool sameFile(const xqFileIdentity& a, const xqFileIdentity& b)
{
    return a.exists && b.exists && a.device == b.device && a.file == b.file;
}

// Whether `name` is one of the temporary names that tempStem(stem) gives:
// the stem's name, a dot, six letters or digits.
bool isTempName(const wxString& name, const wxString& stem)
{
    const wxString prefix = wxFileName(stem).GetFullName() + '.';
    if (name.length() != prefix.length() + 6 || !name.StartsWith(prefix))
        return false;
    for (size_t i = prefix.length(); i < name.length(); ++i) {
        const wxUniChar c = name[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    }
    return true;
}

// A save killed after the old file got its second name leaves that name
// behind (NAME.bak.xxxxxx, or tarnel.xxxxxx): a hard link that keeps the old
// content's blocks on the disk after the next save. Such a name is provably
// our own when it is one more name of the file or of its NAME.bak; removing
// it takes no content with it. Any other file under such a name may be the
// user's and stays.
void dropOwnLeftovers(const wxString& file, const wxString& bak)
{
    const xqFileIdentity old = xqIdentify(file);
    const xqFileIdentity copy = xqIdentify(bak);
    const wxString stem = tempStem(bak);
    const wxString folder = xqFolderOf(stem);
    wxDir dir(folder);
    if (!dir.IsOpened())
        return;
    std::vector<wxString> ours;
    wxString name;
    for (bool more = dir.GetFirst(&name, wxString(), wxDIR_FILES | wxDIR_HIDDEN); more; more = dir.GetNext(&name)) {
        if (!isTempName(name, stem))
            continue;
        const wxString path = folder + wxFILE_SEP_PATH + name;
        const xqFileIdentity found = xqIdentify(path);
        if (!found.link && (sameFile(found, old) || sameFile(found, copy)) && xqLinkCount(path) > 1)
            ours.push_back(path);
    }
    for (const wxString& path : ours)
        wxRemoveFile(path);
}

// Marks of the new content's files, in the user's state folder, which only
// the user may write: the file's identity and path.
const char markHead[] = "tarnel temp 1";  // then device, number, birth, path
const char markEnd[] = ".neu";

wxString markFolder()
{
    const wxString folder = xqJournalFolder();
    return xqJournalMakeFolder(folder) && xqJournalFolderProblem(folder).empty() ? folder : wxString();
}

struct Identity
{
    unsigned long long device = 0;
    unsigned long long number = 0;
    unsigned long long born = 0;
    bool operator==(const Identity& o) const { return device == o.device && number == o.number && born == o.born; }
};

bool ownLoneFile(const wxString& path, Identity& id)
{
    return xqOwnLoneFile(path, id.device, id.number, id.born);
}

bool readMark(const wxString& mark, wxString& path, Identity& id)
{
    wxFile file;
    if (!file.Open(mark) || file.Length() > 65536)
        return false;
    std::string bytes(static_cast<size_t>(file.Length()), '\0');
    if (file.Read(&bytes[0], bytes.size()) != static_cast<ssize_t>(bytes.size()))
        return false;
    const wxArrayString lines = wxSplit(wxString::FromUTF8(bytes), '\n', '\0');
    return lines.size() == 5 && lines[0] == markHead && lines[1].ToULongLong(&id.device) &&
           lines[2].ToULongLong(&id.number) && lines[3].ToULongLong(&id.born) && !(path = lines[4]).empty();
}

// A save killed while it wrote the new content leaves its file
// (NAME.xxxxxx), as large as it came. It is ours where its mark names it
// with the identity it still has, it is still the user's with one name,
// and no save that is still going on holds it. Marks whose file is gone
// or is another now go too.
void dropOwnPartials(const wxString& stem)
{
    const wxString folder = markFolder();
    if (folder.empty())
        return;
    wxDir dir(folder);
    if (!dir.IsOpened())
        return;
    std::vector<wxString> marks;
    wxString name;
    for (bool more = dir.GetFirst(&name, wxString("*") + markEnd, wxDIR_FILES); more; more = dir.GetNext(&name))
        marks.push_back(folder + wxFILE_SEP_PATH + name);
    for (const wxString& mark : marks) {
        wxString path;
        Identity marked;
        if (!readMark(mark, path, marked))
            continue;
        if (!wxFileName::Exists(path, wxFILE_EXISTS_ANY | wxFILE_EXISTS_NO_FOLLOW)) {
            wxRemoveFile(mark);
            continue;
        }
        if (xqFolderOf(path) != xqFolderOf(stem) || !isTempName(wxFileName(path).GetFullName(), stem))
            continue;
        Identity found;
        const bool same = ownLoneFile(path, found) && found == marked;
        if (same && xqFileHeld(path))
            continue;  // a save in another window, under way
        if (!same || wxRemoveFile(path))
            wxRemoveFile(mark);
    }
}

// The old content is copied a piece at a time.
const size_t copyPiece = size_t(1) << 20;

// Only the owner may open a temporary file until it has the permissions of
// the file it replaces: whoever opened it before could read all that is
// written to it later.
const int ownerOnly = wxS_IRUSR | wxS_IWUSR;

// NAME.bak is four characters longer than NAME.
const size_t bakSuffix = 4;

// Whether the name is now a symbolic link that was not there when the
// window read the file, or one that says another target: `readLink` is what
// the link said then, empty where there was none (no link says nothing).
bool isNewLink(const xqFileIdentity& now, const wxString& readLink)
{
    return now.link && now.linkText != readLink;
}
}  // namespace

xqFileChange xqCompareFile(const xqFileIdentity& read, const xqFileIdentity& now)
{
    if (isNewLink(now, read.link ? read.linkText : wxString()))
        return xqFileChange::newLink;
    // A file the window never read, or none now: nothing of someone else's
    // is written over unasked (the window asks for a name in the first case).
    // A folder or a device under the name is not written at all, and the
    // save says so itself.
    if (!read.exists || !now.exists || !now.regular)
        return xqFileChange::none;
    if (!sameFile(read, now))
        return xqFileChange::replaced;
    if (read.size != now.size || read.modified != now.modified)
        return xqFileChange::changed;
    return xqFileChange::none;
}

void xqReportNotSaved(const wxString& path, const wxString& why)
{
    wxLogError(L"\"%s\" wurde nicht gespeichert: %s.", xqShortPath(path), why);
}

wxString xqShortPath(const wxString& path)
{
    // About two lines of a message window.
    const size_t most = 100;
    const size_t head = 40;
    const wxString shown = xqDisplayName(path);
    if (shown.length() <= most)
        return shown;
    return shown.Left(head) + wxString(L"\u2026") + shown.Right(most - head - 1);
}

xqSafeSave::xqSafeSave() = default;

xqSafeSave::~xqSafeSave()
{
    wxLogNull quiet;  // a temporary file that cannot go is left behind, harmless
    out.reset();      // closed first: Windows removes no open file
    if (!temp.empty() && wxRemoveFile(temp))
        unmarkTemp();
    if (!bakTemp.empty())
        wxRemoveFile(bakTemp);
}

bool xqSafeSave::failed(const wxString& what, bool withReason)
{
    return failedWith(what, withReason ? wxSysErrorCode() : 0);
}

bool xqSafeSave::failedWith(const wxString& what, unsigned long error)
{
    if (problem.empty()) {
        problem = what;
        code = error;
    }
    return false;
}

bool xqSafeSave::reportFailure()
{
    if (problem.empty())
        return false;
    wxString why = problem;
    if (code != 0)
        why << " (" << xqSystemErrorText(code) << ")";
    xqReportNotSaved(user, why);
    problem.clear();
    return false;
}

// The class library's own file calls report their failures with the
// temporary file's name, which the user never chose: they are kept quiet,
// and each failure is told once, with the user's name for the file.
bool xqSafeSave::begin(const wxString& path)
{
    user = path;
    bool ready;
    {
        wxLogNull quiet;
        try {
            ready = prepare();
        } catch (const std::bad_alloc&) {
            ready = failed(L"nicht genug Speicher", false);
        }
    }
    return ready || reportFailure();
}

bool xqSafeSave::prepare()
{
    // A link is written through and stays a link; the copy of the old
    // content lies beside the name the user gave. Only a link that was
    // there when the window read the file, saying the same: one put under
    // the name since could lead anywhere the user may write.
    if (onlyLink) {
        if (isNewLink(xqIdentify(user), *onlyLink))
            return failed(L"unter dem Namen liegt jetzt eine symbolische Verknüpfung, die beim Öffnen nicht da war; "
                          L"ihr wird nicht gefolgt",
                          false);
    }
    target = linkTarget(user);
    if (target.empty())
        return failed(L"der Name ist die symbolische Verknüpfung eines anderen Benutzers in einem Ordner, in den "
                      L"alle schreiben dürfen; ihr wird nicht gefolgt",
                      false);
    // A folder, a device or a pipe under the name is not replaced.
    if (wxFileName::DirExists(target))
        return failed(L"unter diesem Namen liegt ein Ordner", false);
    if (wxFileName::Exists(target) && !wxFile::Exists(target))
        return failed(L"unter diesem Namen liegt keine gewöhnliche Datei, sondern ein Gerät oder eine Pipe", false);
    const bool replacing = wxFile::Exists(target);
    if (replacing) {
        // The rename would replace it anyway; its own permission says no.
        if (!xqMayWrite(target))
            return failed(L"keine Schreibberechtigung für die Datei", false);
        if (xqNameLength(wxFileName(user).GetFullName()) + bakSuffix > xqNameMax(xqFolderOf(user)))
            return failed(L"der Name ist zu lang, als dass die Sicherungskopie (der Name mit \".bak\") daneben "
                          L"angelegt werden könnte; unter einem kürzeren Namen speichert \"Speichern als..\"",
                          false);
    }

    // Without its copy, the old content would be gone once the new one is
    // in place: no copy, no save. The copy takes the name NAME.bak only
    // once the new content's file exists: a save that cannot make that
    // leaves the old NAME.bak as it was.
    if (replacing && !keepOldContent())
        return false;
    out.reset(new wxFile);
    unsigned long error = 0;
    dropOwnPartials(tempStem(target));
    if (mayTake(xqSaveStep::tempCreated))
        temp = createBeside(target, *out, replacing ? ownerOnly : wxS_DEFAULT, error);
    else
        error = wxSysErrorCode();
    if (temp.empty())
        return failedWith(L"im Ordner der Datei kann keine neue Datei angelegt werden", error);
    markTemp();
    reached(xqSaveStep::tempCreated);
    if (!replacing)
        return true;
    if (!xqTakeOverAttributes(target, *out, temp))
        return failed(L"die Rechte der Datei lassen sich nicht auf die neue Fassung übertragen");
    return bakInPlace();
}

void xqSafeSave::markTemp()
{
    // Without a mark the file is not proved ours: a leftover of it stays.
    xqHoldOpenFile(*out);
    Identity id;
    const wxString folder = markFolder();
    if (folder.empty() || !ownLoneFile(temp, id))
        return;
    const std::wstring units = temp.ToStdWstring();
    const uint64_t key = xqJournalSum(reinterpret_cast<const char*>(units.data()), units.size() * sizeof(wchar_t));
    const wxString mark =
        wxString::Format("%s%c%016llx%s", folder, wxFILE_SEP_PATH, static_cast<unsigned long long>(key), markEnd);
    const wxString content =
        wxString::Format("%s\n%llu\n%llu\n%llu\n%s", markHead, id.device, id.number, id.born, temp);
    const wxScopedCharBuffer text = content.utf8_str();
    wxFile file;
    if (file.Create(mark, true, wxS_IRUSR | wxS_IWUSR) && writeAll(file, text.data(), text.length()) && file.Close())
        tempMark = mark;
    else
        wxRemoveFile(mark);
}

void xqSafeSave::unmarkTemp()
{
    if (!tempMark.empty())
        wxRemoveFile(tempMark);
    tempMark.clear();
}

bool xqSafeSave::keepOldContent()
{
    const wxString bak = user + ".bak";
    dropOwnLeftovers(target, bak);
    const wxString noBackup = noBackupMessage();
    // The old file itself becomes the copy: a second name for it, under
    // which it stays when the new content takes the first. Nothing is read or
    // written again, and a table that maps the file keeps its pages. A file
    // with more names than one is copied: the copy would change with
    // whatever is written under those names.
    if (xqLinkCount(target) == 1) {
        bakTemp = linkBeside(target, bak);
        if (!bakTemp.empty()) {
            reached(xqSaveStep::bakLinked);
            if (!xqSyncPath(target))
                return failed(noBackup);
            reached(xqSaveStep::bakSynced);
            return true;
        }
    }
    return copyOldContent(bak, noBackup);
}

wxString xqSafeSave::noBackupMessage() const
{
    return wxString::Format(L"die Sicherungskopie \"%s\" kann nicht angelegt werden",
                            wxFileName(user + ".bak").GetFullName());
}

bool xqSafeSave::copyOldContent(const wxString& bak, const wxString& noBackup)
{
    // Read a piece at a time: a file as large as the memory left is copied
    // all the same.
    wxFile old;
    if (!old.Open(target, wxFile::read))
        return failed(noBackup);
    wxFile copy;
    unsigned long error = 0;
    bakTemp = createBeside(bak, copy, ownerOnly, error);
    if (bakTemp.empty())
        return failedWith(noBackup, error);
    reached(xqSaveStep::bakCreated);
    if (!xqTakeOverAttributes(target, copy, bakTemp))
        return failed(noBackup);
    // In pieces, so that the user sees the save going on from the start.
    std::vector<char> piece(copyPiece);
    for (;;) {
        if (waiting)
            waiting();
        const ssize_t got = old.Read(piece.data(), piece.size());
        if (got == wxInvalidOffset)
            return failed(noBackup);
        if (got == 0)
            break;
        if (!writeAll(copy, piece.data(), static_cast<size_t>(got)))
            return failed(noBackup);
    }
    reached(xqSaveStep::bakWritten);
    if (!xqSyncFile(copy) || !copy.Close())
        return failed(noBackup);
    reached(xqSaveStep::bakSynced);
    return true;
}

bool xqSafeSave::bakInPlace()
{
    const wxString bak = user + ".bak";
    if (!xqReplaceFile(bakTemp, bak)) {
        // Another user's NAME.bak in a folder whose sticky bit keeps it
        // theirs: the one thing in the way, and it is said.
        const unsigned long error = wxSysErrorCode();
        if (!xqMayReplace(bak))
            return failedWith(wxString::Format(L"die vorhandene Sicherungskopie \"%s\" gehört einem anderen "
                                               L"Benutzer und darf nicht ersetzt werden",
                                               wxFileName(bak).GetFullName()),
                              error);
        return failed(noBackupMessage());
    }
    bakTemp.clear();
    bakFolder = xqFolderOf(user);
    reached(xqSaveStep::bakInPlace);
    return true;
}

bool xqSafeSave::write(const void* data, size_t size)
{
    if (!out || !out->IsOpened())
        return false;
    bool written;
    {
        wxLogNull quiet;
        const wxString what = L"der neue Inhalt kann nicht geschrieben werden";
        if (xqFileSeams.allowWrite && !xqFileSeams.allowWrite())
            written = failed(what, false);
        else if (!(written = writeAll(*out, data, size)))
            failed(what);
    }
    if (!written)
        return reportFailure();
    reached(xqSaveStep::partWritten);
    return true;
}

bool xqSafeSave::commit()
{
    if (!out || !out->IsOpened())
        return false;
    bool done;
    {
        wxLogNull quiet;
        done = putInPlace();
    }
    return done || reportFailure();
}

bool xqSafeSave::putInPlace()
{
    if (!mayTake(xqSaveStep::tempSynced) || !xqSyncFile(*out))
        return failed(L"der neue Inhalt kann nicht auf den Datenträger geschrieben werden");
    // The name must still lead to the file written: in a folder others may
    // write, another user could have put something else under it since.
    const bool ours = xqNameLeadsTo(temp, *out);
    if (!out->Close())
        return failed(L"der neue Inhalt kann nicht auf den Datenträger geschrieben werden");
    if (!ours) {
        temp.clear();  // not ours to remove either
        return failed(L"unter dem Namen der neuen Fassung liegt jetzt eine andere Datei, die ein anderes Programm "
                      L"oder ein anderer Benutzer dorthin gelegt hat; sie wird nicht an die Stelle der Datei gesetzt",
                      false);
    }
    reached(xqSaveStep::tempSynced);
    if (!mayTake(xqSaveStep::replaced) || !xqReplaceFile(temp, target))
        return failed(L"der neue Inhalt kann nicht an die Stelle der Datei treten");
    temp.clear();
    unmarkTemp();
    replaced = true;
    reached(xqSaveStep::replaced);
    // Until the folder is on the disk, a power cut could bring back the old
    // name; the save is not done before. When the name is a link into
    // another folder, NAME.bak was renamed in the link's folder.
    const wxString folder = xqFolderOf(target);
    if (!mayTake(xqSaveStep::folderSynced) || !xqSyncFolder(folder) ||
        (!bakFolder.empty() && bakFolder != folder && !xqSyncFolder(bakFolder)))
        return failed(L"die Datei ist ersetzt, aber ihr Ordner lässt sich nicht auf den Datenträger schreiben");
    reached(xqSaveStep::folderSynced);
    return true;
}
