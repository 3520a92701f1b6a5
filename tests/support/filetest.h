// What the reader, writer and file command tests share: a main window whose
// working folder is put back afterwards (loading a file moves the process
// into the file's folder), and short ways to load bytes and look at rows.
#pragma once

#include "gui.h"

#include <wx/filefn.h>

#include <string>
#include <vector>

class DocumentTest : public FrameTest
{
protected:
    void SetUp() override
    {
        cwd = wxGetCwd();
        FrameTest::SetUp();
    }

    void TearDown() override
    {
        FrameTest::TearDown();
        wxSetWorkingDirectory(cwd);
    }

    // Writes the bytes to a file of the test's folder and loads it as the
    // program does; returns the name the reader returned, empty when the
    // load did not happen.
    wxString load(const std::string& bytes, const wxString& name = "t.csv")
    {
        return frame->setFile(writeFile(tmp.path(name), bytes)) ? xqCoFi->fileName : wxString();
    }

    // The texts (UTF-8) of a row's first `count` cells.
    std::vector<std::string> rowTexts(int row, int count) const
    {
        std::vector<std::string> texts;
        for (int c = 0; c < count; ++c)
            texts.push_back(grid()->GetCellValue(row, c).utf8_string());
        return texts;
    }

    wxString cwd;
};
