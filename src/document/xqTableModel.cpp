// The document's table model.
#include "document/xqTableModel.h"

#include "document/xqTextCodec.h"

#include <algorithm>
#include <numeric>

// Row ids start implicit, since an empty rowIds makes id equal position, while column ids are
// always listed. With fieldIds at 0 no column counts as a field, so until a file is adopted every
// cell text comes from edits.
xqTableModel::xqTableModel(int rows, int cols)
    : rowCount(rows), nextRowId(static_cast<Id>(rows)), colIds(static_cast<size_t>(cols)),
      nextColId(static_cast<Id>(cols)), fieldIds(0)
{
    std::iota(colIds.begin(), colIds.end(), Id(0));
    columnsMoved();
}

// A 100 by 26 table that adopts 250 lines of at most 30 fields becomes 250 by 31; a smaller file
// leaves the size alone and its surplus cells read as empty.
void xqTableModel::adopt(xqLoadedText&& loaded, char separator)
{
    const int oldRows = rowCount;
    const int oldCols = GetNumberCols();
    text = std::move(loaded);
    sep = separator;
    // Edits are keyed by ids that are renumbered below, and the cut lines point into the bytes
    // just replaced, so both must go with the old text.
    edits.clear();
    for (CutLine& line : cut)
        line.line = none;

    rowCount = std::max(oldRows, static_cast<int>(text.lineCount()));
    rowIds = std::vector<Id>();
    nextRowId = static_cast<Id>(rowCount);
    // One spare column to the right of the widest line's last field.
    const int cols = std::max(oldCols, static_cast<int>(text.maxFields) + 1);
    colIds.resize(static_cast<size_t>(cols));
    std::iota(colIds.begin(), colIds.end(), Id(0));
    nextColId = static_cast<Id>(cols);
    // Freezes the border between file columns and later ones: a column inserted or appended from
    // now on gets an id at or above it and so can't pick up a field.
    fieldIds = nextColId;
    columnsMoved();

    // The grid is told last, because it may ask the table for sizes and cells while it handles the
    // message.
    if (rowCount > oldRows)
        notify(wxGRIDTABLE_NOTIFY_ROWS_APPENDED, 0, rowCount - oldRows);
    if (cols > oldCols)
        notify(wxGRIDTABLE_NOTIFY_COLS_APPENDED, 0, cols - oldCols);
}

void xqTableModel::notify(int message, int pos, int count)
{
    wxGrid* view = GetView();
    if (!view)
        return;
    // The grid's append messages carry the count as their first number; insert and delete messages
    // carry the position first and then the count.
    const bool appended = message == wxGRIDTABLE_NOTIFY_ROWS_APPENDED || message == wxGRIDTABLE_NOTIFY_COLS_APPENDED;
    wxGridTableMessage msg(this, message, appended ? count : pos, appended ? -1 : count);
    view->ProcessTableMessage(msg);
}

const std::vector<xqFieldCut>& xqTableModel::fieldsOf(Id line)
{
    CutLine& slot = cut[line % (sizeof cut / sizeof cut[0])];
    if (slot.line != line) {
        const char* start = nullptr;
        const char* end = nullptr;
        text.line(line, start, end);
        cutLine(start, end, sep, slot.fields);
        slot.line = line;
    }
    return slot.fields;
}

// A null result means no edit, which differs from an edit with empty text: that one hides the
// file's field.
const wxString* xqTableModel::editOf(Id row, Id col) const
{
    const auto found = edits.find(row);
    if (found == edits.end())
        return nullptr;
    const auto cell = found->second.find(col);
    return cell == found->second.end() ? nullptr : &cell->second;
}

// Fails for inserted rows, later columns and lines too short to reach the column, and then leaves
// start and end untouched. An empty field succeeds with start equal to end.
bool xqTableModel::fieldOf(Id row, Id col, const char*& start, const char*& end)
{
    if (!isLine(row) || col >= fieldIds)
        return false;
    const std::vector<xqFieldCut>& fields = fieldsOf(row);
    if (col >= fields.size())
        return false;
    start = fields[col].textBegin;
    end = fields[col].textEnd;
    return true;
}

wxString xqTableModel::decoded(const char* start, const char* end) const
{
    const size_t size = static_cast<size_t>(end - start);
    if (size == 0)
        return wxString();
    // The unchecked conversion is right only for valid UTF-8, so text flagged as mixed takes the
    // lenient path.
    if (text.mixed)
        return lenientText(start, end);
    return wxString::FromUTF8Unchecked(start, size);
}

bool xqTableModel::IsEmptyCell(int row, int col)
{
    const Id r = rowId(row);
    const Id c = colIds[static_cast<size_t>(col)];
    if (const wxString* edit = editOf(r, c))
        return edit->empty();
    const char* start = nullptr;
    const char* end = nullptr;
    return !fieldOf(r, c, start, end) || start == end;
}

wxString xqTableModel::GetValue(int row, int col)
{
    const Id r = rowId(row);
    const Id c = colIds[static_cast<size_t>(col)];
    if (const wxString* edit = editOf(r, c))
        return *edit;
    const char* start = nullptr;
    const char* end = nullptr;
    if (!fieldOf(r, c, start, end))
        return wxString();
    return decoded(start, end);
}

wxString xqTableModel::GetValuePrefix(int row, int col, size_t count)
{
    const Id r = rowId(row);
    const Id c = colIds[static_cast<size_t>(col)];
    if (const wxString* edit = editOf(r, c))
        return edit->length() > count ? edit->Left(count) : *edit;
    const char* start = nullptr;
    const char* end = nullptr;
    if (!fieldOf(r, c, start, end))
        return wxString();
    // The field is cut before it is decoded, so a very long field costs only its prefix.
    if (text.mixed) {
        end = lenientPrefixEnd(start, end, count);
    } else {
        // Up to the first byte of character number `count`.
        const char* p = start;
        for (size_t chars = 0; p < end; ++p) {
            // Continuation bytes are skipped without counting. For the bytes 61 C3 A4 62 and a
            // count of 2, the loop stops at 62 and keeps both bytes of the second character; a
            // count of 0 stops at the first byte.
            if ((static_cast<unsigned char>(*p) & 0xC0) != 0x80 && chars++ == count)
                break;
        }
        end = p;
    }
    return decoded(start, end);
}

void xqTableModel::SetValue(int row, int col, const wxString& value)
{
    const Id r = rowId(row);
    const Id c = colIds[static_cast<size_t>(col)];
    const char* start = nullptr;
    const char* end = nullptr;
    // Emptying a cell that has no text of the file needs no record.
    if (value.empty() && (!fieldOf(r, c, start, end) || start == end)) {
        const auto found = edits.find(r);
        if (found != edits.end()) {
            found->second.erase(c);
            // A row without edits loses its map too, so that edits.empty() can still tell usedRows
            // and DeleteRows that there is nothing to look at.
            if (found->second.empty())
                edits.erase(found);
        }
        return;
    }
    // An empty value gets here only when the file has text in the cell; its record is what keeps
    // that text hidden.
    edits[r][c] = value;
}

// Drops all content but keeps the table's size, so the grid needs no message. Ids are numbered
// afresh, which is safe only because the edits and cut lines that used them go as well.
void xqTableModel::Clear()
{
    text = xqLoadedText();
    edits.clear();
    for (CutLine& line : cut)
        line.line = none;
    rowIds = std::vector<Id>();
    nextRowId = static_cast<Id>(rowCount);
    std::iota(colIds.begin(), colIds.end(), Id(0));
    nextColId = static_cast<Id>(colIds.size());
    fieldIds = 0;
    columnsMoved();
}

// Turns the implicit numbering into a real list, which must happen before a row goes in or out
// anywhere but at the end. Further calls change nothing.
void xqTableModel::ownRowIds()
{
    if (!rowIds.empty() || rowCount == 0)
        return;
    rowIds.resize(static_cast<size_t>(rowCount));
    std::iota(rowIds.begin(), rowIds.end(), Id(0));
    nextRowId = std::max(nextRowId, static_cast<Id>(rowCount));
}

// Two rows inserted at position 1 of three give the ids 0, 3, 4, 1, 2: the old rows keep their
// ids, and with them their lines and edits.
bool xqTableModel::InsertRows(size_t pos, size_t numRows)
{
    if (pos >= static_cast<size_t>(rowCount))
        return AppendRows(numRows);
    ownRowIds();
    std::vector<Id> added(numRows);
    std::iota(added.begin(), added.end(), nextRowId);
    nextRowId += static_cast<Id>(numRows);
    rowIds.insert(rowIds.begin() + static_cast<ptrdiff_t>(pos), added.begin(), added.end());
    rowCount += static_cast<int>(numRows);
    notify(wxGRIDTABLE_NOTIFY_ROWS_INSERTED, static_cast<int>(pos), static_cast<int>(numRows));
    return true;
}

bool xqTableModel::AppendRows(size_t numRows)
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
    notify(wxGRIDTABLE_NOTIFY_ROWS_APPENDED, 0, static_cast<int>(numRows));
    return true;
}

bool xqTableModel::DeleteRows(size_t pos, size_t numRows)
{
    if (pos >= static_cast<size_t>(rowCount))
        return false;
    // Ten rows, position 8 and a count of 5 delete two rows. The subtraction can't wrap because
    // pos was checked above.
    numRows = std::min(numRows, static_cast<size_t>(rowCount) - pos);
    ownRowIds();
    const auto first = rowIds.begin() + static_cast<ptrdiff_t>(pos);
    const auto last = first + static_cast<ptrdiff_t>(numRows);
    // Must come before the ids are erased, as they are the only way to find the edits of these
    // rows.
    if (!edits.empty())
        for (auto id = first; id != last; ++id)
            edits.erase(*id);
    rowIds.erase(first, last);
    rowCount -= static_cast<int>(numRows);
    notify(wxGRIDTABLE_NOTIFY_ROWS_DELETED, static_cast<int>(pos), static_cast<int>(numRows));
    return true;
}

// Rebuilds the way back from id to position and must follow every change to colIds or nextColId,
// since usedRows and writeRow index it by id. For colIds 0, 3, 1, 2 it gives 0, 2, 3, 1; a deleted
// id stays at -1.
void xqTableModel::columnsMoved()
{
    colOfId.assign(nextColId, -1);
    for (size_t c = 0; c < colIds.size(); ++c)
        colOfId[colIds[c]] = static_cast<int>(c);
}

bool xqTableModel::InsertCols(size_t pos, size_t numCols)
{
    if (pos >= colIds.size())
        return AppendCols(numCols);
    std::vector<Id> added(numCols);
    std::iota(added.begin(), added.end(), nextColId);
    nextColId += static_cast<Id>(numCols);
    colIds.insert(colIds.begin() + static_cast<ptrdiff_t>(pos), added.begin(), added.end());
    // Comes before the message, so that the grid never meets a stale index.
    columnsMoved();
    notify(wxGRIDTABLE_NOTIFY_COLS_INSERTED, static_cast<int>(pos), static_cast<int>(numCols));
    return true;
}

bool xqTableModel::AppendCols(size_t numCols)
{
    for (size_t i = 0; i < numCols; ++i)
        colIds.push_back(nextColId++);
    columnsMoved();
    notify(wxGRIDTABLE_NOTIFY_COLS_APPENDED, 0, static_cast<int>(numCols));
    return true;
}

bool xqTableModel::DeleteCols(size_t pos, size_t numCols)
{
    if (pos >= colIds.size())
        return false;
    numCols = std::min(numCols, colIds.size() - pos);
    const auto first = colIds.begin() + static_cast<ptrdiff_t>(pos);
    const auto last = first + static_cast<ptrdiff_t>(numCols);
    // This may leave a row with an empty map, which the lookups treat like a row without edits.
    for (auto& row : edits)
        for (auto id = first; id != last; ++id)
            row.second.erase(*id);
    colIds.erase(first, last);
    columnsMoved();
    notify(wxGRIDTABLE_NOTIFY_COLS_DELETED, static_cast<int>(pos), static_cast<int>(numCols));
    return true;
}

// Searches upwards from the bottom and stops at the first row with visible text, so trailing empty
// lines are each cut once on the way.
int xqTableModel::usedRows()
{
    int row = rowCount;
    // Rows past the file's lines hold nothing until something is set.
    if (rowIds.empty() && edits.empty())
        row = std::min(row, static_cast<int>(text.lineCount()));
    for (; row > 0; --row) {
        const Id r = rowId(row - 1);
        const auto found = edits.find(r);
        if (found != edits.end())
            for (const auto& cell : found->second)
                if (!cell.second.empty())
                    return row;
        if (!isLine(r))
            continue;
        const std::vector<xqFieldCut>& fields = fieldsOf(r);
        for (size_t k = 0; k < fields.size() && k < fieldIds; ++k) {
            if (fields[k].textBegin == fields[k].textEnd || colOfId[k] < 0)
                continue;
            // A non-empty edit would have returned above, so an edit found here is an empty one
            // that hides the field.
            if (found == edits.end() || found->second.count(static_cast<Id>(k)) == 0)
                return row;
        }
    }
    return 0;
}

// Merges the row's fields and edits by column position. Fields in columns 0, 2 and 3 with edits in
// 1 and 2 go out as field, edit, edit, field.
bool xqTableModel::writeRow(int row, xqLineWriter& writer)
{
    const Id r = rowId(row);
    // The row's edits in column order.
    std::vector<std::pair<int, const wxString*>> set;
    const auto found = edits.find(r);
    if (found != edits.end()) {
        for (const auto& cell : found->second)
            if (colOfId[cell.first] >= 0)
                set.emplace_back(colOfId[cell.first], &cell.second);
        // Edits are stored by id, which is not column order once a column was inserted. Positions
        // are unique, so the pointers never decide the order.
        std::sort(set.begin(), set.end());
    }
    static const std::vector<xqFieldCut> noFields;
    const std::vector<xqFieldCut>& fields = isLine(r) ? fieldsOf(r) : noFields;
    const size_t fieldCount = std::min<size_t>(fields.size(), fieldIds);

    // Fields keep their order among the columns, so the two lists merge.
    size_t k = 0;
    size_t e = 0;
    for (;;) {
        while (k < fieldCount && colOfId[k] < 0)
            ++k;
        // INT32_MAX marks a list that has run out, so the other one wins each comparison until
        // both are done.
        const int fieldCol = k < fieldCount ? colOfId[k] : INT32_MAX;
        const int editCol = e < set.size() ? set[e].first : INT32_MAX;
        if (fieldCol == INT32_MAX && editCol == INT32_MAX)
            break;
        if (editCol <= fieldCol) {
            if (editCol == fieldCol)
                ++k;  // the edit stands in for the field
            const wxString& value = *set[e++].second;
            // An empty edit writes nothing, but its field was already passed over above, so the
            // file's text does not come back.
            if (value.empty())
                continue;
            // Leaves before endLine, with earlier cells perhaps already given to the writer, so
            // the caller must not keep the output.
            if (!utf8Of(value, scratch))
                return false;  // no UTF-8 for it: better no file than a wrong one
            writer.cell(static_cast<size_t>(editCol), scratch.data(), scratch.size());
            continue;
        }
        const xqFieldCut& field = fields[k++];
        // A field of valid UTF-8 goes out as it is; one that holds bytes of
        // the fallback goes out as the UTF-8 of the text it shows.
        if (!text.mixed || validUtf8(field.textBegin, field.textEnd)) {
            writer.cell(static_cast<size_t>(fieldCol), field.textBegin, static_cast<size_t>(field.textEnd - field.textBegin));
            continue;
        }
        scratch.clear();
        appendLenientUtf8(scratch, field.textBegin, field.textEnd);
        writer.cell(static_cast<size_t>(fieldCol), scratch.data(), scratch.size());
    }
    // Also runs for a row without any cell, so empty rows keep their place among the lines.
    writer.endLine();
    return true;
}
