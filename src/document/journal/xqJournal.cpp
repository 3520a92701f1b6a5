// The journal of unsaved changes: its records, reading them back, and the
// journal a window writes.
#include "document/journal/xqJournal.h"

#include "document/table/xqBlock.h"
#include "document/table/xqTableModel.h"

#include "document/system/xqPlatform.h"

#include <wx/datetime.h>
#include <wx/dir.h>
#include <wx/file.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/log.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <system_error>

std::function<void()> xqJournalBeforeRecord;
std::function<void()> xqJournalBeforeReplay;

namespace
{
// The mark of each form, the same length: "tarnel journal N\n".
const char magic1[] = "tarnel journal 1\n";
const char magic2[] = "tarnel journal 2\n";
const size_t magicSize = sizeof magic1 - 1;
// Each record: its payload's size, in the second form a check of the size
// (a damaged size would else pass as a record torn at the end), the
// payload's checksum, the payload.
const size_t recordHead1 = 16;
const size_t recordHead2 = 24;
const uint64_t sizeSeed = 0x7461726E656C3200ULL;
// A command's payload before its text: kind, time, four numbers.
const size_t commandFixed = 1 + 8 + 4 * 4;
// The base record's payload before the path: tag, time, exists, six 64-bit
// values, the separator and the table's size.
const size_t baseFixed = 1 + 8 + 1 + 6 * 8 + 3 * 4;
// The second form's base record goes on with the heights, the path's size,
// and then after the path whether a restore record follows, and after that
// the sum of the file's content, where it was taken: a tag and the sum.
const size_t baseMore = 2 * 4 + 8;
const uint8_t baseTag = 0;
const char contentTag = 1;
const size_t endBytes = 64 * 1024;
// The content's sum reads a file of up to 4 MB whole; of a larger one its
// first and last megabyte and 62 pieces of 4 KB spread between them, so
// that a file of gigabytes costs its open a few megabytes more.
const uint64_t wholeUpTo = 4 * 1024 * 1024;
const size_t endPiece = 1024 * 1024;
const int samples = 62;
const size_t samplePiece = 4096;
const int64_t keptAside = 7 * 24 * 3600;
const char asideEnd[] = ".abgelegt";
// Between the stamp and the end of a journal the user refused.
const char refusedMark[] = ".nein";
const char liveEnd[] = ".journal";

// Little-endian numbers, whatever the machine.
void put(std::string& out, uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

uint64_t get(const char* at, int bytes)
{
    uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(at[i]);
    return value;
}

// A text as UTF-8 ('u'), or as the string's own units ('w') where it holds
// what UTF-8 cannot carry (a lone surrogate), so that replay gets exactly
// what the command got.
void putText(std::string& out, const wxString& text)
{
    const wxScopedCharBuffer utf8 = text.utf8_str();
    if (utf8.length() > 0 || text.empty()) {
        out.push_back('u');
        out.append(utf8.data(), utf8.length());
        return;
    }
    out.push_back('w');
    const std::wstring units = text.ToStdWstring();
    out.append(reinterpret_cast<const char*>(units.data()), units.size() * sizeof(wchar_t));
}

bool getText(const char* at, size_t size, wxString& text)
{
    if (size < 1)
        return false;
    const char form = at[0];
    ++at;
    --size;
    if (form == 'u') {
        text = wxString::FromUTF8(at, size);
        return size == 0 || !text.empty();
    }
    if (form != 'w' || size % sizeof(wchar_t) != 0)
        return false;
    std::wstring units(size / sizeof(wchar_t), L'\0');
    std::memcpy(&units[0], at, size);
    text = wxString(units.data(), units.size());
    return true;
}

uint64_t sizeCheck(uint64_t size)
{
    std::string bytes;
    put(bytes, size, 8);
    return xqJournalSum(bytes.data(), bytes.size(), sizeSeed);
}

void putRecord(std::string& out, const std::string& payload)
{
    out += xqJournalRecordHeadOf(payload.size(), xqJournalSum(payload.data(), payload.size(), payload.size()),
                                 xqJournalForm);
    out += payload;
}

int64_t now()
{
    return static_cast<int64_t>(wxDateTime::Now().GetTicks());
}

}  // namespace

std::string xqJournalHeadOf(const xqJournalBase& base)
{
    std::string payload;
    payload.push_back(static_cast<char>(baseTag));
    put(payload, static_cast<uint64_t>(now()), 8);
    payload.push_back(base.exists ? 1 : 0);
    for (uint64_t value : {base.size, static_cast<uint64_t>(base.modified), base.volume, base.id, base.headSum,
                           base.tailSum})
        put(payload, value, 8);
    for (int32_t value : {base.separator, base.rows, base.cols, base.rowHeight, base.fontHeight})
        put(payload, static_cast<uint32_t>(value), 4);
    std::string path;
    putText(path, base.path);
    put(payload, path.size(), 8);
    payload += path;
    const xqJournalRestore& restore = base.restore;
    payload.push_back(restore.empty() ? 0 : 1);
    if (!restore.empty()) {
        for (int32_t value : {restore.row, restore.col, static_cast<int32_t>(restore.widths.size())})
            put(payload, static_cast<uint32_t>(value), 4);
        for (uint32_t width : restore.widths)
            put(payload, width, 4);
        std::string text;
        for (const wxString& cell : restore.texts) {
            text.clear();
            putText(text, cell);
            put(payload, text.size(), 8);
            payload += text;
        }
    }
    if (base.sampled) {
        payload.push_back(contentTag);
        put(payload, base.contentSum, 8);
    }
    std::string out(magic2, magicSize);
    putRecord(out, payload);
    return out;
}

size_t xqJournalRecordHead(int form)
{
    return form >= 2 ? recordHead2 : recordHead1;
}

std::string xqJournalRecordHeadOf(uint64_t size, uint64_t sum, int form)
{
    std::string head;
    put(head, size, 8);
    if (form >= 2)
        put(head, sizeCheck(size), 8);
    put(head, sum, 8);
    return head;
}

namespace
{

// The restore record after the path: false when it is unsound. `at` and
// `size` are left on what follows it.
bool readRestore(const char*& at, size_t& size, xqJournalRestore& restore)
{
    if (size < 1 || (at[0] != 0 && at[0] != 1))
        return false;
    const bool none = at[0] == 0;
    ++at;
    --size;
    if (none)
        return true;
    if (size < 12)
        return false;
    restore.row = static_cast<int32_t>(get(at, 4));
    restore.col = static_cast<int32_t>(get(at + 4, 4));
    const uint64_t lines = get(at + 8, 4);
    at += 12;
    size -= 12;
    if (restore.row < 0 || restore.col < 0 || lines < 1 || lines > size / 4)
        return false;
    uint64_t cells = 0;
    for (uint64_t line = 0; line < lines; ++line) {
        const uint32_t width = static_cast<uint32_t>(get(at + 4 * line, 4));
        if (width < 1)
            return false;
        restore.widths.push_back(width);
        cells += width;
    }
    at += 4 * lines;
    size -= 4 * lines;
    // Each cell takes at least its size and its text's form.
    if (cells > xqJournalRestoreMost || cells > size / 9)
        return false;
    restore.texts.resize(cells);
    for (wxString& text : restore.texts) {
        if (size < 8)
            return false;
        const uint64_t length = get(at, 8);
        if (length > size - 8 || !getText(at + 8, static_cast<size_t>(length), text))
            return false;
        at += 8 + length;
        size -= 8 + length;
    }
    return true;
}

// What may follow the restore record: nothing (a journal from before the
// content's sum), or the sum.
bool readContent(const char* at, size_t size, xqJournalBase& base)
{
    if (size == 0)
        return true;
    if (size != 9 || at[0] != contentTag)
        return false;
    base.sampled = true;
    base.contentSum = get(at + 1, 8);
    return true;
}

bool readBase(const char* at, size_t size, int form, xqJournalBase& base, int64_t& created)
{
    if (size < baseFixed || static_cast<uint8_t>(at[0]) != baseTag)
        return false;
    created = static_cast<int64_t>(get(at + 1, 8));
    const char exists = at[9];
    if (exists != 0 && exists != 1)
        return false;
    base.exists = exists == 1;
    uint64_t values[6];
    for (int i = 0; i < 6; ++i)
        values[i] = get(at + 10 + 8 * i, 8);
    base.size = values[0];
    base.modified = static_cast<int64_t>(values[1]);
    base.volume = values[2];
    base.id = values[3];
    base.headSum = values[4];
    base.tailSum = values[5];
    base.separator = static_cast<int>(get(at + 58, 4));
    base.rows = static_cast<int32_t>(get(at + 62, 4));
    base.cols = static_cast<int32_t>(get(at + 66, 4));
    if (base.separator < 0 || base.separator > 0xFF || base.rows < 0 || base.cols < 0)
        return false;
    if (form < 2)
        return getText(at + baseFixed, size - baseFixed, base.path);
    if (size < baseFixed + baseMore)
        return false;
    base.rowHeight = static_cast<int32_t>(get(at + baseFixed, 4));
    base.fontHeight = static_cast<int32_t>(get(at + baseFixed + 4, 4));
    const uint64_t pathSize = get(at + baseFixed + 8, 8);
    const size_t rest = size - baseFixed - baseMore;
    if (base.rowHeight < 0 || base.fontHeight < 0 || pathSize > rest)
        return false;
    const char* path = at + baseFixed + baseMore;
    if (!getText(path, static_cast<size_t>(pathSize), base.path))
        return false;
    const char* after = path + pathSize;
    size_t left = rest - static_cast<size_t>(pathSize);
    return readRestore(after, left, base.restore) && readContent(after, left, base);
}

uint64_t sumOfPiece(wxFile& file, wxFileOffset from, size_t size, uint64_t seed = 0, bool* read = nullptr)
{
    std::string bytes(size, '\0');
    if (file.Seek(from) != from || file.Read(&bytes[0], size) != static_cast<ssize_t>(size)) {
        if (read)
            *read = false;
        return 0;
    }
    return xqJournalSum(bytes.data(), bytes.size(), seed);
}

// The sum of the file's content (see wholeUpTo); false when it cannot be read.
bool contentSumOf(wxFile& file, uint64_t size, uint64_t& sum)
{
    bool read = true;
    sum = size;
    if (size <= wholeUpTo) {
        sum = sumOfPiece(file, 0, static_cast<size_t>(size), sum, &read);
        return read;
    }
    const uint64_t between = size - 2 * endPiece - samplePiece;
    sum = sumOfPiece(file, 0, endPiece, sum, &read);
    for (int i = 1; i <= samples && read; ++i)
        sum = sumOfPiece(file, static_cast<wxFileOffset>(endPiece + between * i / (samples + 1)), samplePiece, sum,
                         &read);
    if (read)
        sum = sumOfPiece(file, static_cast<wxFileOffset>(size - endPiece), endPiece, sum, &read);
    return read;
}

bool knownSeparator(int code)
{
    return code == ';' || code == ',' || code == '\t' || code == ':' || code == '|' || code == ' ' || code == '=';
}

// The file name of a journal: a checksum of the path, which may hold
// anything a file name may.
wxString keyOf(const wxString& documentPath)
{
    if (documentPath.empty())
        return "ohne-datei";
    const std::wstring units = documentPath.ToStdWstring();
    const uint64_t sum = xqJournalSum(reinterpret_cast<const char*>(units.data()), units.size() * sizeof(wchar_t));
    return wxString::Format("%016llx", static_cast<unsigned long long>(sum));
}

// Mixing of the checksum: the round of a well-known 64-bit hash.
const uint64_t prime1 = 0x9E3779B185EBCA87ULL;
const uint64_t prime2 = 0xC2B2AE3D27D4EB4FULL;
const uint64_t prime3 = 0x165667B19E3779F9ULL;

uint64_t rotl(uint64_t x, int r)
{
    return (x << r) | (x >> (64 - r));
}

uint64_t mix(uint64_t acc, uint64_t input)
{
    return rotl(acc + input * prime2, 31) * prime1;
}

uint64_t word(const char* at)
{
    uint64_t value;
    std::memcpy(&value, at, 8);
    return value;  // the sum is read on the machine that wrote it
}
}  // namespace

xqJournalSummer::xqJournalSummer(uint64_t seed) : lane{seed + prime1 + prime2, seed + prime2, seed, seed - prime1}
{
}

void xqJournalSummer::add(const char* data, size_t size)
{
    // Four lanes, so that a paste's bytes cost little beside their writing.
    if (size == 0)
        return;  // `data` may then be null
    total += size;
    if (restSize > 0) {
        const size_t take = std::min(size, sizeof rest - restSize);
        std::memcpy(rest + restSize, data, take);
        restSize += take;
        data += take;
        size -= take;
        if (restSize < sizeof rest)
            return;
        for (int k = 0; k < 4; ++k)
            lane[k] = mix(lane[k], word(rest + 8 * k));
        restSize = 0;
    }
    size_t i = 0;
    for (; i + 32 <= size; i += 32)
        for (int k = 0; k < 4; ++k)
            lane[k] = mix(lane[k], word(data + i + 8 * k));
    restSize = size - i;
    std::memcpy(rest, data + i, restSize);
}

uint64_t xqJournalSummer::sum() const
{
    uint64_t h = rotl(lane[0], 1) + rotl(lane[1], 7) + rotl(lane[2], 12) + rotl(lane[3], 18) + total;
    size_t i = 0;
    for (; i + 8 <= restSize; i += 8)
        h = rotl(h ^ mix(0, word(rest + i)), 27) * prime1 + prime3;
    for (; i < restSize; ++i)
        h = rotl(h ^ (static_cast<unsigned char>(rest[i]) * prime3), 11) * prime1;
    h ^= h >> 33;
    h *= prime2;
    h ^= h >> 29;
    h *= prime3;
    return h ^ (h >> 32);
}

uint64_t xqJournalSum(const char* data, size_t size, uint64_t seed)
{
    xqJournalSummer summer(seed);
    summer.add(data, size);
    return summer.sum();
}

bool xqJournalBase::sameFile(const xqJournalBase& other) const
{
    if (exists != other.exists)
        return false;
    if (!exists)
        return true;
    if (sampled && other.sampled)
        return size == other.size && contentSum == other.contentSum;
    return size == other.size && modified == other.modified && volume == other.volume && id == other.id &&
           headSum == other.headSum && tailSum == other.tailSum;
}

bool xqJournalBase::sameIdentity(const xqJournalBase& other) const
{
    return exists && other.exists && volume == other.volume && id == other.id;
}

namespace
{
// The file under `path` as the base keeps it; false for no regular file.
bool identityOf(const wxString& path, xqJournalBase& base)
{
    const xqFileIdentity id = xqIdentify(path);
    if (!id.regular)
        return false;
    base.size = id.size;
    base.modified = id.modified;
    base.volume = id.device;
    base.id = id.file;
    return true;
}
}  // namespace

xqJournalBase xqJournalBaseOf(const wxString& path, int separator)
{
    xqJournalBase base;
    base.path = path;
    base.separator = separator;
    if (path.empty() || !identityOf(path, base))
        return base;
    base.exists = true;
    wxLogNull quiet;  // a file that cannot be read has sums of 0
    wxFile file(path);
    if (!file.IsOpened())
        return base;
    const size_t head = static_cast<size_t>(std::min<uint64_t>(base.size, endBytes));
    base.headSum = sumOfPiece(file, 0, head);
    base.tailSum = sumOfPiece(file, static_cast<wxFileOffset>(base.size - head), head);
    base.sampled = contentSumOf(file, base.size, base.contentSum);
    return base;
}

bool xqJournalCommand::fits(int rows, int cols) const
{
    const auto inside = [](int64_t value, int64_t count) { return value >= 0 && value < count; };
    const auto room = [](int64_t have, int64_t count, int64_t most) {
        return count >= 1 && count <= most && have + count < INT_MAX;
    };
    switch (kind) {
    case edit:
    case paste: return inside(a, rows) && inside(b, cols);
    case pasted:
        return inside(a, rows) && inside(b, cols) && block && block->lines() <= static_cast<size_t>(rows - a) &&
               block->widest() <= static_cast<size_t>(cols - b);
    case clear: return inside(a, rows) && inside(b, cols) && inside(c, rows) && inside(d, cols) && a <= c && b <= d;
    case restore: return true;
    case insertRows: return a >= 0 && a <= rows && room(rows, b, xqMostNewRows);
    case insertCols: return a >= 0 && a <= cols && room(cols, b, xqMostNewCols);
    case deleteRows: return a >= 0 && b >= 1 && int64_t(a) + b <= rows;
    case deleteCols: return a >= 0 && b >= 1 && int64_t(a) + b <= cols;
    case appendRows: return room(rows, a, xqMostNewRows);
    case appendCols: return room(cols, a, xqMostNewCols);
    case separator: return knownSeparator(a);
    case font: return a >= 1 && b >= 0;
    default: return false;
    }
}

namespace
{
// A paste's payload goes on after the command's fixed part with the
// block's lines, the size of its shape and of its field bytes; then the
// shape (each line's count of fields and each field's length, as numbers of
// seven bits a byte) and the field bytes as the block holds them.
const size_t blockFixed = 3 * 8;

char* putCount(char* out, uint64_t value)
{
    while (value >= 0x80) {
        *out++ = static_cast<char>(value | 0x80);
        value >>= 7;
    }
    *out++ = static_cast<char>(value);
    return out;
}

// The block's shape appended to `out`, a few kilobytes at a time: a
// million lines of ten fields are some eleven million numbers.
void putShape(std::string& out, const xqPasteBlock& block)
{
    char piece[4096];
    char* at = piece;
    char* const full = piece + sizeof piece - 2 * 10;
    uint64_t before = 0;
    for (size_t line = 0; line < block.lines(); ++line) {
        at = putCount(at, block.fields(line));
        const uint64_t* const end = block.fieldEnds.data() + block.lineFirsts[line + 1];
        for (const uint64_t* field = block.fieldEnds.data() + block.lineFirsts[line]; field < end; ++field) {
            at = putCount(at, *field - before);
            before = *field;
            if (at >= full) {
                out.append(piece, static_cast<size_t>(at - piece));
                at = piece;
            }
        }
        if (at >= full) {
            out.append(piece, static_cast<size_t>(at - piece));
            at = piece;
        }
    }
    out.append(piece, static_cast<size_t>(at - piece));
}
}  // namespace

xqJournalRecord xqJournalRecordOf(const xqJournalCommand& command, const wxString& text, int form)
{
    // The record is built in place: its head first, filled in at the end.
    xqJournalRecord record;
    std::string& out = record.front;
    const size_t recordHead = xqJournalRecordHead(form);
    const xqPasteBlock* const block = command.kind == xqJournalCommand::pasted ? command.block.get() : nullptr;
    if (block)
        out.reserve(recordHead + commandFixed + blockFixed + block->fieldEnds.size() + block->lines() + 64);
    out.assign(recordHead, '\0');
    out.push_back(static_cast<char>(command.kind));
    put(out, static_cast<uint64_t>(command.time ? command.time : now()), 8);
    for (int32_t value : {command.a, command.b, command.c, command.d})
        put(out, static_cast<uint32_t>(value), 4);
    if (command.kind == xqJournalCommand::edit || command.kind == xqJournalCommand::paste)
        putText(out, text);
    if (block) {
        const size_t sizes = out.size();
        out.append(blockFixed, '\0');
        putShape(out, *block);
        std::string fixed;
        put(fixed, block->lines(), 8);
        put(fixed, out.size() - sizes - blockFixed, 8);
        put(fixed, block->bytes.size(), 8);
        out.replace(sizes, blockFixed, fixed);
        record.tail = block->bytes.data();
        record.tailSize = block->bytes.size();
    }
    const uint64_t size = out.size() - recordHead + record.tailSize;
    xqJournalSummer summer(size);
    summer.add(out.data() + recordHead, out.size() - recordHead);
    summer.add(record.tail, record.tailSize);
    out.replace(0, recordHead, xqJournalRecordHeadOf(size, summer.sum(), form));
    return record;
}

xqJournalSource xqJournalSourceOf(xqJournalFile& file)
{
    return [&file](uint64_t offset, char* to, size_t size) { return file.readAt(offset, to, size); };
}

xqJournalSource xqJournalSourceOf(const std::string& bytes)
{
    return [&bytes](uint64_t offset, char* to, size_t size) {
        if (offset > bytes.size() || size > bytes.size() - offset)
            return false;
        if (size > 0)
            std::memcpy(to, bytes.data() + offset, size);
        return true;
    };
}

namespace
{
const size_t readPiece = 1 << 20;

// Whether the program can have `bytes` more of memory now: asked of the
// system, and given back at once.
bool memoryFor(uint64_t bytes)
{
    if (bytes < (uint64_t(64) << 20))
        return true;  // what any record of a few commands takes: not asked for each
    if (bytes >= (uint64_t(1) << 40))
        return false;  // a terabyte: no machine this runs on has it to spare
    void* const probe = std::malloc(static_cast<size_t>(bytes));
    std::free(probe);
    return probe != nullptr;
}

// What running a record again takes at most: a paste's block as the table
// keeps it, or a text read whole, then as wide text, then as a paste's
// fields. `start` holds the payload's first bytes, as many as there are up
// to what a paste's sizes need. Sizes that cannot be a paste's ask for
// nothing: the checksum tells that damage.
uint64_t memoryToReplay(const char* start, size_t have, uint64_t size)
{
    if (size >= (uint64_t(1) << 56))
        return UINT64_MAX;
    if (static_cast<uint8_t>(start[0]) != xqJournalCommand::pasted || have < commandFixed + blockFixed)
        return 8 * size + readPiece;
    const uint64_t shape = get(start + commandFixed + 8, 8);
    const uint64_t text = get(start + commandFixed + 16, 8);
    if (shape > size || text > size)
        return 0;
    return text + 8 * shape + 16 + readPiece;
}

// The checksum of `size` bytes at `at`, read a piece at a time.
bool sumOf(const xqJournalSource& source, uint64_t at, uint64_t size, uint64_t& sum)
{
    std::vector<char> piece(static_cast<size_t>(std::min<uint64_t>(size, readPiece)));
    xqJournalSummer summer(size);
    for (uint64_t done = 0; done < size;) {
        const size_t take = static_cast<size_t>(std::min<uint64_t>(size - done, piece.size()));
        if (!source(at + done, piece.data(), take))
            return false;
        summer.add(piece.data(), take);
        done += take;
    }
    sum = summer.sum();
    return true;
}

// The checksum a record's head holds: the head's last eight bytes.
bool storedSum(const xqJournalSource& source, uint64_t payload, uint64_t& sum)
{
    char bytes[8];
    if (payload < 8 || !source(payload - 8, bytes, 8))
        return false;
    sum = get(bytes, 8);
    return true;
}

// Reads a journal's bytes one after the other, a piece at a time, keeping
// the checksum of what it read.
class PieceReader
{
public:
    PieceReader(const xqJournalSource& source, uint64_t at, uint64_t size, xqJournalSummer& summer)
        : source(source), at(at), left(size), summer(summer)
    {
    }
    bool byte(uint8_t& out)
    {
        if (next == buffer.size() && !refill())
            return false;
        out = static_cast<uint8_t>(buffer[next++]);
        return true;
    }
    bool count(uint64_t& out)
    {
        out = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            uint8_t b = 0;
            if (!byte(b))
                return false;
            if (shift == 63 && b > 1)
                return false;
            out |= static_cast<uint64_t>(b & 0x7F) << shift;
            // Each number in its one shortest form, as it is written.
            if (!(b & 0x80))
                return shift == 0 || b != 0;
        }
        return false;
    }
    bool done() const { return left == 0 && next == buffer.size(); }

private:
    bool refill()
    {
        const size_t take = static_cast<size_t>(std::min<uint64_t>(left, readPiece));
        if (take == 0)
            return false;
        buffer.resize(take);
        if (!source(at, buffer.data(), take))
            return false;
        summer.add(buffer.data(), take);
        at += take;
        left -= take;
        next = 0;
        return true;
    }

    const xqJournalSource& source;
    uint64_t at;
    uint64_t left;
    xqJournalSummer& summer;
    std::vector<char> buffer;
    size_t next = 0;
};

// A paste's block, read straight into the block the table will keep; false
// when the record is unsound.
bool readBlock(const xqJournalSource& source, const xqJournalScan::Record& record, xqJournalCommand& out)
{
    if (record.size < commandFixed + blockFixed)
        return false;
    char start[commandFixed + blockFixed];
    uint64_t sum = 0;
    if (!source(record.offset, start, sizeof start) || !storedSum(source, record.offset, sum))
        return false;
    const uint64_t lines = get(start + commandFixed, 8);
    const uint64_t shape = get(start + commandFixed + 8, 8);
    const uint64_t text = get(start + commandFixed + 16, 8);
    const uint64_t rest = record.size - sizeof start;
    if (lines < 1 || lines > shape || shape > rest || text != rest - shape)
        return false;
    xqJournalSummer summer(record.size);
    summer.add(start, sizeof start);
    auto block = std::make_shared<xqPasteBlock>();
    // Each line and each field takes a byte of the shape at least.
    block->lineFirsts.reserve(static_cast<size_t>(lines) + 1);
    block->fieldEnds.reserve(static_cast<size_t>(shape - lines));
    PieceReader reader(source, record.offset + sizeof start, shape, summer);
    uint64_t end = 0;
    for (uint64_t line = 0; line < lines; ++line) {
        uint64_t fields = 0;
        if (!reader.count(fields) || fields > shape)
            return false;
        for (uint64_t field = 0; field < fields; ++field) {
            uint64_t length = 0;
            if (!reader.count(length) || length > text - end)
                return false;
            end += length;
            block->fieldEnds.push_back(end);
        }
        block->endLine();
    }
    if (!reader.done() || end != text)
        return false;
    block->bytes.resize(static_cast<size_t>(text));
    if (text > 0 && !source(record.offset + sizeof start + shape, &block->bytes[0], static_cast<size_t>(text)))
        return false;
    summer.add(block->bytes.data(), block->bytes.size());
    if (summer.sum() != sum)
        return false;
    out.block = std::move(block);
    return true;
}
}  // namespace

bool xqJournalScan::command(const xqJournalSource& source, size_t index, xqJournalCommand& out) const
{
    if (index >= records.size())
        return false;
    const Record& record = records[index];
    char at[commandFixed];
    if (record.size < commandFixed || !source(record.offset, at, commandFixed))
        return false;
    const uint8_t kind = static_cast<uint8_t>(at[0]);
    if (kind < xqJournalCommand::edit || kind >= xqJournalCommand::kinds)
        return false;
    out.kind = static_cast<xqJournalCommand::Kind>(kind);
    out.time = static_cast<int64_t>(get(at + 1, 8));
    if (out.time == 0)
        return false;  // every record is written with its time; none has 0
    out.a = static_cast<int32_t>(get(at + 9, 4));
    out.b = static_cast<int32_t>(get(at + 13, 4));
    out.c = static_cast<int32_t>(get(at + 17, 4));
    out.d = static_cast<int32_t>(get(at + 21, 4));
    out.text.clear();
    out.block.reset();
    if (out.kind == xqJournalCommand::pasted)
        return readBlock(source, record, out);
    const uint64_t rest = record.size - commandFixed;
    if (out.kind != xqJournalCommand::edit && out.kind != xqJournalCommand::paste)
        return rest == 0;
    // A text is read whole, and checked again: the file may have changed
    // since it was scanned.
    std::string payload(static_cast<size_t>(record.size), '\0');
    uint64_t sum = 0;
    return source(record.offset, &payload[0], payload.size()) && storedSum(source, record.offset, sum) &&
           xqJournalSum(payload.data(), payload.size(), payload.size()) == sum &&
           getText(payload.data() + commandFixed, static_cast<size_t>(rest), out.text);
}

uint64_t xqJournalScan::endAfter(size_t count) const
{
    if (count == 0 || records.empty())
        return baseEnd;
    const Record& last = records[std::min(count, records.size()) - 1];
    return last.offset + last.size;
}

xqJournalScan xqJournalRead(uint64_t total, const xqJournalSource& source)
{
    xqJournalScan scan;
    char mark[magicSize];
    if (total < magicSize || !source(0, mark, magicSize))
        return scan;
    if (std::memcmp(mark, magic1, magicSize) == 0)
        scan.form = 1;
    else if (std::memcmp(mark, magic2, magicSize) == 0)
        scan.form = 2;
    else
        return scan;
    const size_t recordHead = xqJournalRecordHead(scan.form);
    uint64_t at = magicSize;
    bool first = true;
    while (at < total) {
        const uint64_t left = total - at;
        char head[recordHead2];
        if (!source(at, head, static_cast<size_t>(std::min<uint64_t>(left, recordHead)))) {
            scan.damaged = true;
            break;
        }
        if (left < recordHead) {
            // Torn: the crash came while the record was written. Unless
            // its size is there whole and fails its check.
            if (scan.form >= 2 && left >= 16 && get(head + 8, 8) != sizeCheck(get(head, 8)))
                scan.damaged = true;
            break;
        }
        const uint64_t size = get(head, 8);
        if (scan.form >= 2 && get(head + 8, 8) != sizeCheck(size)) {
            scan.damaged = true;
            break;
        }
        const uint64_t sum = get(head + recordHead - 8, 8);
        if (size > left - recordHead)
            break;  // torn as well (in the first form, also a damaged length)
        const uint64_t payload = at + recordHead;
        if (first) {
            // The base is read whole: its restore record has a bounded
            // number of cells, but a cell's text may be long.
            if (!memoryFor(2 * size + readPiece))
                throw std::bad_alloc();
            std::string bytes(static_cast<size_t>(size), '\0');
            if (!source(payload, &bytes[0], bytes.size()))
                return scan;
            if (xqJournalSum(bytes.data(), bytes.size(), size) != sum) {
                scan.damaged = true;
                break;
            }
            if (!readBase(bytes.data(), bytes.size(), scan.form, scan.base, scan.created))
                return scan;
            scan.valid = true;
            scan.lastTime = scan.created;
            scan.baseEnd = payload + size;
            first = false;
        } else {
            char start[commandFixed + blockFixed];
            const size_t have = static_cast<size_t>(std::min<uint64_t>(size, sizeof start));
            if (size < commandFixed || !source(payload, start, have)) {
                scan.damaged = true;
                break;
            }
            if (!memoryFor(memoryToReplay(start, have, size))) {
                scan.tooLarge = true;
                break;
            }
            uint64_t found = 0;
            if (!sumOf(source, payload, size, found) || found != sum) {
                scan.damaged = true;
                break;
            }
            scan.records.push_back({payload, size});
            scan.lastTime = static_cast<int64_t>(get(start + 1, 8));
        }
        at = payload + size;
        scan.soundEnd = at;
    }
    return scan;
}

xqJournalReading xqJournalReadFile(xqJournalFile& file, xqJournalScan& scan)
{
    uint64_t size = 0;
    if (!file.size(size))
        return xqJournalReading::unread;
    try {
        scan = xqJournalRead(size, xqJournalSourceOf(file));
    } catch (const std::bad_alloc&) {
        return xqJournalReading::tooLarge;
    }
    return scan.tooLarge ? xqJournalReading::tooLarge : xqJournalReading::read;
}

wxString xqJournalFolder()
{
    return xqJournalStateHome() + wxFILE_SEP_PATH + "tarnel";
}

wxString xqJournalPath(const wxString& documentPath, int alternative)
{
    wxString name = keyOf(documentPath);
    if (alternative > 0)
        name << "-" << alternative;
    return xqJournalFolder() + wxFILE_SEP_PATH + name + ".journal";
}

xqJournal::xqJournal() = default;

xqJournal::~xqJournal()
{
    close();
}

void xqJournal::startBase(const xqJournalBase& next)
{
    remove();
    base = next;
    form = xqJournalForm;
    failed = false;
    untold.clear();
}

bool xqJournal::create(wxString& problem)
{
    const wxString folder = xqJournalFolder();
    wxLogNull quiet;  // what goes wrong is told once, below
    if (!xqJournalMakeFolder(folder)) {
        problem = wxString::Format(L"Der Ordner \"%s\" kann nicht angelegt werden.", folder);
        return false;
    }
    problem = xqJournalFolderProblem(folder);
    if (!problem.empty())
        return false;
    for (int n = 0; n < xqJournalAlternatives; ++n) {
        const wxString path = xqJournalPath(base.path, n);
        if (file.create(path)) {
            where = path;
            break;
        }
        const unsigned long error = wxSysErrorCode();
        if (!wxFileName::Exists(path)) {
            problem = wxString::Format(L"\"%s\": %s", path, xqSystemErrorText(error));
            return false;
        }
    }
    if (where.empty()) {
        problem = wxString::Format(L"In \"%s\" liegen schon %d Journale dieser Datei.", folder,
                                   xqJournalAlternatives);
        return false;
    }
    const std::string head = xqJournalHeadOf(base);
    if (!file.append(head.data(), head.size()) || !file.sync() || !xqSyncFolder(folder)) {
        problem = wxString::Format(L"\"%s\": %s", where, xqSystemErrorText(wxSysErrorCode()));
        return false;
    }
    return true;
}

namespace
{
// The command's record in `record`; false, with `problem` said, where it
// finds no memory. The command itself is done then: the message must not
// say the table is unchanged.
bool recordOf(const xqJournalCommand& command, const wxString& text, int form, xqJournalRecord& record,
              wxString& problem)
{
    try {
        if (xqJournalBeforeRecord)
            xqJournalBeforeRecord();
        record = xqJournalRecordOf(command, text, form);
        return true;
    } catch (const std::bad_alloc&) {
        problem = L"F\u00FCr den Eintrag dieses Befehls reicht der Speicher nicht.";
        return false;
    }
}
}  // namespace

namespace
{
// A record worth a thread of its own: a paste of more than a megabyte.
bool writtenLater(const xqJournalCommand& command)
{
    return command.kind == xqJournalCommand::pasted && command.block &&
           command.block->bytes.size() + command.block->fieldEnds.size() > (1u << 20);
}
}  // namespace

bool xqJournal::add(const xqJournalCommand& command, const wxString& text, wxString& problem)
{
    settle();
    if (!untold.empty()) {
        problem = untold;
        untold.clear();
        return false;
    }
    if (failed)
        return false;
    if (command.kind == xqJournalCommand::font && !file.isOpen()) {
        // Nothing to replay yet: the journal starts with this height.
        base.rowHeight = command.a;
        base.fontHeight = command.b;
        return true;
    }
    if (!file.isOpen() && !create(problem)) {
        fail();
        return false;
    }
    if (writtenLater(command)) {
        writeLater(command);
    } else if (!write(command, text, problem)) {
        fail();
        return false;
    }
    dirty = true;
    if (!IsRunning())
        StartOnce(1000);
    return true;
}

bool xqJournal::write(const xqJournalCommand& command, const wxString& text, wxString& problem)
{
    xqJournalRecord record;
    if (!recordOf(command, text, form, record, problem))
        return false;
    // A crash between the two leaves a torn record, dropped at the next
    // start.
    if (file.append(record.front.data(), record.front.size()) &&
        (record.tailSize == 0 || file.append(record.tail, record.tailSize)))
        return true;
    problem = wxString::Format(L"\"%s\": %s", where, xqSystemErrorText(wxSysErrorCode()));
    return false;
}

void xqJournal::writeLater(const xqJournalCommand& command)
{
    xqJournalCommand held = command;  // shares the block, which stays as long
    if (!held.time)
        held.time = now();
    writerFailed = false;
    xqJournalRecordUnderWay(true);
    // The thread starts with those signals held back, and never takes one.
    xqJournalHoldEndingSignals(true);
    try {
        writer = std::thread([this, held] {
            wxString problem;
            writerFailed = !write(held, wxString(), problem);
            writerProblem = problem;
            xqJournalRecordUnderWay(false);
        });
        xqJournalHoldEndingSignals(false);
    } catch (const std::system_error&) {
        // No thread to be had: written here, as any other record.
        xqJournalHoldEndingSignals(false);
        xqJournalRecordUnderWay(false);
        wxString problem;
        if (!write(held, wxString(), problem)) {
            untold = problem;
            fail();
        }
    }
}

void xqJournal::settle()
{
    if (!writer.joinable())
        return;
    writer.join();
    if (!writerFailed)
        return;
    untold = writerProblem;
    fail();
}

void xqJournal::fail()
{
    // What it holds so far is a sound beginning; it stays until the changes
    // are saved or given up.
    failed = true;
    file.close();
}

void xqJournal::Notify()
{
    settle();
    if (!untold.empty() && tellLate) {
        tellLate(untold);
        untold.clear();
    }
    sync();
}

void xqJournal::sync()
{
    settle();
    if (dirty && file.isOpen())
        file.sync();
    dirty = false;
}

void xqJournal::remove()
{
    settle();
    Stop();
    file.close();
    dirty = false;
    if (!where.empty() && wxFileName::FileExists(where))
        wxRemoveFile(where);
    where.clear();
}

void xqJournal::close()
{
    settle();
    Stop();
    sync();
    file.close();
    where.clear();
}

wxString xqJournal::setAside()
{
    const wxString path = where;
    close();
    failed = true;
    wxString problem;
    return path.empty() ? wxString() : xqJournalSetAside(path, problem);
}

void xqJournal::adopt(xqJournalFile&& offered, const wxString& path, const xqJournalBase& next, uint64_t soundEnd,
                      int offeredForm)
{
    remove();
    base = next;
    form = offeredForm;  // one journal holds records of one form
    failed = false;
    untold.clear();
    file = std::move(offered);
    where = path;
    if (!file.truncate(soundEnd))
        failed = true;  // what follows would lie behind the damage: unreadable
}

namespace
{
// A set-aside journal's name: the live one's, when it was first set aside,
// whether the user refused it, and the end: "k.journal.1700000000.abgelegt".
struct AsideName
{
    wxString live;  // the name it had
    int64_t since = 0;
    bool refused = false;
};

bool asideNameOf(const wxString& name, AsideName& out)
{
    if (!name.EndsWith(asideEnd))
        return false;
    wxString rest = name.Left(name.length() - strlen(asideEnd));
    out.refused = rest.EndsWith(refusedMark);
    if (out.refused)
        rest.Truncate(rest.length() - strlen(refusedMark));
    long long since = 0;
    if (!rest.AfterLast('.').ToLongLong(&since))
        return false;
    out.since = since;
    out.live = rest.BeforeLast('.');
    return true;
}

// Whether the journal's file name is one that a journal of `documentPath`
// is made under: what tells whose a journal is when its head cannot.
bool namedFor(const wxString& name, const wxString& documentPath)
{
    const wxString key = keyOf(documentPath);
    if (!name.StartsWith(key) || !name.EndsWith(liveEnd))
        return false;
    const wxString rest = name.Mid(key.length(), name.length() - key.length() - strlen(liveEnd));
    return rest.empty() || (rest[0] == '-' && rest.length() > 1 && rest.Mid(1).IsNumber());
}

// The bytes of a journal's head: its mark and its base record, as far as
// the file holds them. False, with `problem` said, when it cannot be read.
bool readHead(const wxString& path, std::string& head, wxString& problem)
{
    wxLogNull quiet;
    wxFile file;
    if (!file.Open(path, wxFile::read)) {
        problem = xqSystemErrorText(wxSysErrorCode());
        return false;
    }
    const wxFileOffset length = file.Length();
    head.assign(magicSize + recordHead2, '\0');
    const ssize_t got = file.Read(&head[0], head.size());
    if (got < 0 || length < 0) {
        problem = xqSystemErrorText(wxSysErrorCode());
        return false;
    }
    head.resize(static_cast<size_t>(got));
    if (head.size() < magicSize + 8)
        return true;
    const int form = head.compare(0, magicSize, magic1) == 0 ? 1 : 2;
    const uint64_t whole = magicSize + xqJournalRecordHead(form) + get(head.data() + magicSize, 8);
    const uint64_t end = std::min<uint64_t>(whole, static_cast<uint64_t>(length));
    if (end <= head.size())
        return true;
    try {
        const size_t had = head.size();
        head.resize(static_cast<size_t>(end));
        if (file.Read(&head[had], head.size() - had) != static_cast<ssize_t>(head.size() - had)) {
            problem = xqSystemErrorText(wxSysErrorCode());
            return false;
        }
    } catch (const std::bad_alloc&) {
        problem = L"Daf\u00FCr reicht der Speicher nicht.";
        return false;
    }
    return true;
}

// A journal made, and then nothing or only part of its head written into
// it: what a full disk leaves.
bool emptyJournal(const std::string& bytes)
{
    const size_t mark = std::min(bytes.size(), magicSize);
    if (bytes.compare(0, mark, magic1, mark) != 0 && bytes.compare(0, mark, magic2, mark) != 0)
        return false;
    if (bytes.size() < magicSize + 8)
        return true;
    const int form = bytes.compare(0, magicSize, magic1) == 0 ? 1 : 2;
    const size_t left = bytes.size() - magicSize;
    const uint64_t size = get(bytes.data() + magicSize, 8);
    if (form >= 2 && left >= 16 && get(bytes.data() + magicSize + 8, 8) != sizeCheck(size))
        return false;
    return left < xqJournalRecordHead(form) || size > left - xqJournalRecordHead(form);
}

// Whether the file at `path` is today the very file of `now`: a path
// through a linked folder, or another link to it.
bool leadsTo(const wxString& path, const xqJournalBase& now)
{
    xqJournalBase there;
    there.exists = !path.empty() && identityOf(path, there);
    return there.sameIdentity(now);
}

// Where the journal at `journal` stands to the file; false when it is
// another file's.
bool fitOf(const wxString& journal, bool named, const wxString& path, const xqJournalBase& now, xqJournalFound& found)
{
    found.path = journal;
    std::string head;
    if (!readHead(journal, head, found.problem)) {
        found.fit = xqJournalFound::unreadable;
        return named;
    }
    if (emptyJournal(head)) {
        found.fit = xqJournalFound::empty;
        return named;
    }
    xqJournalScan scan;
    try {
        scan = xqJournalRead(head.size(), xqJournalSourceOf(head));
    } catch (const std::bad_alloc&) {
        found.fit = xqJournalFound::unreadable;
        found.problem = L"Daf\u00FCr reicht der Speicher nicht.";
        return named;
    }
    if (!scan.valid) {
        found.fit = xqJournalFound::damaged;
        return named;
    }
    const xqJournalBase& was = scan.base;
    found.recorded = was.path;
    const bool same = was.sameFile(now);
    const bool byName = was.path == path || (now.exists && leadsTo(was.path, now));
    if (!byName && !(same && was.sameIdentity(now)))
        return false;
    if (same)
        found.fit = xqJournalFound::offered;
    else if (was.exists && !now.exists)
        found.fit = xqJournalFound::missing;
    else if (!was.exists)
        found.fit = xqJournalFound::created;
    else
        found.fit = xqJournalFound::changed;
    return true;
}

// The names in the journal folder ending in `end`, in order.
std::vector<wxString> namesIn(const wxString& folder, const wxString& end)
{
    std::vector<wxString> names;
    wxLogNull quiet;
    wxDir dir(folder);
    wxString name;
    if (dir.IsOpened())
        for (bool more = dir.GetFirst(&name, "*" + end, wxDIR_FILES); more; more = dir.GetNext(&name))
            names.push_back(name);
    std::sort(names.begin(), names.end());
    return names;
}
}  // namespace

std::vector<xqJournalFound> xqJournalsOf(const wxString& path, const xqJournalBase& now)
{
    std::vector<xqJournalFound> all;
    const wxString folder = xqJournalFolder();
    for (const wxString& name : namesIn(folder, liveEnd)) {
        const wxString journal = folder + wxFILE_SEP_PATH + name;
        xqJournalFound found;
        if (!xqJournalIsReadOnly(journal) && fitOf(journal, namedFor(name, path), path, now, found))
            all.push_back(found);
    }
    // Set aside, they are offered again where they still fit; one that
    // fits no more waits there for the sweep.
    for (const wxString& name : namesIn(folder, asideEnd)) {
        const wxString journal = folder + wxFILE_SEP_PATH + name;
        AsideName aside;
        xqJournalFound found;
        if (!asideNameOf(name, aside) || aside.refused || xqJournalIsReadOnly(journal) ||
            !fitOf(journal, false, path, now, found) || found.fit != xqJournalFound::offered)
            continue;
        found.aside = true;
        found.asideSince = aside.since;
        all.push_back(found);
    }
    return all;
}

namespace
{
// A journal nobody wrote for a week whose file is not where it names it
// (deleted, or renamed and not opened since): set aside, it is still
// offered for a week where it fits the file, and then removed, where kept
// it would stay for good.
bool orphaned(const wxString& journal, int64_t limit)
{
    const wxDateTime written = wxFileName(journal).GetModificationTime();
    std::string head;
    wxString problem;
    if (!written.IsValid() || written.GetTicks() >= limit || !readHead(journal, head, problem))
        return false;
    xqJournalScan scan;
    try {
        scan = xqJournalRead(head.size(), xqJournalSourceOf(head));
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (!scan.valid || !scan.base.exists || wxFileName::FileExists(scan.base.path))
        return false;
    xqJournalFile held;
    return held.open(journal);  // else another window writes it
}
}  // namespace

wxString xqJournalSetAside(const wxString& path, wxString& problem, bool refused)
{
    const wxFileName file(path);
    AsideName aside;
    wxString live = file.GetFullName();
    int64_t since = now();
    if (asideNameOf(file.GetFullName(), aside)) {
        live = aside.live;
        since = aside.since;  // the week counts from when it was first set aside
    }
    const wxString moved = wxString::Format("%s%c%s.%lld%s%s", file.GetPath(), wxFILE_SEP_PATH, live,
                                            static_cast<long long>(since), refused ? refusedMark : "", asideEnd);
    wxLogNull quiet;
    if (!wxFileName::Exists(moved) && wxRename(path, moved) == 0)
        return moved;
    problem = xqSystemErrorText(wxSysErrorCode());
    xqJournalSetReadOnly(path, true);
    return wxString();
}

wxString xqJournalTakeBack(const wxString& aside, const wxString& documentPath)
{
    wxLogNull quiet;
    for (int n = 0; n < xqJournalAlternatives; ++n) {
        const wxString live = xqJournalPath(documentPath, n);
        if (!wxFileName::Exists(live))
            return wxRename(aside, live) == 0 ? live : wxString();
    }
    return wxString();
}

void xqJournalSweep()
{
    const wxString folder = xqJournalFolder();
    if (!wxDirExists(folder))
        return;
    wxLogNull quiet;
    const int64_t limit = now() - keptAside;
    for (const wxString& name : namesIn(folder, asideEnd)) {
        AsideName aside;
        if (asideNameOf(name, aside) && aside.since < limit) {
            const wxString path = folder + wxFILE_SEP_PATH + name;
            xqJournalSetReadOnly(path, false);  // Windows removes no read-only file
            wxRemoveFile(path);
        }
    }
    for (const wxString& name : namesIn(folder, liveEnd)) {
        const wxString path = folder + wxFILE_SEP_PATH + name;
        wxString problem;
        // Made read-only where they lay: the user was told, and they are not
        // offered again.
        if (xqJournalIsReadOnly(path)) {
            if (xqJournalSetReadOnly(path, false))
                xqJournalSetAside(path, problem, true);
        } else if (orphaned(path, limit)) {
            xqJournalSetAside(path, problem);
        }
    }
}
