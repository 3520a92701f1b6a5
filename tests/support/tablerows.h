// Tables written and read as rows of cell texts (UTF-8) joined by "|", for
// tests of what the table holds.
#pragma once

#include "document/table/xqTableModel.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

// A table as the document keeps it, given and compared as rows of cells
// joined by "|". Blocks of at least `layerFrom` cells are laid over the
// table as one layer, smaller ones written cell by cell: each case runs both
// ways.
inline std::unique_ptr<xqTableModel> tableOf(const std::vector<std::string>& rows, size_t layerFrom)
{
    const size_t cols = rows.empty() ? 0 : std::count(rows[0].begin(), rows[0].end(), '|') + 1;
    auto table = std::make_unique<xqTableModel>(static_cast<int>(rows.size()), static_cast<int>(cols));
    table->layerFrom = layerFrom;
    for (size_t r = 0; r < rows.size(); ++r) {
        size_t p = 0;
        for (int c = 0;; ++c) {
            const size_t bar = rows[r].find('|', p);
            const std::string cell = rows[r].substr(p, bar - p);
            if (!cell.empty())
                table->setValue(static_cast<int>(r), c, wxString::FromUTF8(cell));
            if (bar == std::string::npos)
                break;
            p = bar + 1;
        }
    }
    return table;
}

inline std::vector<std::string> rowsOf(xqTableModel& table)
{
    std::vector<std::string> rows;
    for (int r = 0; r < table.rows(); ++r) {
        std::string row;
        for (int c = 0; c < table.cols(); ++c)
            row += (c ? "|" : "") + table.value(r, c).utf8_string();
        rows.push_back(row);
    }
    return rows;
}
