// The sum's kernel (xqSumKernel.cpp), for the sum's threads (xqSums.cpp).
#pragma once

#include "document/sums/xqSumNumber.h"
#include "document/table/xqBlock.h"

class xqTableModel;

// Adds the numbers of the block's rows [top, bottom] as the table shows
// them to `sum`; every other cell is left out.
void xqAddBlockNumbers(const xqTableModel& table, const xqBlock& block, int top, int bottom, xqExactSum& sum);
