// The document's table, first part: the store. The file's bytes, the edits
// and layers over them, and the row and column ids that let lines come and
// go without moving a cell; a view follows the size through
// xqTableListener. What a save writes of a row is xqTableModel_save.cpp, the
// block commands xqTableModel_blocks.cpp.
#include "document/table/xqTableModel.h"

#include "document/format/xqTextCodec.h"

#include <algorithm>
#include <cstring>
#include <numeric>

// Callers name cells by position, while the store works by row and column ids, which `rowId` and
// `colIds` look up. A read goes through `look`: an edit wins, then the newest layer that shows
// something, then the field cut from the file's line. The resulting `xqCellText` only points at
// the text, and `decoded` or `appendText` turns it into a string or UTF-8. Commands that change
// the size update the ids first, call `columnsMoved` when columns are concerned, and tell the view
// last, so it finds the table at its new size.
xqTableModel::xqTableModel(int rows, int cols)
    : rowCount(rows), nextRowId(static_cast<Id>(rows)), colIds(static_cast<size_t>(cols)),
      nextColId(static_cast<Id>(cols)), fieldIds(0)
{
    std::iota(colIds.begin(), colIds.end(), Id(0));
    columnsMoved();
}

// A table of 100 rows and 26 columns that takes a file of 250 lines, the widest with 30 fields,
// becomes 250 by 31; the view hears of 150 rows and 5 columns appended.
void xqTableModel::adopt(xqLoadedText&& loaded, char separator)
{
    const int oldRows = rowCount;
    const int oldCols = cols();
    text = std::move(loaded);
    sep = separator;
    // One spare column to the right of the widest line's last field.
    const int newCols = std::max(oldCols, static_cast<int>(text.maxFields) + 1);
    // The text must already be in place, because `reset` ends in `columnsMoved`, which reads its
    // `maxFields`. Every column id of this moment counts as a field id, so columns added later,
    // numbered from `newCols` on, show nothing of the file.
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

// Cuts the line only if the slot holds another one. The reference points into the slot, so readers
// on several threads each need a slot of their own.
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

// Null means no edit; a pointer to an empty text is an edit that hides what lies below.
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

// Gives an empty cell for an inserted row or column, and for a line with fewer fields than the
// table has columns.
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

// Goes from the newest layer to the oldest. A cleared layer ends the search with an empty text,
// while an empty pasted field lets it go on: over a paste of "x", a clear shows nothing, but a
// paste with an empty field there still shows "x".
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
        // Also false when `c` is -1 or past the row's own width. With widths 3 and 1, column index
        // 2 is covered in the first row but not in the second, so the paste is not asked for a
        // field outside the region.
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
    // `cell` may still hold the pointers of an empty pasted field, so it is dropped here and the
    // file's field returned instead.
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
    // The result points into `plain`, which the caller must keep alive and unchanged for as long
    // as it reads the cell.
    plain.clear();
    appendUnescaped(plain, cell.begin, cell.end);
    xqCellText result = cell;
    result.begin = plain.data();
    result.end = plain.data() + plain.size();
    result.escaped = false;
    return result;
}
}  // namespace

// An escaped cell comes back here once with `escaped` off, so the recursion is one step deep, and
// the text is copied before `plain` goes.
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
    // This conversion does not check its input; bytes that may not be valid UTF-8 must be marked
    // `mixed` and take the branch above.
    return wxString::FromUTF8Unchecked(cell.begin, size);
}

// Only a wide text can fail, and it is converted aside first, so `out` is unchanged when this
// returns false.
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
    if (bytesGoAsTheyAre(cell.mixed, cell.begin, cell.end)) {
        out.append(cell.begin, cell.end);
        return true;
    }
    appendLenientUtf8(out, cell.begin, cell.end);
    return true;
}

bool xqTableModel::lineAsLoaded(int row, const char*& start, const char*& end) const
{
    // `asLoaded` has to come before `nextMultiLine`, since it makes sure that the id is a line of
    // the file. On false, `start` and `end` are left as they were.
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
    // `lines` stands for "nothing lost": a null `from`, or one at or past the end of the bytes,
    // leaves it so, and one before the start counts as the start.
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
    // The rows keep their ids, but ids from `first` on are no longer lines and so read as empty.
    // The loop needs the old count in `lines` to tell them from inserted rows.
    text.keepLines(first);
    for (int r = 0; r < rowCount; ++r) {
        const Id id = rowId(r);
        if (id >= first && id < lines)
            return r;
    }
    return -1;
}

// Searches the whole file once and keeps the answer until `reset`. With TAB as the separator the
// answer is no without a search.
bool xqTableModel::tabsInFields()
{
    if (tabsInFile < 0)
        tabsInFile =
            sep != '\t' && text.bytes.size > 0 && std::memchr(text.bytes.data, '\t', text.bytes.size) != nullptr;
    return tabsInFile;
}

// Compares as UTF-8, so an edit and a field of the file with the same characters are equal. It
// writes to the shared scratch strings, so two threads must not call it at once.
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
    // Declared out here because `cell` may point into it up to the last line.
    std::string plain;
    if (cell.escaped) {
        // A character takes at most four bytes, a doubled quote two: the
        // first `count` characters lie in the first 4 * count bytes. Cut
        // between a doubled quote's two, the first still reads as one.
        if (static_cast<size_t>(cell.end - cell.begin) / 4 > count)
            cell.end = cell.begin + 4 * count;
        // The cut may also have split a character of several bytes. That one lies beyond the first
        // `count`, so the steps below drop it.
        cell = unescaped(cell, plain);
    }
    if (cell.mixed) {
        cell.end = lenientPrefixEnd(cell.begin, cell.end, count);
    } else {
        // Up to the first byte of character number `count`.
        const char* p = cell.begin;
        // Bytes of the form 10xxxxxx continue a character and are not counted. For `count` 2 and
        // the bytes 61 C3 A4 62, "aäb", the loop stops at 62 and keeps "aä".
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

// Emptying a cell whose field or layer still shows text stores an empty edit, which hides that
// text; merely dropping the record would bring it back.
void xqTableModel::setEdit(Id r, Id c, const wxString& value)
{
    // Emptying a cell that shows nothing without its edit needs no record.
    if (value.empty() && under(r, c, slotOf(r)).empty()) {
        const auto found = edits.find(r);
        if (found != edits.end()) {
            found->second.erase(c);
            // `asLoaded` takes any row with an entry here for a changed one, so an empty entry
            // must not stay behind.
            if (found->second.empty())
                edits.erase(found);
        }
        return;
    }
    edits[r][c] = value;
}

// The text goes first, so that `columnsMoved` inside `reset` finds no fields. The view is not
// told, as the size stays.
void xqTableModel::clear()
{
    text = xqLoadedText();
    reset(rowCount, cols(), 0);
}

// Writes out the ids that positions stood for so far; needed before the first change that parts
// the two.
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
    // Subtracting from the row count, rather than adding to `pos`, keeps a huge count from
    // overflowing.
    numRows = std::min(numRows, static_cast<size_t>(rowCount) - pos);
    ownRowIds();
    const auto first = rowIds.begin() + static_cast<ptrdiff_t>(pos);
    const auto last = first + static_cast<ptrdiff_t>(numRows);
    // The ids are read from the range that is erased next, so the edits have to go first.
    if (!edits.empty())
        for (auto id = first; id != last; ++id)
            edits.erase(*id);
    rowIds.erase(first, last);
    rowCount -= static_cast<int>(numRows);
    if (view)
        view->linesDeleted(xqAxis::rows, static_cast<int>(pos), static_cast<int>(numRows));
    return true;
}

// Must run after every change to `colIds`, with `nextColId` already raised, as that sizes the
// lookup. Inserting a column at 1 among three gives `colIds` 0, 3, 1, 2 and `colOfId` 0, 2, 3, 1.
void xqTableModel::columnsMoved()
{
    colOfId.assign(nextColId, -1);
    for (size_t c = 0; c < colIds.size(); ++c)
        colOfId[colIds[c]] = static_cast<int>(c);
    const size_t fields = text.maxFields;
    // The size test comes first so that the loop stays inside `colIds`. Columns inserted behind
    // the last field leave this true; one inserted before it makes it false.
    fieldsInPlace = colIds.size() >= fields;
    for (size_t c = 0; fieldsInPlace && c < fields; ++c)
        fieldsInPlace = colIds[c] == c;
}

// New ids start at `nextColId`, which is never below `fieldIds`, so the new columns are empty even
// on lines of the file.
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
    // Edits are grouped by row, so each edited row has to be gone through. The file's fields stay
    // in its bytes; `columnsMoved` marks their columns as gone with -1.
    for (auto& row : edits)
        for (auto id = first; id != last; ++id)
            row.second.erase(*id);
    colIds.erase(first, last);
    columnsMoved();
    if (view)
        view->linesDeleted(xqAxis::cols, static_cast<int>(pos), static_cast<int>(numCols));
    return true;
}

// Looks at rows only: a layer over a single column makes the whole row count as covered, and
// readers then go through it cell by cell.
bool xqTableModel::coveredRow(Id row) const
{
    for (const Layer& layer : layers)
        if (layer.region.rows.indexOf(row) >= 0)
            return true;
    return false;
}

// Searches from the bottom up and stops at the first row that shows text, so a long run of empty
// rows at the end is what costs time.
int xqTableModel::usedRows()
{
    int row = rowCount;
    // Rows past the file's lines hold nothing until something is set.
    const bool pasted = std::any_of(layers.begin(), layers.end(), [](const Layer& layer) { return layer.paste != nullptr; });
    // A table of 1000 rows over a file of 40 lines starts at 40. Cleared layers do not matter
    // here, since they only take text away.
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
            // The fields must not be judged on their own below, since a layer may hide them.
            continue;
        }
        if (!isLine(r))
            continue;
        const std::vector<xqFieldCut>& fields = fieldsUntilNextCut(r);
        for (size_t k = 0; k < fields.size() && k < fieldIds; ++k) {
            if (fields[k].textBegin == fields[k].textEnd || colOfId[k] < 0)
                continue;
            // An edit found here is an empty one, as the loop above returned for any with text in
            // a standing column. It hides the field, which therefore does not count.
            if (found == edits.end() || found->second.count(static_cast<Id>(k)) == 0)
                return row;
        }
    }
    return 0;
}
