// Asks where rows or columns go in and how many: "ab" and "Anzahl", both
// 1-based.
#pragma once

#include "dialogs/xqLinesDia.h"

class xqInsDia : public xqLinesDia
{
public:
    // `start` is the proposed position; any up to `mostLinePosition` is
    // taken, and one past the end appends. The count runs from 1 to `most`,
    // what the grid can still take.
    xqInsDia(wxWindow* parent, int start, bool rows, int most);
    ~xqInsDia() override;
};
