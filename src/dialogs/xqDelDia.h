// Asks which rows or columns go: "von" and "bis", 1-based, both ends
// included.
#pragma once

#include "dialogs/xqLinesDia.h"

class xqDelDia : public xqLinesDia
{
public:
    // `first` and `last` are the proposed range. Any position up to
    // `mostLinePosition` is taken: a range past the end deletes what exists
    // of it, and nothing when it starts past the end.
    xqDelDia(wxWindow* parent, int first, int last, bool rows);
    ~xqDelDia() override;
};
