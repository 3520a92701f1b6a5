#include "frame/xqClipboard.h"

#include "document/xqTextCodec.h"

#include <wx/clipbrd.h>
#include <wx/dataobj.h>

#include <cstring>
#include <string>
#include <utility>

namespace
{
// Clipboard text kept in UTF-8 and served in the two forms the toolkit's
// own text object offers, with the same bytes: UTF-8 up to the first NUL,
// and the locale's encoding, made only when a program asks for it.
class Utf8TextObject : public wxDataObject
{
public:
    explicit Utf8TextObject(std::string&& text) : text(std::move(text))
    {
        const size_t nul = this->text.find('\0');
        if (nul != std::string::npos)
            this->text.resize(nul);
    }

    wxDataFormat GetPreferredFormat(Direction WXUNUSED(dir) = Get) const override { return wxDF_UNICODETEXT; }
    size_t GetFormatCount(Direction dir = Get) const override { return dir == Get ? 2 : 0; }
    void GetAllFormats(wxDataFormat* formats, Direction WXUNUSED(dir) = Get) const override
    {
        formats[0] = wxDataFormat(wxDF_UNICODETEXT);
        formats[1] = wxDataFormat(wxDF_TEXT);
    }
    size_t GetDataSize(const wxDataFormat& format) const override { return bytes(format).size(); }
    bool GetDataHere(const wxDataFormat& format, void* buf) const override
    {
        if (!buf)
            return false;
        const std::string& served = bytes(format);
        if (served.empty() && !text.empty())
            return false;
        std::memcpy(buf, served.data(), served.size());
        return true;
    }
    bool SetData(const wxDataFormat& WXUNUSED(format), size_t WXUNUSED(len), const void* WXUNUSED(buf)) override
    {
        return false;
    }

private:
    const std::string& bytes(const wxDataFormat& format) const
    {
        if (format == wxDataFormat(wxDF_UNICODETEXT))
            return text;
        if (!localMade) {
            const wxCharBuffer local = wxConvLibc.cWX2MB(wxString::FromUTF8(text).wc_str());
            if (local.data())
                this->local = local.data();
            localMade = true;
        }
        return local;
    }

    std::string text;
    mutable std::string local;
    mutable bool localMade = false;
};
}  // namespace

bool putClipboardUtf8(std::string&& text)
{
#ifdef __WXMSW__
    // Windows takes text as UTF-16 only: the toolkit's own object makes it.
    const size_t nul = text.find('\0');
    if (nul != std::string::npos)
        text.resize(nul);
    return putClipboardText(wxString::FromUTF8(text));
#endif
    if (!wxTheClipboard->Open())
        return false;
    wxTheClipboard->SetData(new Utf8TextObject(std::move(text)));
    wxTheClipboard->Close();
    return true;
}

bool putClipboardText(const wxString& text)
{
    if (!wxTheClipboard->Open())
        return false;
    wxTheClipboard->SetData(new wxTextDataObject(text));
    wxTheClipboard->Close();
    return true;
}

wxString takeClipboardText()
{
    wxString text;
    if (!wxTheClipboard->Open())
        return text;
    // Some programs offer only UTF-8 text, which GTK does not count as the
    // plain text format.
    if (wxTheClipboard->IsSupported(wxDF_UNICODETEXT) || wxTheClipboard->IsSupported(wxDF_TEXT)) {
        wxTextDataObject data;
        if (wxTheClipboard->GetData(data))
            text = data.GetText();
#if !defined(__WXMSW__)
        // Text that is not valid UTF-8 comes out of the toolkit empty: its
        // bytes are read as a file's are, a stray byte changing only itself.
        // Only the first format on offer is asked for: asking for one that
        // holds nothing is an error of the toolkit's. (Windows hands text
        // over in UTF-16, which always converts.)
        for (const wxDataFormat format : {wxDataFormat(wxDF_UNICODETEXT), wxDataFormat(wxDF_TEXT)}) {
            if (!text.empty() || !wxTheClipboard->IsSupported(format))
                continue;
            wxCustomDataObject raw(format);
            if (wxTheClipboard->GetData(raw)) {
                const char* const bytes = static_cast<const char*>(raw.GetData());
                size_t size = raw.GetSize();
                while (size > 0 && bytes[size - 1] == '\0')
                    --size;
                text = lenientText(bytes, bytes + size);
            }
            break;
        }
#endif
    }
    wxTheClipboard->Close();
    return text;
}
