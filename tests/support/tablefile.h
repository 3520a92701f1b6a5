// What the unit tests of the reader and writer share: a document record of
// their own with the table a new window makes, no window; files loaded and
// saved through the record as the window's commands do, the cells read
// from its table. The working folder, which a load moves, is put back
// afterwards.
#pragma once

#include "files.h"

#include "document/xqFileDB.h"
#include "document/table/xqTableModel.h"

#include <gtest/gtest.h>
#include <wx/filefn.h>
#include <wx/filename.h>

#include <memory>
#include <string>
#include <vector>

class TableFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        cwd = wxGetCwd();
        previous = xqCoFi;
        fresh();
    }

    void TearDown() override
    {
        xqCoFi = previous;
        wxSetWorkingDirectory(cwd);
    }

    // A new record with a new window's table of 100 rows and 26 columns
    // (grid/xqPanel.cpp) and the German separator, as a window started
    // anew has.
    void fresh()
    {
        record = std::make_unique<xqFile>();
        record->makeTable(100, 26);
        record->separator = ';';
        xqCoFi = record.get();
    }

    // Writes the bytes to a file of the test's folder and loads it as Open
    // does; returns the name the reader returned, empty when the load did
    // not happen.
    wxString load(const std::string& bytes, const wxString& name = "t.csv")
    {
        wxFileName file(writeFile(tmp.path(name), bytes));
        return record->readGrFile(file);
    }

    // Saves over the file loaded last, as Speichern does; returns the name
    // the writer returned, empty when the save did not happen.
    wxString save()
    {
        wxFileName file(record->fullPath);
        return record->saveGrFile(file, true);
    }

    xqTableModel* table() const { return record->table(); }

    // The texts (UTF-8) of a row's first `count` cells.
    std::vector<std::string> rowTexts(int row, int count) const
    {
        std::vector<std::string> texts;
        for (int c = 0; c < count; ++c)
            texts.push_back(table()->value(row, c).utf8_string());
        return texts;
    }

    TempDir tmp;
    wxString cwd;

private:
    std::unique_ptr<xqFile> record;
    xqFile* previous = nullptr;
};
