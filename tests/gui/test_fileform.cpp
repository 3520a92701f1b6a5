// A save keeps the file's form: each file, written here as the bytes other
// programs write, is opened, one cell edited, and saved; the records nobody
// touched come back byte for byte, and the edited one in the file's
// encoding, line end and quoting. A character the file's encoding cannot
// hold is asked about before anything is written.
#include "filetest.h"
#include "message.h"
#include "setting.h"

#include "document/table/xqTableModel.h"
#include "frame/xqMenuBar.h"
#include "grid/xqClipboard.h"

#include <wx/strconv.h>

#include <string>

namespace
{
// UTF-8 text in another Unicode encoding, with its byte-order mark, as the
// toolkit's converters write it.
std::string encoded(const std::string& utf8, wxMBConv&& conv, const std::string& mark)
{
    const wxString text = wxString::FromUTF8(utf8);
    const wxCharBuffer bytes = text.mb_str(conv);
    size_t unit = 2;
    if (dynamic_cast<wxMBConvUTF32LE*>(&conv) || dynamic_cast<wxMBConvUTF32BE*>(&conv))
        unit = 4;
    return mark + std::string(bytes.data(), text.length() * unit);
}

std::string utf16le(const std::string& utf8)
{
    return encoded(utf8, wxMBConvUTF16LE(), std::string("\xFF\xFE", 2));
}

std::string utf16be(const std::string& utf8)
{
    return encoded(utf8, wxMBConvUTF16BE(), std::string("\xFE\xFF", 2));
}

std::string utf32le(const std::string& utf8)
{
    return encoded(utf8, wxMBConvUTF32LE(), std::string("\xFF\xFE\0\0", 4));
}

struct FormCase
{
    const char* what;
    const char* name;
    int setting;  // the separator chosen before the open
    std::string bytes;
    int row;
    int col;
    const char* edit;  // UTF-8
    std::string saved;
    int separator;  // the one the file is read and written with, and the menu shows
};

class FileFormTest : public DocumentTest
{
protected:
    // The separator whose item "CSV Typ" shows checked.
    int checkedSeparator() const
    {
        for (int id : {ID_SEP_SEMICOLON, ID_SEP_COMMA, ID_SEP_TAB, ID_SEP_COLON, ID_SEP_BAR, ID_SEP_BLANK, ID_SEP_EQUALS})
            if (frame->GetMenuBar()->IsChecked(id))
                return xqMenuBar::separatorOf(id);
        return 0;
    }
};
}  // namespace

TEST_F(FileFormTest, ASaveKeepsTheFilesForm)
{
    const std::string plain = "Name;Ort\r\nM\xC3\xBC" "ller;K\xC3\xB6ln\r\nx;y\r\n";
    const std::string edited = "Name;Ort\r\nM\xC3\xBC" "ller;K\xC3\xB6ln\r\nx;Z\xC3\xBCrich\r\n";
    const FormCase cases[] = {
        {"UTF-8", "t.csv", ';', plain, 2, 1, "Z\xC3\xBCrich", edited, ';'},
        {"UTF-8 with its mark", "t.csv", ';', "\xEF\xBB\xBF" + plain, 2, 1, "Z\xC3\xBCrich", "\xEF\xBB\xBF" + edited,
         ';'},
        {"UTF-16 LE", "t.csv", ';', utf16le(plain), 2, 1, "Z\xC3\xBCrich", utf16le(edited), ';'},
        {"UTF-16 BE", "t.csv", ';', utf16be(plain), 2, 1, "Z\xC3\xBCrich", utf16be(edited), ';'},
        {"UTF-32 LE", "t.csv", ';', utf32le(plain), 2, 1, "Z\xC3\xBCrich", utf32le(edited), ';'},
        {"Windows-1252", "t.csv", ';', "Name;Ort\r\nM\xFCller;K\xF6ln\r\n\x80;y\r\n", 2, 1, "Z\xC3\xBCrich \xE2\x80\x9E",
         "Name;Ort\r\nM\xFCller;K\xF6ln\r\n\x80;Z\xFCrich \x84\r\n", ';'},
        {"UTF-8 with a stray byte", "t.csv", ';', "Name;Ort\r\nM\xC3\xBCller;Caf\xE9\r\nx;y\r\n", 2, 1,
         "Z\xC3\xBCrich", "Name;Ort\r\nM\xC3\xBCller;Caf\xE9\r\nx;Z\xC3\xBCrich\r\n", ';'},
        {"LF", "t.csv", ';', "a;b\nc;d\n", 1, 1, "neu", "a;b\nc;neu\n", ';'},
        {"LF, a new record", "t.csv", ';', "a;b\nc;d", 3, 0, "neu", "a;b\nc;d\n\nneu\n", ';'},
        {"CR", "t.csv", ';', "a;b\rc;d\r", 1, 1, "neu", "a;b\rc;neu\r", ';'},
        {"quote-all", "t.csv", ',', "\"a\",\"b\"\r\n\"c\",\"d\"\r\n", 1, 1, "neu", "\"a\",\"b\"\r\n\"c\",\"neu\"\r\n", ','},
        {"quote-all, a new record", "t.csv", ',', "\"a\",\"b\"\r\n\"c\",\"d\"\r\n", 2, 1, "neu",
         "\"a\",\"b\"\r\n\"c\",\"d\"\r\n,\"neu\"\r\n", ','},
        {"quote-nonnumeric, a text", "t.csv", ',', "\"name\",\"wert\"\r\n\"a\",1\r\n", 1, 0, "b",
         "\"name\",\"wert\"\r\n\"b\",1\r\n", ','},
        {"quote-nonnumeric, a number", "t.csv", ',', "\"name\",\"wert\"\r\n\"a\",1\r\n", 1, 1, "2",
         "\"name\",\"wert\"\r\n\"a\",2\r\n", ','},
        {"minimal", "t.csv", ';', "a;\"b;c\"\r\n", 0, 0, "x", "x;\"b;c\"\r\n", ';'},
        {"sep=;", "t.csv", ',', "sep=;\r\na;b\r\nc;d\r\n", 1, 1, "neu", "sep=;\r\na;b\r\nc;neu\r\n", ';'},
        {"sep=,", "t.csv", ';', "sep=,\na,b\n", 0, 1, "x;y", "sep=,\na,x;y\n", ','},
        {"sep=|", "t.csv", ';', "sep=|\r\na|b\r\n", 0, 0, "x", "sep=|\r\nx|b\r\n", '|'},
        {"a .tsv", "t.tsv", ';', "a\tb\r\nc\t\"d\ne\"\r\n", 0, 0, "x", "x\tb\r\nc\t\"d\ne\"\r\n", '\t'},
    };
    for (const FormCase& c : cases) {
        SCOPED_TRACE(c.what);
        restart(args({"tarnel"}), c.setting == ',');
        ASSERT_EQ(load(c.bytes, c.name), c.name);
        EXPECT_EQ(xqCoFi->separator, c.separator);
        EXPECT_EQ(checkedSeparator(), c.separator);
        editCell(c.row, c.col, wxString::FromUTF8(c.edit));
        command(ID_SAVE);
        expectSameBytes(readFile(tmp.path(c.name)), c.saved);
        EXPECT_EQ(xqCoFi->choiceOfSeparator(), c.setting);
    }
}

// A character that Windows-1252 cannot hold: the save asks first; cancelled,
// nothing is written and the change stays; as UTF-8, every line of the file
// becomes UTF-8, with the mark that tells other programs so.
TEST_F(FileFormTest, ACharacterWindows1252CannotHoldIsAskedAbout)
{
    const std::string bytes = "Name;Ort\r\nM\xFCller;K\xF6ln\r\n";
    ASSERT_EQ(load(bytes), "t.csv");
    editCell(1, 1, wxString::FromUTF8("\xC5\x81\xC3\xB3" "d\xC5\xBA"));
    const auto asked = [](int answer) {
        return ExpectMessage(answer, {L"Windows-1252", L"\u201E\u0141\u201C", L"Zeile 2, Spalte B"},
                             {});
    };
    wxTEST_DIALOG(command(ID_SAVE), asked(wxID_CANCEL));
    EXPECT_EQ(readFile(tmp.path("t.csv")), bytes);
    EXPECT_TRUE(frame->isChanged());
    wxTEST_DIALOG(command(ID_SAVE), asked(wxID_OK));
    EXPECT_EQ(readFile(tmp.path("t.csv")), "\xEF\xBB\xBFName;Ort\r\nM\xC3\xBCller;\xC5\x81\xC3\xB3" "d\xC5\xBA\r\n");
    EXPECT_FALSE(frame->isChanged());
}

// A first row that would read as a line naming the separator keeps its
// cells: its first field goes in quotes.
TEST_F(FileFormTest, AFirstRowLikeASeparatorLineStaysARow)
{
    ASSERT_EQ(load("a;b\r\nc;d\r\n"), "t.csv");
    editCell(0, 0, "sep=");
    editCell(0, 1, "");
    command(ID_SAVE);
    EXPECT_EQ(readFile(tmp.path("t.csv")), "\"sep=\";\r\nc;d\r\n");
    ASSERT_EQ(load("x\r\n", "u.csv"), "u.csv");
    editCell(0, 0, "sep=,");
    command(ID_SAVE);
    EXPECT_EQ(readFile(tmp.path("u.csv")), "\"sep=,\"\r\n");
    ASSERT_EQ(load(readFile(tmp.path("u.csv")), "v.csv"), "v.csv");
    EXPECT_EQ(rowTexts(0, 1), (std::vector<std::string>{"sep=,"}));
    EXPECT_EQ(xqCoFi->separator, ';');
    // Behind what reads as a byte-order mark, too.
    editCell(0, 0, wxString::FromUTF8("\xEF\xBB\xBFsep=,"));
    command(ID_SAVE);
    EXPECT_EQ(readFile(tmp.path("v.csv")), "\"\xEF\xBB\xBFsep=,\"\r\n");
}

// A block command's text laid over the table as one layer (a large paste)
// keeps the quotes of the fields it writes over, as an edit does.
TEST_F(FileFormTest, APastedLayerKeepsTheQuotesOfTheFieldsBelow)
{
    ASSERT_EQ(load("\"a\";\"b\"\r\nc;\"d\"\r\n"), "t.csv");
    xqCoFi->table()->layerFrom = 1;
    ASSERT_TRUE(putClipboardText("x\ty"));
    grid()->SetGridCursor(1, 0);
    command(ID_PASTE);
    command(ID_SAVE);
    EXPECT_EQ(readFile(tmp.path("t.csv")), "\"a\";\"b\"\r\nx;\"y\"\r\n");
}
