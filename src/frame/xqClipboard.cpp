#include "frame/xqClipboard.h"

#include "document/xqTextCodec.h"

#include <wx/clipbrd.h>
#include <wx/dataobj.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

namespace
{
// Clipboard text kept in UTF-8 and served in the two forms the toolkit's
// own text object offers, with the same bytes: UTF-8 up to the first NUL,
// and the locale's encoding, made only when a program asks for it. A large
// text waits in a temporary file of the system's, which only the user may
// read and which goes when the clipboard lets go of the text: the process
// does not keep hundreds of megabytes in memory for a paste that may never
// come, and the system may page the file out.
class Utf8TextObject : public wxDataObject
{
public:
    explicit Utf8TextObject(std::string&& given) : text(std::move(given))
    {
        const size_t nul = text.find('\0');
        if (nul != std::string::npos)
            text.resize(nul);
        size = text.size();
        if (size >= spoolFrom)
            spoolText();
    }
    ~Utf8TextObject() override
    {
        if (spool)
            std::fclose(spool);
    }
    Utf8TextObject(const Utf8TextObject&) = delete;
    Utf8TextObject& operator=(const Utf8TextObject&) = delete;

    wxDataFormat GetPreferredFormat(Direction WXUNUSED(dir) = Get) const override { return wxDF_UNICODETEXT; }
    size_t GetFormatCount(Direction dir = Get) const override { return dir == Get ? 2 : 0; }
    void GetAllFormats(wxDataFormat* formats, Direction WXUNUSED(dir) = Get) const override
    {
        formats[0] = wxDataFormat(wxDF_UNICODETEXT);
        formats[1] = wxDataFormat(wxDF_TEXT);
    }
    size_t GetDataSize(const wxDataFormat& format) const override
    {
        return format == wxDataFormat(wxDF_UNICODETEXT) ? size : localText().size();
    }
    bool GetDataHere(const wxDataFormat& format, void* buf) const override
    {
        if (!buf)
            return false;
        if (format == wxDataFormat(wxDF_UNICODETEXT))
            return readUtf8(static_cast<char*>(buf));
        const std::string& local = localText();
        if (local.empty() && size > 0)
            return false;
        std::memcpy(buf, local.data(), local.size());
        return true;
    }
    bool SetData(const wxDataFormat& WXUNUSED(format), size_t WXUNUSED(len), const void* WXUNUSED(buf)) override
    {
        return false;
    }

private:
    // Texts of this many bytes and more wait in the file.
    static constexpr size_t spoolFrom = size_t(16) << 20;

    // Into the file, if one can be made and written whole; else the text
    // stays where it is.
    void spoolText()
    {
        std::FILE* file = std::tmpfile();
        if (!file)
            return;
        if (std::fwrite(text.data(), 1, size, file) != size || std::fflush(file) != 0) {
            std::fclose(file);
            return;
        }
        spool = file;
        std::string().swap(text);
    }

    bool readUtf8(char* out) const
    {
        if (!spool) {
            std::memcpy(out, text.data(), size);
            return true;
        }
        return std::fseek(spool, 0, SEEK_SET) == 0 && std::fread(out, 1, size, spool) == size;
    }

    const std::string& localText() const
    {
        if (!localMade) {
            std::string utf8(size, '\0');
            if (readUtf8(&utf8[0])) {
                const wxCharBuffer converted = wxConvLibc.cWX2MB(wxString::FromUTF8(utf8).wc_str());
                if (converted.data())
                    local = converted.data();
            }
            localMade = true;
        }
        return local;
    }

    std::string text;
    size_t size = 0;
    std::FILE* spool = nullptr;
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
