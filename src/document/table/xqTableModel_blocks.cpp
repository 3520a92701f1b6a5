// The table, third part: the block commands (clear, paste, restore) with
// the record that takes each back, and a block's rows as the clipboard's
// text.
#include "document/table/xqTableModel.h"

#include "document/format/xqCsvFormat.h"

#include <algorithm>
#include <numeric>

namespace
{
// Quotes the cell text that was just appended to `out` from `from` on, if
// the clipboard's form wants it quoted.
void quoteForClip(std::string& out, size_t from)
{
    if (!clipNeedsQuotes(out.data() + from, out.size() - from))
        return;
    // The cell is copied out first because appendQuoted writes into the same string: a pointer
    // into it would dangle once the string is cut back or grows.
    const std::string cell = out.substr(from);
    out.resize(from);
    appendQuoted(out, cell.data(), cell.size());
}
}  // namespace

// Appends columns left to right, both included, of one row with a TAB between them and no line
// end. An unedited record that no layer covers is copied from the file's cut fields; any other row
// goes cell by cell through look(). On false, out still holds the part of the row written so far.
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
            // A short record or a column that is no field of the file gives an empty cell. Its TAB
            // is already out, so the later cells keep their columns.
            if (id >= fieldIds || id >= fields.size())
                continue;
            const xqFieldCut& f = fields[id];
            if (f.textBegin == f.textEnd)
                continue;
            const bool quotedInFile = f.textBegin != f.begin;
            // The condition groups as (quotedInFile or tabs). A bare field that can hold no TAB
            // needs quotes just when it starts with one, so a look at its first byte replaces the
            // scan; the empty field was skipped above, so that byte exists.
            const bool quote = quotedInFile || tabs
                                   ? clipNeedsQuotes(f.textBegin, static_cast<size_t>(f.textEnd - f.textBegin))
                                   : *f.textBegin == '"';
            // The file's bytes from begin to end already carry the outer quotes and the doubled
            // inner ones, so they are copied whole.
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

size_t xqPasteBlock::widest() const
{
    size_t most = 0;
    for (size_t line = 0; line < lines(); ++line)
        most = std::max(most, fields(line));
    return most;
}

// Adds count ids in the order of their positions. Ids that go on where the last span ends join it:
// adding 5, 6 and 9 gives the spans 5-6 at index 0 and 9 at index 2, with a total of 3. Adding 7,
// then 6 makes two spans.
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

// Sorts an index of the spans by first id and leaves the spans themselves in position order, which
// at() searches. It has to run after the last add() and before indexOf(), which sees no span that
// byId lacks.
void xqIdRuns::seal()
{
    byId.resize(spans.size());
    std::iota(byId.begin(), byId.end(), uint32_t(0));
    std::sort(byId.begin(), byId.end(), [this](uint32_t a, uint32_t b) { return spans[a].first < spans[b].first; });
}

// The position of an id, or -1 if no span holds it. With spans 8-9 at index 0 and 3 at index 2, id
// 9 gives 1, id 3 gives 2, and id 5 finds the span of 3 but lies past its end, so -1.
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
    // Spans are stored with rising index, so the last one starting at or before the position holds
    // it. The position must be below the total; with no spans there is nothing to step back to.
    const auto after = std::upper_bound(spans.begin(), spans.end(), index,
                                        [](size_t value, const Span& span) { return value < span.index; });
    const Span& span = *(after - 1);
    return span.first + static_cast<Id>(index - span.index);
}

// Turns positions, both ends included, into ids, so that the region still names the same cells
// after rows or columns move. While rowIds is empty a row's id is its number, and all rows fit one
// span.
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

// Visits the cells row by row, each row up to its own width, passing positions in the region and
// then ids. When the callback returns false the whole walk ends, not just the row.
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

// Copies the edits inside the region to saved, and removes those for which take() returns true. It
// walks the edits rather than the region, so a huge block with few edits stays cheap; saved comes
// in the order of the edits, not of the cells.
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
        // A row left without edits must go: appendClipRow takes an entry in edits as a changed row
        // and would leave its fast path.
        if (row->second.empty())
            row = edits.erase(row);
        else
            ++row;
    }
}

// Records name a layer by serial because its index shifts when restore() erases an earlier one.
// The result layers.size() means no such layer.
size_t xqTableModel::layerIndex(uint64_t serial) const
{
    for (size_t i = 0; i < layers.size(); ++i)
        if (layers[i].serial == serial)
            return i;
    return layers.size();
}

// Returns whether some cell showed text; the record is filled either way. Below layerFrom cells
// each gets an empty edit, from there on one layer without paste data hides the whole block.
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
        // Must come before setEdit, which overwrites the texts to be saved. They can stay in place
        // here, since each cell gets a new edit anyway.
        saveEdits(record.region, record.saved, [](size_t, size_t) { return false; });
        eachCell(record.region, [&](size_t, size_t, Id r, Id c) {
            setEdit(r, c, wxString());
            return true;
        });
        return held;
    }
    // An edit is shown ahead of any layer, so one left inside the block would still be seen over
    // the clear.
    saveEdits(record.region, record.saved, [](size_t, size_t) { return true; });
    record.layer = nextSerial++;
    layers.push_back(Layer{record.layer, record.region, nullptr});
    return held;
}

// Pastes with the top left cell at row, col. An empty field leaves its cell as it was. Returns
// whether some shown text changes, which has to be worked out before any edit or layer is set.
bool xqTableModel::pasteBlock(int row, int col, std::shared_ptr<const xqPasteBlock> shared, xqCellRecord& record)
{
    const xqPasteBlock& block = *shared;
    record = xqCellRecord();
    record.held = true;
    const int bottom = row + static_cast<int>(block.lines()) - 1;
    // A block of only empty lines has a widest of 0; the max keeps the region one column wide. At
    // col 4, a widest of 3 gives right 6, and 0 gives right 4.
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
    // Counts the fields really there, not the rectangle: lines of 3, 1 and 2 fields make 6 cells,
    // not 9.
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
    // An edit under an empty field is saved but stays, because the paste shows nothing of its own
    // there.
    saveEdits(record.region, record.saved, [&](size_t r, size_t c) {
        xqCellText cell;
        return pasted(r, c, cell);
    });
    record.layer = nextSerial++;
    // The layer shares the paste's bytes instead of copying them. This is the last use of shared,
    // which block refers to.
    layers.push_back(Layer{record.layer, record.region, std::move(shared)});
    return changed;
}

// Takes a command back, with row, col as the place where the block's top left cell stands now. The
// record is used up: a second call finds it not held and returns false.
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
    // The order matters: the later edits leave the table first, then restoreChanges compares while
    // the layer is still there, and only then is the layer erased and the old edits put back.
    saveEdits(region, since, [](size_t, size_t) { return true; });
    const bool changed = restoreChanges(region, held, since, layer);

    // Put back: no layer, and inside the block no edits but those it held.
    if (layer < layers.size())
        layers.erase(layers.begin() + static_cast<ptrdiff_t>(layer));
    putBackEdits(region, held, row, col);
    return changed;
}

// Gives the texts restore() would bring back, row by row with each row's width, and changes
// neither record nor edits. Returns false with both lists empty if nothing is held or the block
// has more than most cells.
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
    // Row id in the high half, column id in the low one: row 2, column 5 gives 2 * 2^32 + 5 =
    // 8589934597.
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

// Builds a record from widths and texts laid out as restoredTexts gives them. Empty widths leave a
// record that holds nothing.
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
    // Widths are kept only for uneven rows: 3, 1, 2 are stored, 2, 2 are not. They must be set
    // before the walk below, which takes one text per cell in the same order.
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

// Expects the edits of since to be out of the table already and the command's layer still in it.
// Cheap checks over the edits come first, the walk over the whole region last.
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
        // The command took this edit out and nobody typed there since, so the cell now shows what
        // the layers and the file give.
        if (!touched.count(was.first))
            changed = !sameText(wide(was.second), under(r, c, slotOf(r)));
    }
    // Without a layer, a cell with no edit before or since cannot have changed, so the walk is
    // skipped.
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
        // An id not found gives -1, hence a place before row or col. The bounds are tested before
        // rowId and colIds are read. With the block at row 10, its second row must still be at 11,
        // or its edits are dropped.
        if (at < row || atCol < col || at >= rowCount || atCol >= cols() || rowId(static_cast<int>(at)) != cell.row ||
            colIds[static_cast<size_t>(atCol)] != cell.col)
            continue;
        edits[cell.row][cell.col] = cell.text;
    }
}
