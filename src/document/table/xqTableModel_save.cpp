// The table, second part: what a save writes of each row. Records nobody
// changed go out as the file's own bytes, in runs; every other row field by
// field, each field as it stood where it can.
#include "document/table/xqTableModel.h"

#include "document/format/xqTextCodec.h"

#include <algorithm>

namespace
{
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
    if (bytesAsRead() || bytesGoAsTheyAre(text.mixed, field.begin, field.end)) {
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
        if (!bytesAsRead() && !bytesGoAsTheyAre(text.mixed, start, next))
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
