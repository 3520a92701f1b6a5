// The adapter between the document's table and wxGrid.
#include "grid/xqGridTable.h"

#include "grid/xqGrid.h"

xqGridTable::xqGridTable(xqTableModel& table) : store(table)
{
    store.setListener(this);
}

xqGridTable::~xqGridTable()
{
    if (store.listener() == this)
        store.setListener(nullptr);
}

void xqGridTable::send(int message, int first, int second)
{
    wxGrid* view = GetView();
    if (!view)
        return;
    wxGridTableMessage msg(this, message, first, second);
    view->ProcessTableMessage(msg);
    if (xqGrid* grid = dynamic_cast<xqGrid*>(view))
        grid->linesChanged();
}

// wxGrid reads an insertion or deletion as (position, count) and an append
// as (count, unused).
void xqGridTable::linesInserted(xqAxis axis, int pos, int count)
{
    send(axis == xqAxis::rows ? wxGRIDTABLE_NOTIFY_ROWS_INSERTED : wxGRIDTABLE_NOTIFY_COLS_INSERTED, pos, count);
}

void xqGridTable::linesAppended(xqAxis axis, int count)
{
    send(axis == xqAxis::rows ? wxGRIDTABLE_NOTIFY_ROWS_APPENDED : wxGRIDTABLE_NOTIFY_COLS_APPENDED, count, -1);
}

void xqGridTable::linesDeleted(xqAxis axis, int pos, int count)
{
    send(axis == xqAxis::rows ? wxGRIDTABLE_NOTIFY_ROWS_DELETED : wxGRIDTABLE_NOTIFY_COLS_DELETED, pos, count);
}
