// Another program that owns the clipboard, for the paste tests: it offers
// UTF-8 text and then serves it badly, or slowly, as some programs do.
//
//   tarnel_clipowner MODE FILE PIECES GAP_MS
//
// MODE silent: tells what it offers, and never answers the question for the
// text itself. incr: sends FILE's bytes in PIECES pieces by X11's
// incremental transfer (INCR), the first at once and each further one
// GAP_MS after the last was taken. vanish: sends the first piece, then
// exits. It writes "ready" to standard output once it owns the clipboard.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <sys/select.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace
{
// The paste that gives up leaves this program writing to a window that may
// be gone: that is no reason to end.
int ignoreErrors(Display*, XErrorEvent*)
{
    return 0;
}

void notify(Display* dpy, const XSelectionRequestEvent& request, Atom property)
{
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.requestor = request.requestor;
    reply.xselection.selection = request.selection;
    reply.xselection.target = request.target;
    reply.xselection.property = property;
    reply.xselection.time = request.time;
    XSendEvent(dpy, request.requestor, False, NoEventMask, &reply);
    XFlush(dpy);
}
}  // namespace

int main(int argc, char** argv)
{
    if (argc != 5)
        return 2;
    const std::string mode = argv[1];
    std::ifstream in(argv[2], std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t pieces = std::max(1, std::atoi(argv[3]));
    const std::chrono::milliseconds gap(std::atoi(argv[4]));

    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy)
        return 1;
    XSetErrorHandler(ignoreErrors);
    const Window window = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1, 1, 0, 0, 0);
    const Atom clipboard = XInternAtom(dpy, "CLIPBOARD", False);
    const Atom targets = XInternAtom(dpy, "TARGETS", False);
    const Atom utf8 = XInternAtom(dpy, "UTF8_STRING", False);
    const Atom incr = XInternAtom(dpy, "INCR", False);
    XSetSelectionOwner(dpy, clipboard, window, CurrentTime);
    if (XGetSelectionOwner(dpy, clipboard) != window)
        return 1;
    std::printf("ready\n");
    std::fflush(stdout);

    // The transfer under way: where its pieces go, how many went.
    Window requestor = None;
    Atom property = None;
    size_t sent = 0;     // pieces, the empty last one included
    bool taken = false;  // the last piece was taken: the next may go
    std::chrono::steady_clock::time_point due;
    const size_t pieceSize = (text.size() + pieces - 1) / pieces;

    for (;;) {
        if (requestor != None && taken && std::chrono::steady_clock::now() >= due) {
            const size_t from = std::min(text.size(), sent * pieceSize);
            const size_t length = sent < pieces ? std::min(pieceSize, text.size() - from) : 0;
            XChangeProperty(dpy, requestor, property, utf8, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(text.data() + from), static_cast<int>(length));
            XFlush(dpy);
            taken = false;
            if (mode == "vanish")
                break;
            if (++sent > pieces)
                requestor = None;  // the empty piece went: done
        }
        if (!XPending(dpy)) {
            fd_set fds;
            FD_ZERO(&fds);
            FD_SET(ConnectionNumber(dpy), &fds);
            timeval wait{0, 20000};
            select(ConnectionNumber(dpy) + 1, &fds, nullptr, nullptr, &wait);
            continue;
        }
        XEvent event;
        XNextEvent(dpy, &event);
        if (event.type == SelectionClear)
            break;
        if (event.type == PropertyNotify && event.xproperty.window == requestor && event.xproperty.atom == property &&
            event.xproperty.state == PropertyDelete) {
            taken = true;
            due = std::chrono::steady_clock::now() + (sent == 0 ? std::chrono::milliseconds(0) : gap);
            continue;
        }
        if (event.type != SelectionRequest)
            continue;
        const XSelectionRequestEvent& request = event.xselectionrequest;
        const Atom into = request.property != None ? request.property : request.target;
        if (request.target == targets) {
            const Atom offered[] = {targets, utf8};
            XChangeProperty(dpy, request.requestor, into, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(offered), 2);
            notify(dpy, request, into);
        } else if (request.target == utf8 && mode == "silent") {
            // Asked for the text, it says nothing.
        } else if (request.target == utf8 && requestor == None) {
            requestor = request.requestor;
            property = into;
            sent = 0;
            taken = false;
            XSelectInput(dpy, requestor, PropertyChangeMask);
            const long size = static_cast<long>(text.size());
            XChangeProperty(dpy, requestor, property, incr, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&size), 1);
            notify(dpy, request, into);
        } else {
            notify(dpy, request, None);
        }
    }
    XCloseDisplay(dpy);
    return 0;
}
