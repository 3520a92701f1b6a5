// The forms of the byte classification that this processor runs, for the
// tests and fuzzers that read the same bytes with each: plain always, wide
// where the processor has what it needs.
#pragma once

#include "document/format/xqByteClass.h"

#include <vector>

inline std::vector<xqByteForm> byteFormsHere()
{
    std::vector<xqByteForm> forms{xqByteForm::plain};
    if (xqWideFormRuns())
        forms.push_back(xqByteForm::wide);
    return forms;
}
