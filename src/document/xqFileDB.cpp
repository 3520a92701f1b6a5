// Document record: file naming, and the delimited-file reader and writer.
#include "document/xqFileDB.h"

#include "document/format/xqCsvScan.h"
#include "document/table/xqCount.h"
#include "document/system/xqPlatform.h"
#include "document/save/xqSafeSave.h"
#include "document/table/xqTableModel.h"

#include <wx/filefn.h>
#include <wx/log.h>

#include <algorithm>
#include <climits>
#include <new>

// The one document record; the application object makes and deletes it.
xqFile* xqCoFi = nullptr;

namespace
{
// A name is taken as the system will store it (its .bak follows). Naming
// a file also moves the working folder into the file's folder. A
// relative path with a folder part would name a different file after that
// move, so such a path is made absolute first. Bare names and absolute paths
// stay as they were given.
wxFileName anchored(const wxFileName& file)
{
    wxFileName name(file);
    const wxString stored = xqStoredName(name.GetFullName());
    if (stored != name.GetFullName())
        name.SetFullName(stored);
    if (name.IsRelative() && name.GetDirCount() > 0)
        name.MakeAbsolute();
    return name;
}
}  // namespace

xqFileHooks xqFileSeams;

xqFile::xqFile() = default;

xqFile::~xqFile() = default;

wxString xqFile::setFile(wxString& path)
{
    const wxFileName name = anchored(wxFileName(path));
    // A folder that is not there (the file is to be made in it) stays
    // unentered; the save then says why it cannot be made.
    const wxString dir = name.GetPath(wxPATH_GET_VOLUME);
    if (!dir.empty() && wxDirExists(dir))
        wxSetWorkingDirectory(dir);
    fullPath = name.GetFullPath();
    fileName = name.GetFullName();
    return fileName;
}

char separatorChar(int code)
{
    return static_cast<char>(static_cast<unsigned>(code) & 0xFFu);
}

xqTableModel* xqFile::makeTable(int rows, int cols)
{
    model = std::make_unique<xqTableModel>(rows, cols);
    return model.get();
}

std::unique_ptr<xqWork> xqFile::work(const wxString& title, const wxString& name) const
{
    return startWork ? startWork(title, name) : nullptr;
}

namespace
{
// A file that is there but cannot be shown: the user learns why, and the
// table stays as it was.
wxString refused(const wchar_t* why, const wxString& path)
{
    wxLogError(why, path);
    return wxString();
}
}  // namespace

wxString xqFile::readGrFile(wxFileName& given, size_t rowLimit, size_t colLimit)
{
    const wxFileName file = anchored(given);
    const wxString path = file.GetFullPath();
    // Regular files only: a pipe would wait for a writer, a device might
    // never end. Nothing there at all is no failure: the name is new.
    if (!file.FileExists()) {
        if (file.Exists())
            return refused(L"\"%s\" ist keine Datei und kann nicht gelesen werden.", path);
        return wxString();
    }
    const std::unique_ptr<xqWork> report = work(L"Öffnen", file.GetFullName());

    // The whole file is read and measured before anything changes: one that
    // cannot be read leaves the table, the names and the working folder as
    // they were, so the user keeps the table and a later save cannot put it
    // over the unreadable file.
    if (xqFileSeams.beforeRead)
        xqFileSeams.beforeRead(path);
    xqFileBytes raw;
    xqFileIdentity seen;
    xqLoadedText text;
    const auto progress = [&report](uint64_t done, uint64_t total) {
        if (report)
            report->reading(done, total);
    };
    // The file's own name for its separator wins over the choice.
    const char named = separatorOfName(path);
    const char sep = named ? named : separatorChar(choiceOfSeparator());
    // Where the file cannot be mapped it is copied into memory, which can
    // run out as the scan can.
    try {
        if (!xqLoadFile(path, raw, &seen))
            return refused(L"Die Datei \"%s\" kann nicht gelesen werden.", path);
        progress(0, raw.size);
        // The scan stops as soon as the file is past what the grid can
        // reach: a file of many gigabytes is then not read whole for it.
        scanText(raw, sep, text, progress,
                 {std::min<size_t>(rowLimit, INT_MAX - 1), std::min<size_t>(colLimit, INT_MAX - 1) - 1});
    } catch (const std::bad_alloc&) {
        return refused(L"Für die Datei \"%s\" reicht der Speicher nicht.", path);
    }
    // A scan that stopped early knows only that the file has more.
    if (text.pastLimits && text.maxFields + 1 > colLimit) {
        wxLogError(L"Die Datei \"%s\" hat mehr als %s Spalten; die Tabelle kann höchstens %s Spalten zeigen. "
                   L"Die Datei wird nicht geöffnet.",
                   path, groupedCount(static_cast<long long>(colLimit - 1)),
                   groupedCount(static_cast<long long>(colLimit - 1)));
        return wxString();
    }
    if (text.pastLimits) {
        const long long most = static_cast<long long>(std::min<size_t>(rowLimit, INT_MAX - 1));
        wxLogError(L"Die Datei \"%s\" hat mehr als %s Zeilen; die Tabelle kann höchstens %s Zeilen zeigen. "
                   L"Die Datei wird nicht geöffnet.",
                   path, groupedCount(most), groupedCount(most));
        return wxString();
    }
    if (text.lineCount() > rowLimit || text.lineCount() >= INT_MAX) {
        wxLogError(L"Die Datei \"%s\" hat %s Zeilen; die Tabelle kann höchstens %s Zeilen zeigen. "
                   L"Die Datei wird nicht geöffnet.",
                   path, groupedCount(static_cast<long long>(text.lineCount())),
                   groupedCount(static_cast<long long>(std::min<size_t>(rowLimit, INT_MAX - 1))));
        return wxString();
    }
    // The grid counts columns in int, and it scrolls to them in int pixels;
    // the table has one column more than the widest line.
    if (text.maxFields >= INT_MAX - 1)
        return refused(L"Die Datei \"%s\" hat mehr Spalten, als die Tabelle fassen kann.", path);
    if (text.maxFields + 1 > colLimit) {
        wxLogError(L"Die Datei \"%s\" hat %s Spalten; die Tabelle kann höchstens %s Spalten zeigen. "
                   L"Die Datei wird nicht geöffnet.",
                   path, groupedCount(static_cast<long long>(text.maxFields)),
                   groupedCount(static_cast<long long>(colLimit - 1)));
        return wxString();
    }

    fullPath = path;
    identity = seen;
    const wxString dir = file.GetPath(wxPATH_GET_VOLUME);
    if (!dir.empty())
        wxSetWorkingDirectory(dir);
    const char used = text.form.sepLineSeparator ? text.form.sepLineSeparator : sep;
    const int choice = choiceOfSeparator();
    separatorFromFile = named || text.form.sepLineSeparator;
    chosenSeparator = choice;
    separator = separatorFromFile ? static_cast<unsigned char>(used) : choice;
    model->adopt(std::move(text), used);
    fileName = file.GetFullName();
    return fileName;
}

namespace
{
// Lines go out in pieces of about this many bytes rather than one write per
// row.
const size_t chunkBytes = 1 << 20;
// Unchanged lines go out in runs of at most this many, so that the
// progress moves on.
const int verbatimPiece = 1 << 16;

// The save's bytes in the file's encoding: the table's text goes out as it
// is in UTF-8 and Windows-1252, and turned into UTF-16 or UTF-32 on the way.
class EncodedOut
{
public:
    EncodedOut(xqSafeSave& out, xqEncoding encoding) : out(out), unicode(encoding), asKept(bytesAsKept(encoding)) {}

    bool write(const char* data, size_t size)
    {
        if (asKept)
            return out.write(data, size);
        encoded.clear();
        unicode.add(data, data + size, encoded);
        return out.write(encoded.data(), encoded.size());
    }
    bool finish()
    {
        encoded.clear();
        unicode.finish(encoded);
        return out.write(encoded.data(), encoded.size());
    }
    // Bytes written as they are, whatever the encoding: the byte-order mark.
    bool raw(const std::string& bytes) { return out.write(bytes.data(), bytes.size()); }
    bool asTheyAre() const { return asKept; }

private:
    xqSafeSave& out;
    xqUnicodeWriter unicode;
    std::string encoded;
    bool asKept;
};

// Writes the file's bytes [begin, begin + size) in pieces, each read through
// the file into `piece` where it can be (xqFileBytes::readFromFile) and the
// bytes go out as they are, else taken from memory.
bool writeFileBytes(EncodedOut& out, const xqFileBytes& bytes, const char* begin, size_t size, char* piece)
{
    for (size_t done = 0; done < size;) {
        const size_t length = std::min(chunkBytes, size - done);
        const char* from = begin + done;
        const bool read = out.asTheyAre() && bytes.readFromFile(from, length, piece);
        if (!out.write(read ? piece : from, length))
            return false;
        done += length;
    }
    return true;
}

xqLineForm lineFormOf(const xqFileForm& form)
{
    xqLineForm line;
    line.lineEnd = form.lineEnd;
    line.quoteAll = form.quoteAll;
    line.cp1252 = form.encoding == xqEncoding::cp1252;
    return line;
}
}  // namespace

wxString xqFile::saveGrFile(wxFileName& file, bool overRead)
{
    // The name as the system will store it, so that the .bak goes beside
    // the very file written.
    file = anchored(file);
    const wxString path = file.GetFullPath();
    // A table without any text is saved too: as an empty file.
    const char sep = separatorChar(separator);
    const int rows = model->writtenRows(sep);
    const std::unique_ptr<xqWork> report = work(L"Speichern", file.GetFullName());
    // Mapped bytes lost on the way (the program stopped while another one
    // cut or wrote the file) would be written as what replaced them.
    const unsigned lossesBefore = xqMappedBytesLost();

    xqSafeSave out;
    out.waiting = [&report, rows] {
        if (report)
            report->writing(0, rows);
    };
    if (overRead)
        out.onlyLink = identity.link ? identity.linkText : wxString();
    if (!out.begin(path))
        return wxString();
    const xqFileForm& form = model->form();
    EncodedOut encoded(out, form.encoding);
    std::string chunk;
    chunk.reserve(chunkBytes + chunkBytes / 8);
    // The file's mark, then its line that names the separator, as they stood.
    if (!encoded.raw(markOf(form)))
        return wxString();
    if (form.sepLineSeparator == sep)
        chunk = form.sepLine;
    else if (form.sepLineSeparator)
        chunk = std::string("sep=") + sep + form.lineEnd;  // written with another separator now
    xqLineWriter writer(chunk, sep, lineFormOf(form));
    if (!chunk.empty())
        writer.notAtStart();
    // Long runs of untouched records pass through this one piece, which
    // stays in the processor's cache.
    const std::unique_ptr<char[]> piece(new char[chunkBytes]);
    for (int r = 0; r < rows; ++r) {
        if (report)
            report->writing(r, rows);
        // Records of the file that nothing changed go out as they were read.
        const char* begin = nullptr;
        const char* end = nullptr;
        bool lineEnd = false;
        const int same = model->verbatimRows(r, std::min(rows, r + verbatimPiece), sep, begin, end, lineEnd);
        if (same > 0) {
            // A record of the file never reads as a line naming the
            // separator: the reader would have taken it for one.
            writer.notAtStart();
            r += same - 1;
            const size_t size = static_cast<size_t>(end - begin);
            // Short runs join the piece; a write each would cost more than
            // the copy.
            if (size < chunkBytes) {
                chunk.append(begin, size);
            } else {
                if ((!chunk.empty() && !encoded.write(chunk.data(), chunk.size())) ||
                    !writeFileBytes(encoded, model->loadedBytes(), begin, size, piece.get()))
                    return wxString();
                chunk.clear();
            }
            if (lineEnd)
                chunk += form.lineEnd;
        } else if (!model->writeRow(r, writer)) {
            // The temporary file goes with `out`.
            xqReportNotSaved(path, wxString::Format(L"Zeile %s enthält Text, der sich nicht als %s schreiben lässt",
                                                    groupedCount(r + 1), encodingName(form.encoding)));
            return wxString();
        }
        if (chunk.size() >= chunkBytes) {
            if (!encoded.write(chunk.data(), chunk.size()))
                return wxString();
            chunk.clear();
        }
    }
    if (!encoded.write(chunk.data(), chunk.size()) || !encoded.finish())
        return wxString();
    if (xqMappedBytesLost() != lossesBefore) {
        xqReportNotSaved(path, L"ein anderes Programm hat die gelesene Datei w\u00E4hrend des Speicherns ge\u00E4ndert");
        return wxString();
    }
    if (!out.commit()) {
        // Replaced, but not all the way onto the disk: the file under the
        // name is the one written, and the next save goes over it unasked.
        if (out.replacedFile())
            identity = xqIdentify(path);
        return wxString();
    }

    fileName = file.GetFullName();
    fullPath = path;
    identity = xqIdentify(path);
    return fileName;
}
