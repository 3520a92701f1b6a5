// The document's table: the file's bytes, the edits and layers over them,
// and the row and column ids that let lines come and go without moving a
// cell. A view follows the size through xqTableListener.
#include "document/table/xqTableModel.h"

#include "document/format/xqTextCodec.h"

#include <algorithm>
#include <cstring>
#include <numeric>

xqTableModel::xqTableModel(int rows, int cols)
    : rowCount(rows), nextRowId(static_cast<Id>(rows)), colIds(static_cast<size_t>(cols)),
      nextColId(static_cast<Id>(cols)), fieldIds(0)
{
    std::iota(colIds.begin(), colIds.end(), Id(0));
    columnsMoved();
}

void xqTableModel::adopt(xqLoadedText&& loaded, char separator)
{
    const int oldRows = rowCount;
    const int oldCols = cols();
    text = std::move(loaded);
    sep = separator;
    // One spare column to the right of the widest line's last field.
    const int newCols = std::max(oldCols, static_cast<int>(text.maxFields) + 1);
    reset(std::max(oldRows, static_cast<int>(text.lineCount())), newCols, static_cast<Id>(newCols));

    if (view && rowCount > oldRows)
        view->linesAppended(xqAxis::rows, rowCount - oldRows);
    if (view && newCols > oldCols)
        view->linesAppended(xqAxis::cols, newCols - oldCols);
}

void xqTableModel::reset(int rows, int cols, Id fields)
{
    edits.clear();
    layers.clear();
    tabsInFile = -1;
    for (Cut& line : cut)
        line.line = none;
    rowCount = rows;
    rowIds = std::vector<Id>();
    nextRowId = static_cast<Id>(rows);
    colIds.resize(static_cast<size_t>(cols));
    std::iota(colIds.begin(), colIds.end(), Id(0));
    nextColId = static_cast<Id>(cols);
    fieldIds = fields;
    columnsMoved();
}

const std::vector<xqFieldCut>& xqTableModel::cutInto(Cut& slot, Id line) const
{
    if (slot.line != line) {
        const char* start = nullptr;
        const char* end = nullptr;
        text.line(line, start, end);
        cutLine(start, end, sep, slot.fields);
        slot.line = line;
    }
    return slot.fields;
}

const std::vector<xqFieldCut>& xqTableModel::fieldsUntilNextCut(Id line)
{
    return cutInto(slotOf(line), line);
}

const wxString* xqTableModel::editOf(Id row, Id col) const
{
    if (edits.empty())
        return nullptr;
    const auto found = edits.find(row);
    if (found == edits.end())
        return nullptr;
    const auto cell = found->second.find(col);
    return cell == found->second.end() ? nullptr : &cell->second;
}

xqCellText xqTableModel::field(Id row, Id col, Cut& slot) const
{
    xqCellText cell;
    if (!isLine(row) || col >= fieldIds)
        return cell;
    const std::vector<xqFieldCut>& fields = cutInto(slot, row);
    if (col >= fields.size())
        return cell;
    cell.begin = fields[col].textBegin;
    cell.end = fields[col].textEnd;
    cell.mixed = text.mixed;
    cell.escaped = fields[col].escaped;
    return cell;
}

bool xqTableModel::layerCell(Id row, Id col, xqCellText& cell, size_t skip) const
{
    for (size_t i = layers.size(); i-- > 0;) {
        if (i == skip)
            continue;
        const Layer& layer = layers[i];
        const int64_t r = layer.region.rows.indexOf(row);
        if (r < 0)
            continue;
        const int64_t c = layer.region.cols.indexOf(col);
        if (!layer.region.contains(r, c))
            continue;
        cell = xqCellText();
        if (!layer.paste)
            return true;  // cleared
        layer.paste->field(static_cast<size_t>(r), static_cast<size_t>(c), cell.begin, cell.end);
        if (cell.begin != cell.end)
            return true;
    }
    return false;
}

xqCellText xqTableModel::under(Id row, Id col, Cut& slot, size_t skip) const
{
    xqCellText cell;
    if (layerCell(row, col, cell, skip))
        return cell;
    return field(row, col, slot);
}

xqCellText xqTableModel::look(Id row, Id col, Cut& slot) const
{
    if (const wxString* edit = editOf(row, col)) {
        xqCellText cell;
        cell.wide = edit;
        return cell;
    }
    return under(row, col, slot);
}

namespace
{
// The cell's text with each doubled quote as one, kept in `plain`.
xqCellText unescaped(const xqCellText& cell, std::string& plain)
{
    plain.clear();
    appendUnescaped(plain, cell.begin, cell.end);
    xqCellText result = cell;
    result.begin = plain.data();
    result.end = plain.data() + plain.size();
    result.escaped = false;
    return result;
}

// Whether bytes of the file go out as they are: UTF-8 does, while bytes of
// the single-byte fallback, which only a file of mixed bytes holds, go as
// the UTF-8 of the text they show.
bool goAsTheyAre(bool mixed, const char* begin, const char* end)
{
    return !mixed || validUtf8(begin, end);
}

// Whether the record's bytes [start, next) end in exactly this line end.
bool endsWith(const char* start, const char* next, const std::string& lineEnd)
{
    const bool crlf = next - start >= 2 && next[-2] == '\r' && next[-1] == '\n';
    if (lineEnd == "\r\n")
        return crlf;
    if (lineEnd == "\n")
        return next > start && next[-1] == '\n' && !crlf;
    return next > start && next[-1] == '\r';
}
}  // namespace

wxString xqTableModel::decoded(const xqCellText& cell) const
{
    if (cell.wide)
        return *cell.wide;
    const size_t size = static_cast<size_t>(cell.end - cell.begin);
    if (size == 0)
        return wxString();
    if (cell.escaped) {
        std::string plain;
        return decoded(unescaped(cell, plain));
    }
    if (cell.mixed)
        return lenientText(cell.begin, cell.end);
    return wxString::FromUTF8Unchecked(cell.begin, size);
}

bool xqTableModel::appendText(const xqCellText& cell, std::string& out) const
{
    if (cell.wide) {
        std::string utf8;
        if (!utf8Of(*cell.wide, utf8))
            return false;
        out += utf8;
        return true;
    }
    if (cell.escaped) {
        std::string plain;
        return appendText(unescaped(cell, plain), out);
    }
    if (goAsTheyAre(cell.mixed, cell.begin, cell.end)) {
        out.append(cell.begin, cell.end);
        return true;
    }
    appendLenientUtf8(out, cell.begin, cell.end);
    return true;
}

namespace
{
// Quotes the cell text that was just appended to `out` from `from` on, if
// the clipboard's form wants it quoted.
void quoteForClip(std::string& out, size_t from)
{
    if (!clipNeedsQuotes(out.data() + from, out.size() - from))
        return;
    const std::string cell = out.substr(from);
    out.resize(from);
    appendQuoted(out, cell.data(), cell.size());
}
}  // namespace

bool xqTableModel::appendClipRow(int row, int left, int right, std::string& out)
{
    const Id r = rowId(row);
    Cut& slot = slotOf(r);
    // A line as the file has it: its fields' bytes, cut once. Such a field
    // holds a CR or LF only inside the file's quotes, and a TAB only there
    // or where TAB is not the separator and the file holds one; a quoted
    // field that needs the clipboard's quotes has the very same ones in the
    // file.
    if (isLine(r) && !text.mixed && edits.find(r) == edits.end() && !coveredRow(r)) {
        const bool tabs = tabsInFields();
        const std::vector<xqFieldCut>& fields = cutInto(slot, r);
        for (int c = left; c <= right; ++c) {
            if (c != left)
                out += '\t';
            const Id id = colIds[static_cast<size_t>(c)];
            if (id >= fieldIds || id >= fields.size())
                continue;
            const xqFieldCut& f = fields[id];
            if (f.textBegin == f.textEnd)
                continue;
            const bool quotedInFile = f.textBegin != f.begin;
            const bool quote = quotedInFile || tabs
                                   ? clipNeedsQuotes(f.textBegin, static_cast<size_t>(f.textEnd - f.textBegin))
                                   : *f.textBegin == '"';
            if (quote && quotedInFile)
                out.append(f.begin, f.end);
            else if (quote)
                appendQuoted(out, f.textBegin, static_cast<size_t>(f.textEnd - f.textBegin));
            else if (f.escaped)
                appendUnescaped(out, f.textBegin, f.textEnd);
            else
                out.append(f.textBegin, f.textEnd);
        }
        return true;
    }
    for (int c = left; c <= right; ++c) {
        if (c != left)
            out += '\t';
        const size_t from = out.size();
        if (!appendText(look(r, colIds[static_cast<size_t>(c)], slot), out))
            return false;
        quoteForClip(out, from);
    }
    return true;
}

bool xqTableModel::lineAsLoaded(int row, const char*& start, const char*& end) const
{
    const Id r = rowId(row);
    if (!fieldsInPlace || text.mixed || !asLoaded(r) || text.nextMultiLine(r) == r)
        return false;
    text.line(r, start, end);
    return true;
}

int xqTableModel::loseLinesFrom(const char* from, bool rewritten)
{
    const char* const begin = text.bytes.data;
    const size_t lines = text.lineCount();
    size_t first = lines;
    if (from && from < begin + text.bytes.size)
        first = text.firstReaching(static_cast<uint64_t>(std::max(from, begin) - begin));
    if (rewritten)
        first = text.firstMovedEnd(first);
    // Fields cut from the bytes before they changed are cut again.
    if (rewritten || first < lines)
        for (Cut& slot : cut)
            slot.line = none;
    if (first >= lines)
        return -1;
    text.keepLines(first);
    for (int r = 0; r < rowCount; ++r) {
        const Id id = rowId(r);
        if (id >= first && id < lines)
            return r;
    }
    return -1;
}

bool xqTableModel::tabsInFields()
{
    if (tabsInFile < 0)
        tabsInFile =
            sep != '\t' && text.bytes.size > 0 && std::memchr(text.bytes.data, '\t', text.bytes.size) != nullptr;
    return tabsInFile;
}

bool xqTableModel::sameText(const xqCellText& a, const xqCellText& b)
{
    if (a.empty() || b.empty())
        return a.empty() == b.empty();
    scratch.clear();
    scratch2.clear();
    // Text without UTF-8 compares by its wide form.
    if (!appendText(a, scratch) || !appendText(b, scratch2))
        return decoded(a) == decoded(b);
    return scratch == scratch2;
}

bool xqTableModel::isEmptyCell(int row, int col)
{
    return lookHere(row, col).empty();
}

wxString xqTableModel::value(int row, int col)
{
    return decoded(lookHere(row, col));
}

wxString xqTableModel::valuePrefix(int row, int col, size_t count)
{
    xqCellText cell = lookHere(row, col);
    if (cell.wide)
        return cell.wide->length() > count ? cell.wide->Left(count) : *cell.wide;
    std::string plain;
    if (cell.escaped) {
        // A character takes at most four bytes, a doubled quote two: the
        // first `count` characters lie in the first 4 * count bytes. Cut
        // between a doubled quote's two, the first still reads as one.
        if (static_cast<size_t>(cell.end - cell.begin) / 4 > count)
            cell.end = cell.begin + 4 * count;
        cell = unescaped(cell, plain);
    }
    if (cell.mixed) {
        cell.end = lenientPrefixEnd(cell.begin, cell.end, count);
    } else {
        // Up to the first byte of character number `count`.
        const char* p = cell.begin;
        for (size_t chars = 0; p < cell.end; ++p) {
            if ((static_cast<unsigned char>(*p) & 0xC0) != 0x80 && chars++ == count)
                break;
        }
        cell.end = p;
    }
    return decoded(cell);
}

void xqTableModel::setValue(int row, int col, const wxString& value)
{
    wxCHECK_RET(contains(row, col), wxString::Format("cell (%d, %d) outside the table of %d rows and %d columns", row,
                                                     col, rowCount, cols()));
    setEdit(rowId(row), colIds[static_cast<size_t>(col)], value);
}

void xqTableModel::setEdit(Id r, Id c, const wxString& value)
{
    // Emptying a cell that shows nothing without its edit needs no record.
    if (value.empty() && under(r, c, slotOf(r)).empty()) {
        const auto found = edits.find(r);
        if (found != edits.end()) {
            found->second.erase(c);
            if (found->second.empty())
                edits.erase(found);
        }
        return;
    }
    edits[r][c] = value;
}

void xqTableModel::clear()
{
    text = xqLoadedText();
    reset(rowCount, cols(), 0);
}

void xqTableModel::ownRowIds()
{
    if (!rowIds.empty() || rowCount == 0)
        return;
    rowIds.resize(static_cast<size_t>(rowCount));
    std::iota(rowIds.begin(), rowIds.end(), Id(0));
    nextRowId = std::max(nextRowId, static_cast<Id>(rowCount));
}

bool xqTableModel::insertRows(size_t pos, size_t numRows)
{
    if (pos >= static_cast<size_t>(rowCount))
        return appendRows(numRows);
    ownRowIds();
    std::vector<Id> added(numRows);
    std::iota(added.begin(), added.end(), nextRowId);
    nextRowId += static_cast<Id>(numRows);
    rowIds.insert(rowIds.begin() + static_cast<ptrdiff_t>(pos), added.begin(), added.end());
    rowCount += static_cast<int>(numRows);
    if (view)
        view->linesInserted(xqAxis::rows, static_cast<int>(pos), static_cast<int>(numRows));
    return true;
}

bool xqTableModel::appendRows(size_t numRows)
{
    // While every row is its own position, the new rows are too: their
    // positions were never any row's id.
    if (!rowIds.empty()) {
        for (size_t i = 0; i < numRows; ++i)
            rowIds.push_back(nextRowId++);
    } else {
        nextRowId = static_cast<Id>(rowCount + static_cast<int>(numRows));
    }
    rowCount += static_cast<int>(numRows);
    if (view)
        view->linesAppended(xqAxis::rows, static_cast<int>(numRows));
    return true;
}

bool xqTableModel::deleteRows(size_t pos, size_t numRows)
{
    if (pos >= static_cast<size_t>(rowCount)) {
        wxFAIL_MSG(wxString::Format("Called xqTableModel::deleteRows(pos=%zu, N=%zu)\n"
                                    "Pos value is invalid for present table with %d rows",
                                    pos, numRows, rowCount));
        return false;
    }
    numRows = std::min(numRows, static_cast<size_t>(rowCount) - pos);
    ownRowIds();
    const auto first = rowIds.begin() + static_cast<ptrdiff_t>(pos);
    const auto last = first + static_cast<ptrdiff_t>(numRows);
    if (!edits.empty())
        for (auto id = first; id != last; ++id)
            edits.erase(*id);
    rowIds.erase(first, last);
    rowCount -= static_cast<int>(numRows);
    if (view)
        view->linesDeleted(xqAxis::rows, static_cast<int>(pos), static_cast<int>(numRows));
    return true;
}

void xqTableModel::columnsMoved()
{
    colOfId.assign(nextColId, -1);
    for (size_t c = 0; c < colIds.size(); ++c)
        colOfId[colIds[c]] = static_cast<int>(c);
    const size_t fields = text.maxFields;
    fieldsInPlace = colIds.size() >= fields;
    for (size_t c = 0; fieldsInPlace && c < fields; ++c)
        fieldsInPlace = colIds[c] == c;
}

bool xqTableModel::insertCols(size_t pos, size_t numCols)
{
    if (pos >= colIds.size())
        return appendCols(numCols);
    std::vector<Id> added(numCols);
    std::iota(added.begin(), added.end(), nextColId);
    nextColId += static_cast<Id>(numCols);
    colIds.insert(colIds.begin() + static_cast<ptrdiff_t>(pos), added.begin(), added.end());
    columnsMoved();
    if (view)
        view->linesInserted(xqAxis::cols, static_cast<int>(pos), static_cast<int>(numCols));
    return true;
}

bool xqTableModel::appendCols(size_t numCols)
{
    for (size_t i = 0; i < numCols; ++i)
        colIds.push_back(nextColId++);
    columnsMoved();
    if (view)
        view->linesAppended(xqAxis::cols, static_cast<int>(numCols));
    return true;
}

bool xqTableModel::deleteCols(size_t pos, size_t numCols)
{
    if (pos >= colIds.size()) {
        wxFAIL_MSG(wxString::Format("Called xqTableModel::deleteCols(pos=%zu, N=%zu)\n"
                                    "Pos value is invalid for present table with %zu cols",
                                    pos, numCols, colIds.size()));
        return false;
    }
    numCols = std::min(numCols, colIds.size() - pos);
    const auto first = colIds.begin() + static_cast<ptrdiff_t>(pos);
    const auto last = first + static_cast<ptrdiff_t>(numCols);
    for (auto& row : edits)
        for (auto id = first; id != last; ++id)
            row.second.erase(*id);
    colIds.erase(first, last);
    columnsMoved();
    if (view)
        view->linesDeleted(xqAxis::cols, static_cast<int>(pos), static_cast<int>(numCols));
    return true;
}

bool xqTableModel::coveredRow(Id row) const
{
    for (const Layer& layer : layers)
        if (layer.region.rows.indexOf(row) >= 0)
            return true;
    return false;
}

int xqTableModel::usedRows()
{
    int row = rowCount;
    // Rows past the file's lines hold nothing until something is set.
    const bool pasted = std::any_of(layers.begin(), layers.end(), [](const Layer& layer) { return layer.paste != nullptr; });
    if (rowIds.empty() && edits.empty() && !pasted)
        row = std::min(row, static_cast<int>(text.lineCount()));
    for (; row > 0; --row) {
        const Id r = rowId(row - 1);
        const auto found = edits.find(r);
        if (found != edits.end())
            for (const auto& cell : found->second)
                if (!cell.second.empty() && colOfId[cell.first] >= 0)
                    return row;
        if (coveredRow(r)) {
            for (const Id c : colIds)
                if (!look(r, c, slotOf(r)).empty())
                    return row;
            continue;
        }
        if (!isLine(r))
            continue;
        const std::vector<xqFieldCut>& fields = fieldsUntilNextCut(r);
        for (size_t k = 0; k < fields.size() && k < fieldIds; ++k) {
            if (fields[k].textBegin == fields[k].textEnd || colOfId[k] < 0)
                continue;
            if (found == edits.end() || found->second.count(static_cast<Id>(k)) == 0)
                return row;
        }
    }
    return 0;
}

int xqTableModel::writtenRows(char writeSep)
{
    int rows = usedRows();
    if (!keepsFields(writeSep))
        return rows;
    // Records below that hold no text but separators or quotes go out as
    // they stand too; only empty lines at the end are left out. Rows put in
    // above move such a record past its own line number: every row is looked
    // at, and rows that are no record of the file pass at once.
    for (int row = rowCount; row > rows; --row) {
        const Id r = rowId(row - 1);
        const char* start = nullptr;
        const char* end = nullptr;
        if (asLoaded(r)) {
            text.line(r, start, end);
            if (start != end)
                return row;
        }
    }
    return rows;
}

void xqTableModel::writeField(size_t col, const xqFieldCut& field, xqLineWriter& writer)
{
    if (bytesAsRead() || goAsTheyAre(text.mixed, field.begin, field.end)) {
        writer.field(col, field.begin, static_cast<size_t>(field.end - field.begin));
        return;
    }
    scratch.clear();
    appendLenientUtf8(scratch, field.begin, field.end);
    writer.field(col, scratch.data(), scratch.size());
}

bool xqTableModel::writeCell(size_t col, const xqCellText& cell, xqLineWriter& writer, bool quote)
{
    scratch.clear();
    // No UTF-8 for it, or no byte of the file's encoding: better no file
    // than a wrong one.
    return appendText(cell, scratch) && writer.cell(col, scratch.data(), scratch.size(), quote);
}

bool xqTableModel::beyondCp1252(int& row, int& col, uint32_t& code)
{
    bool found = false;
    Cut own;
    // The cell with these ids, where it stands, if what it shows has such a
    // character and it comes before the one found so far.
    const auto consider = [&](Id r, Id c) {
        int pos = -1;
        if (rowIds.empty())
            pos = r < static_cast<Id>(rowCount) ? static_cast<int>(r) : -1;
        else if (const auto at = std::find(rowIds.begin(), rowIds.end(), r); at != rowIds.end())
            pos = static_cast<int>(at - rowIds.begin());
        const int place = c < colOfId.size() ? colOfId[c] : -1;
        if (pos < 0 || place < 0 || (found && (pos > row || (pos == row && place >= col))))
            return;
        scratch.clear();
        if (!appendText(look(r, c, own), scratch))
            return;
        if (const uint32_t beyond = ::beyondCp1252(scratch.data(), scratch.data() + scratch.size())) {
            found = true;
            row = pos;
            col = place;
            code = beyond;
        }
    };
    for (const auto& line : edits)
        for (const auto& cell : line.second)
            if (std::any_of(cell.second.begin(), cell.second.end(), [](wxUniChar ch) { return ch.GetValue() >= 0x80; }))
                consider(line.first, cell.first);
    for (const Layer& layer : layers) {
        const xqPasteBlock* paste = layer.paste.get();
        const char* const bytes = paste ? paste->bytes.data() : nullptr;
        if (!paste || !::beyondCp1252(bytes, bytes + paste->bytes.size()))
            continue;
        for (size_t r = 0; r < paste->lines(); ++r) {
            for (size_t c = 0; c < paste->fields(r); ++c) {
                const char* start = nullptr;
                const char* end = nullptr;
                paste->field(r, c, start, end);
                if (::beyondCp1252(start, end))
                    consider(layer.region.rows.at(r), layer.region.cols.at(c));
            }
        }
    }
    return found;
}

bool xqTableModel::writtenQuoted(const std::vector<xqFieldCut>& fields, size_t fieldCount, Id col) const
{
    return col < fieldCount && fields[col].textBegin != fields[col].begin;
}

bool xqTableModel::writeRow(int row, xqLineWriter& writer)
{
    const Id r = rowId(row);
    static const std::vector<xqFieldCut> noFields;
    const std::vector<xqFieldCut>& fields = isLine(r) ? fieldsUntilNextCut(r) : noFields;
    const size_t fieldCount = std::min<size_t>(fields.size(), fieldIds);
    // The fields stand in their own columns then: field k in column k.
    const bool keep = keepsFields(writer.separator());
    if (keep)
        writer.atLeast(fieldCount);

    const bool written = coveredRow(r) ? writeCoveredRow(r, fields, fieldCount, keep, writer)
                                       : writeFieldsAndEdits(r, fields, fieldCount, keep, writer);
    if (!written)
        return false;
    writer.endLine();
    return true;
}

bool xqTableModel::writeCoveredRow(Id r, const std::vector<xqFieldCut>& fields, size_t fieldCount, bool keep,
                                   xqLineWriter& writer)
{
    for (size_t c = 0; c < colIds.size(); ++c) {
        const Id id = colIds[c];
        xqCellText cell;
        bool changed = true;
        if (const wxString* edit = editOf(r, id)) {
            cell.wide = edit;
        } else if (!layerCell(r, id, cell)) {
            // The cell shows its field.
            if (keep) {
                if (id < fieldCount)
                    writeField(c, fields[id], writer);
                continue;
            }
            cell = field(r, id, slotOf(r));
            changed = false;
        }
        // A field that stood in quotes keeps them.
        if (!writeCell(c, cell, writer, keep && changed && writtenQuoted(fields, fieldCount, id)))
            return false;
    }
    return true;
}

std::vector<std::pair<int, const wxString*>> xqTableModel::editsByColumn(Id r) const
{
    std::vector<std::pair<int, const wxString*>> set;
    const auto found = edits.find(r);
    if (found != edits.end()) {
        for (const auto& cell : found->second)
            if (colOfId[cell.first] >= 0)
                set.emplace_back(colOfId[cell.first], &cell.second);
        std::sort(set.begin(), set.end());
    }
    return set;
}

bool xqTableModel::writeFieldsAndEdits(Id r, const std::vector<xqFieldCut>& fields, size_t fieldCount, bool keep,
                                       xqLineWriter& writer)
{
    const std::vector<std::pair<int, const wxString*>> set = editsByColumn(r);
    // Fields keep their order among the columns, so the two lists merge.
    size_t k = 0;
    size_t e = 0;
    for (;;) {
        while (k < fieldCount && colOfId[k] < 0)
            ++k;
        const int fieldCol = k < fieldCount ? colOfId[k] : INT32_MAX;
        const int editCol = e < set.size() ? set[e].first : INT32_MAX;
        if (fieldCol == INT32_MAX && editCol == INT32_MAX)
            break;
        if (editCol <= fieldCol) {
            // The edit stands in for the field, and keeps its quotes.
            const bool quote = editCol == fieldCol && keep && writtenQuoted(fields, fieldCount, static_cast<Id>(k));
            if (editCol == fieldCol)
                ++k;
            xqCellText cell;
            cell.wide = set[e++].second;
            if (!writeCell(static_cast<size_t>(editCol), cell, writer, quote))
                return false;
            continue;
        }
        const xqFieldCut& cut = fields[k++];
        if (keep) {
            writeField(static_cast<size_t>(fieldCol), cut, writer);
            continue;
        }
        xqCellText cell;
        cell.begin = cut.textBegin;
        cell.end = cut.textEnd;
        cell.mixed = text.mixed;
        cell.escaped = cut.escaped;
        if (!writeCell(static_cast<size_t>(fieldCol), cell, writer))
            return false;
    }
    return true;
}

int xqTableModel::verbatimRows(int row, int limit, char writeSep, const char*& begin, const char*& end,
                               bool& lineEnd) const
{
    // Another separator, or moved columns, change every record.
    if (!keepsFields(writeSep))
        return 0;
    const Id first = rowId(row);
    // Every line written ends as most of the file's lines end. The records
    // that do not end in CR LF are listed (while few): in a file of CR LF
    // the records before the next of them need no look at their end.
    const std::string& ending = text.form.lineEnd;
    const size_t otherEnd = ending == "\r\n" ? text.nextOtherEnd(first) : first;
    int count = 0;
    lineEnd = false;
    while (row + count < limit) {
        const Id id = rowId(row + count);
        if (id != first + static_cast<Id>(count) || !asLoaded(id))
            break;
        const char* start = nullptr;
        const char* next = nullptr;
        text.withEnd(id, start, next);
        // Stray bytes stay as they are in the encoding they were read in;
        // written in another, they go out as the UTF-8 of what they show,
        // field by field.
        if (!bytesAsRead() && !goAsTheyAre(text.mixed, start, next))
            break;
        if (count++ == 0)
            begin = start;
        end = next;
        // A record with another line end, or none, ends the run without it.
        if (id >= otherEnd && !endsWith(start, next, ending)) {
            const char* stop = nullptr;
            text.line(id, start, stop);
            end = stop;
            lineEnd = true;
            break;
        }
    }
    return count;
}

// Block commands.

size_t xqPasteBlock::widest() const
{
    size_t most = 0;
    for (size_t line = 0; line < lines(); ++line)
        most = std::max(most, fields(line));
    return most;
}

void xqIdRuns::add(Id first, Id count)
{
    if (count == 0)
        return;
    if (!spans.empty() && spans.back().first + spans.back().count == first) {
        spans.back().count += count;
    } else {
        spans.push_back(Span{first, count, total});
    }
    total += count;
}

void xqIdRuns::seal()
{
    byId.resize(spans.size());
    std::iota(byId.begin(), byId.end(), uint32_t(0));
    std::sort(byId.begin(), byId.end(), [this](uint32_t a, uint32_t b) { return spans[a].first < spans[b].first; });
}

int64_t xqIdRuns::indexOf(Id id) const
{
    // The last span that starts at or before the id.
    const auto after = std::upper_bound(byId.begin(), byId.end(), id,
                                        [this](Id value, uint32_t span) { return value < spans[span].first; });
    if (after == byId.begin())
        return -1;
    const Span& span = spans[*(after - 1)];
    if (id - span.first >= span.count)
        return -1;
    return static_cast<int64_t>(span.index + (id - span.first));
}

xqIdRuns::Id xqIdRuns::at(size_t index) const
{
    const auto after = std::upper_bound(spans.begin(), spans.end(), index,
                                        [](size_t value, const Span& span) { return value < span.index; });
    const Span& span = *(after - 1);
    return span.first + static_cast<Id>(index - span.index);
}

xqRegion xqTableModel::regionOf(int top, int left, int bottom, int right, const xqPasteBlock* ragged) const
{
    xqRegion region;
    if (rowIds.empty()) {
        region.rows.add(static_cast<Id>(top), static_cast<Id>(bottom - top + 1));
    } else {
        for (int r = top; r <= bottom; ++r)
            region.rows.add(rowIds[static_cast<size_t>(r)], 1);
    }
    for (int c = left; c <= right; ++c)
        region.cols.add(colIds[static_cast<size_t>(c)], 1);
    region.rows.seal();
    region.cols.seal();
    if (ragged) {
        region.widths.resize(ragged->lines());
        for (size_t line = 0; line < ragged->lines(); ++line)
            region.widths[line] = static_cast<uint32_t>(ragged->fields(line));
    }
    return region;
}

template <class Each>
void xqTableModel::eachCell(const xqRegion& region, Each&& each) const
{
    for (size_t r = 0; r < region.rows.size(); ++r) {
        const Id row = region.rows.at(r);
        for (size_t c = 0; c < region.width(r); ++c)
            if (!each(r, c, row, region.cols.at(c)))
                return;
    }
}

template <class Take>
void xqTableModel::saveEdits(const xqRegion& region, std::vector<xqCellRecord::Saved>& saved, Take&& take)
{
    for (auto row = edits.begin(); row != edits.end();) {
        const int64_t r = region.rows.indexOf(row->first);
        if (r >= 0) {
            auto& cells = row->second;
            for (auto cell = cells.begin(); cell != cells.end();) {
                const int64_t c = region.cols.indexOf(cell->first);
                if (!region.contains(r, c)) {
                    ++cell;
                    continue;
                }
                saved.push_back(xqCellRecord::Saved{row->first, cell->first, cell->second});
                if (take(static_cast<size_t>(r), static_cast<size_t>(c)))
                    cell = cells.erase(cell);
                else
                    ++cell;
            }
        }
        if (row->second.empty())
            row = edits.erase(row);
        else
            ++row;
    }
}

size_t xqTableModel::layerIndex(uint64_t serial) const
{
    for (size_t i = 0; i < layers.size(); ++i)
        if (layers[i].serial == serial)
            return i;
    return layers.size();
}

bool xqTableModel::clearBlock(int top, int left, int bottom, int right, xqCellRecord& record)
{
    record = xqCellRecord();
    record.held = true;
    record.region = regionOf(top, left, bottom, right, nullptr);
    bool held = false;
    eachCell(record.region, [&](size_t, size_t, Id r, Id c) {
        held = !look(r, c, slotOf(r)).empty();
        return !held;
    });
    const size_t cells = record.region.rows.size() * record.region.cols.size();
    if (cells < layerFrom) {
        saveEdits(record.region, record.saved, [](size_t, size_t) { return false; });
        eachCell(record.region, [&](size_t, size_t, Id r, Id c) {
            setEdit(r, c, wxString());
            return true;
        });
        return held;
    }
    saveEdits(record.region, record.saved, [](size_t, size_t) { return true; });
    record.layer = nextSerial++;
    layers.push_back(Layer{record.layer, record.region, nullptr});
    return held;
}

bool xqTableModel::pasteBlock(int row, int col, std::shared_ptr<const xqPasteBlock> shared, xqCellRecord& record)
{
    const xqPasteBlock& block = *shared;
    record = xqCellRecord();
    record.held = true;
    const int bottom = row + static_cast<int>(block.lines()) - 1;
    const int right = col + std::max(static_cast<int>(block.widest()), 1) - 1;
    record.region = regionOf(row, col, bottom, right, &block);
    const auto pasted = [&block](size_t r, size_t c, xqCellText& cell) {
        block.field(r, c, cell.begin, cell.end);
        return cell.begin != cell.end;
    };
    bool changed = false;
    eachCell(record.region, [&](size_t r, size_t c, Id rowId, Id colId) {
        xqCellText cell;
        changed = pasted(r, c, cell) && !sameText(cell, look(rowId, colId, slotOf(rowId)));
        return !changed;
    });
    size_t cells = 0;
    for (size_t line = 0; line < block.lines(); ++line)
        cells += block.fields(line);
    if (cells < layerFrom) {
        saveEdits(record.region, record.saved, [](size_t, size_t) { return false; });
        eachCell(record.region, [&](size_t r, size_t c, Id rowId, Id colId) {
            xqCellText cell;
            if (pasted(r, c, cell))
                setEdit(rowId, colId, decoded(cell));
            return true;
        });
        return changed;
    }
    saveEdits(record.region, record.saved, [&](size_t r, size_t c) {
        xqCellText cell;
        return pasted(r, c, cell);
    });
    record.layer = nextSerial++;
    layers.push_back(Layer{record.layer, record.region, std::move(shared)});
    return changed;
}

bool xqTableModel::restore(xqCellRecord& record, int row, int col)
{
    if (!record.held)
        return false;
    const xqRegion region = std::move(record.region);
    const std::vector<xqCellRecord::Saved> held = std::move(record.saved);
    const size_t layer = layerIndex(record.layer);  // layers.size(): none
    record = xqCellRecord();

    // Edits made inside the block since go in any case.
    std::vector<xqCellRecord::Saved> since;
    saveEdits(region, since, [](size_t, size_t) { return true; });
    const bool changed = restoreChanges(region, held, since, layer);

    // Put back: no layer, and inside the block no edits but those it held.
    if (layer < layers.size())
        layers.erase(layers.begin() + static_cast<ptrdiff_t>(layer));
    putBackEdits(region, held, row, col);
    return changed;
}

bool xqTableModel::restoredTexts(const xqCellRecord& record, size_t most, std::vector<uint32_t>& widths,
                                 std::vector<wxString>& texts)
{
    widths.clear();
    texts.clear();
    if (!record.held)
        return false;
    const xqRegion& region = record.region;
    size_t cells = 0;
    for (size_t r = 0; r < region.rows.size() && cells <= most; ++r)
        cells += region.width(r);
    if (cells > most)
        return false;
    const auto key = [](Id r, Id c) { return (static_cast<uint64_t>(r) << 32) | c; };
    std::unordered_map<uint64_t, const wxString*> saved;
    for (const xqCellRecord::Saved& cell : record.saved)
        saved[key(cell.row, cell.col)] = &cell.text;
    const size_t layer = layerIndex(record.layer);
    for (size_t r = 0; r < region.rows.size(); ++r)
        widths.push_back(static_cast<uint32_t>(region.width(r)));
    texts.reserve(cells);
    eachCell(region, [&](size_t, size_t, Id r, Id c) {
        const auto found = saved.find(key(r, c));
        texts.push_back(found != saved.end() ? *found->second : decoded(under(r, c, slotOf(r), layer)));
        return true;
    });
    return true;
}

void xqTableModel::recordOfTexts(int row, int col, const std::vector<uint32_t>& widths,
                                 const std::vector<wxString>& texts, xqCellRecord& record)
{
    record = xqCellRecord();
    if (widths.empty())
        return;
    const uint32_t widest = *std::max_element(widths.begin(), widths.end());
    record.held = true;
    record.region =
        regionOf(row, col, row + static_cast<int>(widths.size()) - 1, col + static_cast<int>(widest) - 1, nullptr);
    if (std::any_of(widths.begin(), widths.end(), [widest](uint32_t w) { return w != widest; }))
        record.region.widths = widths;
    size_t next = 0;
    eachCell(record.region, [&](size_t, size_t, Id r, Id c) {
        const wxString& text = texts[next++];
        if (decoded(look(r, c, slotOf(r))) != text)
            record.saved.push_back(xqCellRecord::Saved{r, c, text});
        return next < texts.size();
    });
}

bool xqTableModel::restoreChanges(const xqRegion& region, const std::vector<xqCellRecord::Saved>& held,
                                  const std::vector<xqCellRecord::Saved>& since, size_t layer)
{
    const auto key = [](Id r, Id c) { return (static_cast<uint64_t>(r) << 32) | c; };
    std::unordered_map<uint64_t, const wxString*> saved;
    for (const xqCellRecord::Saved& cell : held)
        saved[key(cell.row, cell.col)] = &cell.text;
    const auto wide = [](const wxString* text) {
        xqCellText cell;
        cell.wide = text;
        return cell;
    };
    // What a cell held before the command: its saved edit, else what lies
    // under the command's layer.
    const auto before = [&](Id r, Id c) {
        const auto found = saved.find(key(r, c));
        return found != saved.end() ? wide(found->second) : under(r, c, slotOf(r), layer);
    };

    // Some cell changes when one that is edited now, or was edited before,
    // differs from what it held; or when the layer shows another text than
    // what lies under it in a cell that neither touches.
    bool changed = false;
    std::unordered_map<uint64_t, bool> touched;
    for (const xqCellRecord::Saved& cell : since) {
        touched[key(cell.row, cell.col)] = true;
        changed = changed || !sameText(wide(&cell.text), before(cell.row, cell.col));
    }
    for (const auto& was : saved) {
        if (changed)
            break;
        const Id r = static_cast<Id>(was.first >> 32);
        const Id c = static_cast<Id>(was.first);
        if (!touched.count(was.first))
            changed = !sameText(wide(was.second), under(r, c, slotOf(r)));
    }
    if (!changed && layer < layers.size()) {
        eachCell(region, [&](size_t, size_t, Id r, Id c) {
            const uint64_t k = key(r, c);
            if (!touched.count(k) && !saved.count(k))
                changed = !sameText(under(r, c, slotOf(r)), under(r, c, slotOf(r), layer));
            return !changed;
        });
    }
    return changed;
}

void xqTableModel::putBackEdits(const xqRegion& region, const std::vector<xqCellRecord::Saved>& held, int row, int col)
{
    for (const xqCellRecord::Saved& cell : held) {
        // Only where the block's cells still stand: rows and columns that
        // went are gone with their cells.
        const int64_t at = row + region.rows.indexOf(cell.row);
        const int64_t atCol = col + region.cols.indexOf(cell.col);
        if (at < row || atCol < col || at >= rowCount || atCol >= cols() || rowId(static_cast<int>(at)) != cell.row ||
            colIds[static_cast<size_t>(atCol)] != cell.col)
            continue;
        edits[cell.row][cell.col] = cell.text;
    }
}
