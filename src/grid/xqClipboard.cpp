#include "grid/xqClipboard.h"

#include "document/xqTextCodec.h"

#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/evtloop.h>
#include <wx/log.h>
#include <wx/stopwatch.h>
#include <wx/utils.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <utility>

namespace
{
// The Latin-1 bytes of UTF-8 text that holds no character beyond U+00FF.
std::string latin1Of(const std::string& utf8)
{
    std::string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size(); ++i) {
        const unsigned char b = static_cast<unsigned char>(utf8[i]);
        if (b >= 0xC2 && b <= 0xC3 && i + 1 < utf8.size())
            out += static_cast<char>(((b & 0x03) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3F));
        else
            out += static_cast<char>(b);
    }
    return out;
}

// Clipboard text kept in UTF-8 and served with the same bytes under the
// names programs ask UTF-8 text by (UTF8_STRING, text/plain;charset=utf-8),
// and as X11's STRING, which is Latin-1, made only when a program asks for
// it; STRING is not offered for a text that Latin-1 cannot hold, rather
// than one with characters dropped or replaced.
class Utf8TextObject : public wxDataObject
{
public:
    explicit Utf8TextObject(std::unique_ptr<xqClipText> text) : text(std::move(text)) {}

    wxDataFormat GetPreferredFormat(Direction WXUNUSED(dir) = Get) const override { return wxDF_UNICODETEXT; }
    size_t GetFormatCount(Direction dir = Get) const override { return dir == Get ? (text->fitsLatin1() ? 3 : 2) : 0; }
    void GetAllFormats(wxDataFormat* formats, Direction WXUNUSED(dir) = Get) const override
    {
        formats[0] = wxDataFormat(wxDF_UNICODETEXT);
        formats[1] = mimeUtf8();
        if (text->fitsLatin1())
            formats[2] = wxDataFormat(wxDF_TEXT);
    }
    size_t GetDataSize(const wxDataFormat& format) const override
    {
        return format == wxDataFormat(wxDF_TEXT) ? latin1Text().size() : text->size();
    }
    bool GetDataHere(const wxDataFormat& format, void* buf) const override
    {
        if (!buf)
            return false;
        if (format != wxDataFormat(wxDF_TEXT))
            return text->read(static_cast<char*>(buf));
        const std::string& latin1 = latin1Text();
        if (latin1.empty() && text->size() > 0)
            return false;
        std::memcpy(buf, latin1.data(), latin1.size());
        return true;
    }
    bool SetData(const wxDataFormat& WXUNUSED(format), size_t WXUNUSED(len), const void* WXUNUSED(buf)) override
    {
        return false;
    }

private:
    static wxDataFormat mimeUtf8() { return wxDataFormat(wxString("text/plain;charset=utf-8")); }

    const std::string& latin1Text() const
    {
        if (!latin1Made) {
            std::string utf8(text->size(), '\0');
            if (text->read(&utf8[0]))
                latin1 = latin1Of(utf8);
            latin1Made = true;
        }
        return latin1;
    }

    std::unique_ptr<xqClipText> text;
    mutable std::string latin1;
    mutable bool latin1Made = false;
};
}  // namespace

namespace
{
// Whether UTF-8 text holds a character past U+00FF, whose first byte is
// 0xC4 or higher. Most text is ASCII: eight bytes at a time, and the bytes
// of a word looked at one by one only where one has its high bit set.
bool beyondLatin1(const std::string& utf8)
{
    const unsigned char* const p = reinterpret_cast<const unsigned char*>(utf8.data());
    const size_t n = utf8.size();
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t word;
        std::memcpy(&word, p + i, 8);
        if (word & 0x8080808080808080ull)
            for (size_t k = i; k < i + 8; ++k)
                if (p[k] >= 0xC4)
                    return true;
    }
    for (; i < n; ++i)
        if (p[i] >= 0xC4)
            return true;
    return false;
}
}  // namespace

#ifdef __WXMSW__
// Windows keeps the clipboard's text itself, in UTF-16: it is made whole.
size_t xqClipText::spoolFrom = SIZE_MAX;
#else
size_t xqClipText::spoolFrom = size_t(16) << 20;
#endif

xqClipText::~xqClipText()
{
    if (file)
        std::fclose(file);
}

void xqClipText::add(std::string& piece)
{
    if (!ended) {
        const size_t nul = piece.find('\0');
        if (nul != std::string::npos) {
            piece.resize(nul);
            ended = true;
        }
        const size_t before = length;
        length += piece.size();
        latin1 = latin1 && !beyondLatin1(piece);
        if (file && std::fwrite(piece.data(), 1, piece.size(), file) != piece.size())
            unspool(before);
        if (!file && !lost) {
            text += piece;
            if (text.size() >= spoolFrom && !spoolFailed)
                spool();
        }
    }
    piece.clear();
}

void xqClipText::spool()
{
    std::FILE* made = std::tmpfile();
    if (!made || std::fwrite(text.data(), 1, text.size(), made) != text.size()) {
        if (made)
            std::fclose(made);
        spoolFailed = true;
        return;
    }
    file = made;
    std::string().swap(text);
}

void xqClipText::unspool(size_t written)
{
    // The file is full: what it holds comes back, and the text goes on in
    // memory. If even that fails, nothing is copied rather than a part.
    std::string back(written, '\0');
    lost = std::fseek(file, 0, SEEK_SET) != 0 || std::fread(&back[0], 1, written, file) != written;
    std::fclose(file);
    file = nullptr;
    spoolFailed = true;
    text = lost ? std::string() : std::move(back);
    if (lost) {
        length = 0;
        ended = true;
    }
}

bool xqClipText::read(char* out) const
{
    if (!file) {
        std::memcpy(out, text.data(), length);
        return true;
    }
    return std::fflush(file) == 0 && std::fseek(file, 0, SEEK_SET) == 0 && std::fread(out, 1, length, file) == length;
}

bool putClipboardUtf8(std::unique_ptr<xqClipText> text)
{
#ifdef __WXMSW__
    // Windows takes text as UTF-16 only: the toolkit's own object makes it.
    std::string utf8(text->size(), '\0');
    return text->read(&utf8[0]) && putClipboardText(wxString::FromUTF8(utf8));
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

#if !defined(__WXMSW__)
namespace
{
// The bytes of one clipboard format as they come, taken in the toolkit's
// callback. That callback runs inside GTK, through which no exception may
// pass: a text too large for the memory left is noted, not thrown.
class RawText : public wxDataObjectSimple
{
public:
    explicit RawText(const wxDataFormat& format) : wxDataObjectSimple(format) {}

    size_t GetDataSize() const override { return bytes.size(); }
    bool GetDataHere(void* WXUNUSED(buf)) const override { return false; }
    bool SetData(size_t len, const void* buf) override
    {
        try {
            bytes.assign(static_cast<const char*>(buf), len);
        } catch (const std::bad_alloc&) {
            std::string().swap(bytes);
            noMemory = true;
        }
        return true;
    }

    std::string bytes;
    bool noMemory = false;
};

// Asks the clipboard's owner what it offers, without waiting for it longer
// than the patience: a program that is stopped, or hangs, would otherwise
// hold the window for as long as GTK waits, half a minute for each question.
class OwnerCheck : public wxEvtHandler
{
public:
    // False when the owner did not answer in time.
    bool ask()
    {
        Bind(wxEVT_CLIPBOARD_CHANGED, [this](wxClipboardEvent& event) {
            answered = true;
            utf8 = event.SupportsFormat(wxDataFormat(wxDF_UNICODETEXT));
            plain = event.SupportsFormat(wxDataFormat(wxDF_TEXT));
        });
        // Busy: the question of an earlier paste is still unanswered.
        if (!wxTheClipboard->IsSupportedAsync(this))
            return false;
        wxEventLoopGuarantor loop;
        const wxStopWatch watch;
        while (!answered && watch.Time() < xqClipboardPatienceMs) {
            wxEventLoopBase::GetActive()->YieldFor(wxEVT_CATEGORY_CLIPBOARD);
            if (m_pendingEvents && !m_pendingEvents->IsEmpty())
                ProcessPendingEvents();
            if (!answered)
                wxMilliSleep(2);
        }
        return answered;
    }

    bool answered = false;
    bool utf8 = false;   // it offers UTF-8 text
    bool plain = false;  // it offers text in the locale's encoding
};
}  // namespace
#endif

long xqClipboardPatienceMs = 5000;

wxString takeClipboardText()
{
    wxString text;
    if (!wxTheClipboard->Open())
        return text;
    // Closed however the transfer ends.
    struct Closer
    {
        ~Closer() { wxTheClipboard->Close(); }
    } closer;
#if defined(__WXMSW__)
    // Windows hands text over in UTF-16, which always converts.
    if (wxTheClipboard->IsSupported(wxDF_UNICODETEXT) || wxTheClipboard->IsSupported(wxDF_TEXT)) {
        wxTextDataObject data;
        if (wxTheClipboard->GetData(data))
            text = data.GetText();
    }
#else
    OwnerCheck owner;
    if (!owner.ask()) {
        wxLogError(L"Das Programm, aus dem der Text der Zwischenablage stammt, antwortet nicht. "
                   L"Es wurde nichts eingefügt.");
        return text;
    }
    // The bytes as they are, read as a file's are: text that is not valid
    // UTF-8 (which the toolkit would make empty) changes only in its stray
    // bytes. Some programs offer only UTF-8 text, which GTK does not count
    // as the plain text format. Only the first format on offer is asked
    // for: asking for one that holds nothing is an error of the toolkit's.
    for (const wxDataFormat format : {wxDataFormat(wxDF_UNICODETEXT), wxDataFormat(wxDF_TEXT)}) {
        if (!(format == wxDataFormat(wxDF_UNICODETEXT) ? owner.utf8 : owner.plain))
            continue;
        RawText raw(format);
        if (!wxTheClipboard->GetData(raw))
            break;
        if (raw.noMemory)
            throw std::bad_alloc();
        size_t size = raw.bytes.size();
        while (size > 0 && raw.bytes[size - 1] == '\0')
            --size;
        text = lenientText(raw.bytes.data(), raw.bytes.data() + size);
        break;
    }
#endif
    return text;
}
