#include "grid/xqClipboard.h"

#include "document/format/xqTextCodec.h"

#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/evtloop.h>
#include <wx/log.h>
#include <wx/stopwatch.h>
#include <wx/utils.h>

#if !defined(__WXMSW__)
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <poll.h>
#endif

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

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
    // Both are called inside GTK's answer to another program, through
    // which no exception may pass: a Latin-1 copy that finds no memory
    // leaves that program without the text, and this one running.
    size_t GetDataSize(const wxDataFormat& format) const override
    {
        try {
            return format == wxDataFormat(wxDF_TEXT) ? latin1Text().size() : text->size();
        } catch (const std::bad_alloc&) {
            return 0;
        }
    }
    bool GetDataHere(const wxDataFormat& format, void* buf) const override
    {
        if (!buf)
            return false;
        if (format != wxDataFormat(wxDF_TEXT))
            return text->read(static_cast<char*>(buf));
        try {
            const std::string& latin1 = latin1Text();
            if (latin1.empty() && text->size() > 0)
                return false;
            std::memcpy(buf, latin1.data(), latin1.size());
            return true;
        } catch (const std::bad_alloc&) {
            return false;
        }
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
size_t xqClipText::most = INT_MAX;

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
        // A piece that takes the text past spoolFrom goes into the file
        // as it is, not after the text in memory first: a cell of
        // gigabytes is not held twice.
        if (!file && !lost && !spoolFailed && text.size() + piece.size() >= spoolFrom)
            spool();
        if (file && std::fwrite(piece.data(), 1, piece.size(), file) != piece.size())
            unspool(before);
        if (!file && !lost)
            text += piece;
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
// One question to the clipboard's owner at a time (what it offers, or its
// text in one form), asked through a window of its own and waited for no
// longer than the owner keeps answering: GTK would wait half a minute for
// each answer and for each piece of a text sent in pieces (X11's INCR), and
// the window would take no key meanwhile. A big text still arrives whole
// as long as its pieces keep coming.
class OwnerQuestion
{
public:
    enum Outcome
    {
        answered,
        silent,     // nothing came for the patience
        gone,       // the owner went away
        cancelled,  // the user pressed Escape
    };

    OwnerQuestion()
    {
        window = gtk_invisible_new();
        gtk_widget_realize(window);
        g_signal_connect(window, "selection-received", G_CALLBACK(received), this);
        g_signal_connect(window, "selection-notify-event", G_CALLBACK(heard), this);
        g_signal_connect(window, "property-notify-event", G_CALLBACK(heard), this);
        // Whether the owner goes away, which X11 tells only as a change of
        // owner. Changes still queued from before are no news of this one.
        clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
        gdk_display_sync(gtk_widget_get_display(window));
        wxEventLoopBase::GetActive()->YieldFor(wxEVT_CATEGORY_CLIPBOARD);
        g_signal_connect(clipboard, "owner-change", G_CALLBACK(ownerChanged), this);
    }

    ~OwnerQuestion()
    {
        g_signal_handlers_disconnect_by_data(clipboard, this);
        g_signal_handlers_disconnect_by_data(window, this);
        if (!waiting) {
            gtk_widget_destroy(window);
            return;
        }
        // GTK forgets the question, and the window stays a while for an
        // owner that answers late: it may not take a window that is gone.
        gtk_selection_remove_all(window);
        g_timeout_add_seconds(60, destroyLate, window);
    }

    OwnerQuestion(const OwnerQuestion&) = delete;
    OwnerQuestion& operator=(const OwnerQuestion&) = delete;

    // Asks for the clipboard in the form `target`, and handles the
    // toolkit's clipboard events until the answer is in.
    Outcome ask(GdkAtom target)
    {
        bytes.clear();
        offered.clear();
        refused = false;
        // An owner of this process answers at once, inside the call.
        waiting = true;
        if (!gtk_selection_convert(window, GDK_SELECTION_CLIPBOARD, target, GDK_CURRENT_TIME)) {
            waiting = false;
            return silent;
        }
        const bool x11 = GDK_IS_X11_DISPLAY(gtk_widget_get_display(window));
        lastHeard.Start();
        wxStopWatch sinceKeys;
        for (;;) {
            if (!waiting)
                return answered;
            if (ownerGone)
                return gone;
            if (lastHeard.Time() >= xqClipboardPatienceMs)
                return silent;
            // The keyboard's events wait until the paste is over: whether
            // Escape is down is asked of the X server itself.
            if (x11 && sinceKeys.Time() >= 20) {
                sinceKeys.Start();
                if (wxGetKeyState(WXK_ESCAPE)) {
                    dropEscape();
                    return cancelled;
                }
            }
            const unsigned before = pieces;
            wxEventLoopBase::GetActive()->YieldFor(wxEVT_CATEGORY_CLIPBOARD);
            if (waiting && pieces == before)
                pause(x11);
        }
    }

    // The answer: the text's bytes, or the forms on offer; `refused` when
    // the owner has none to give.
    std::string bytes;
    std::vector<GdkAtom> offered;
    bool refused = false;
    // The text did not fit into the memory left.
    bool noMemory = false;

private:
    static void received(GtkWidget*, GtkSelectionData* data, guint, gpointer self)
    {
        OwnerQuestion& question = *static_cast<OwnerQuestion*>(self);
        question.waiting = false;
        const int length = gtk_selection_data_get_length(data);
        question.refused = length < 0;
        if (gtk_selection_data_get_target(data) == gdk_atom_intern_static_string("TARGETS")) {
            GdkAtom* atoms = nullptr;
            gint count = 0;
            if (gtk_selection_data_get_targets(data, &atoms, &count)) {
                question.offered.assign(atoms, atoms + count);
                g_free(atoms);
            }
            return;
        }
        // This runs inside GTK, through which no exception may pass.
        try {
            if (length > 0)
                question.bytes.assign(reinterpret_cast<const char*>(gtk_selection_data_get_data(data)), length);
        } catch (const std::bad_alloc&) {
            std::string().swap(question.bytes);
            question.noMemory = true;
        }
    }

    static gboolean destroyLate(gpointer window)
    {
        gtk_widget_destroy(static_cast<GtkWidget*>(window));
        return G_SOURCE_REMOVE;
    }

    // The owner answered, or a piece of its text came (not: the toolkit
    // took the last one away).
    static gboolean heard(GtkWidget*, GdkEvent* event, gpointer self)
    {
        if (event->type == GDK_PROPERTY_NOTIFY && event->property.state != GDK_PROPERTY_NEW_VALUE)
            return FALSE;
        OwnerQuestion& question = *static_cast<OwnerQuestion*>(self);
        question.lastHeard.Start();
        ++question.pieces;
        return FALSE;
    }

    static void ownerChanged(GtkClipboard*, GdkEventOwnerChange* event, gpointer self)
    {
        if (!event->owner)
            static_cast<OwnerQuestion*>(self)->ownerGone = true;
    }

    // Waits a moment for the owner, and no longer than it takes the server
    // to send something: the pieces of a large text follow each other
    // without a pause.
    void pause(bool x11) const
    {
#ifdef GDK_WINDOWING_X11
        if (x11) {
            pollfd server{ConnectionNumber(gdk_x11_display_get_xdisplay(gtk_widget_get_display(window))), POLLIN, 0};
            poll(&server, 1, 10);
            return;
        }
#endif
        wxMilliSleep(1);
    }

    // The Escape that gave the wait up waits in the queue of held-back
    // events, and would go on to the window after it: in the cell editor
    // it would throw the edit away.
    static void dropEscape()
    {
        GdkDisplay* display = gdk_display_get_default();
        std::vector<GdkEvent*> kept;
        while (GdkEvent* event = gdk_display_get_event(display)) {
            if ((event->type == GDK_KEY_PRESS || event->type == GDK_KEY_RELEASE) && event->key.keyval == GDK_KEY_Escape)
                gdk_event_free(event);
            else
                kept.push_back(event);
        }
        for (GdkEvent* event : kept) {
            gdk_display_put_event(display, event);
            gdk_event_free(event);
        }
    }

    wxEventLoopGuarantor loop;
    GtkWidget* window;
    GtkClipboard* clipboard;
    bool waiting = false;
    bool ownerGone = false;
    wxStopWatch lastHeard;
    unsigned pieces = 0;  // answers and pieces heard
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
    wxBusyCursor busy;
    OwnerQuestion question;
    OwnerQuestion::Outcome outcome = question.ask(gdk_atom_intern_static_string("TARGETS"));
    // The bytes as they are, read as a file's are: text that is not valid
    // UTF-8 (which the toolkit would make empty) changes only in its stray
    // bytes. Some programs offer only UTF-8 text, which GTK does not count
    // as the plain text format. Only the first form on offer is asked for.
    GdkAtom form = GDK_NONE;
    for (const char* name : {"UTF8_STRING", "STRING"}) {
        const GdkAtom atom = gdk_atom_intern_static_string(name);
        if (form == GDK_NONE &&
            std::find(question.offered.begin(), question.offered.end(), atom) != question.offered.end())
            form = atom;
    }
    if (outcome == OwnerQuestion::answered && form != GDK_NONE)
        outcome = question.ask(form);
    if (outcome == OwnerQuestion::cancelled)
        return text;
    if (outcome != OwnerQuestion::answered) {
        wxLogError(L"Das Programm, aus dem der Text der Zwischenablage stammt, antwortet nicht. "
                   L"Es wurde nichts eingefügt.");
        return text;
    }
    if (form == GDK_NONE || question.refused)
        return text;
    if (question.noMemory)
        throw std::bad_alloc();
    size_t size = question.bytes.size();
    while (size > 0 && question.bytes[size - 1] == '\0')
        --size;
    text = lenientText(question.bytes.data(), question.bytes.data() + size);
#endif
    return text;
}
