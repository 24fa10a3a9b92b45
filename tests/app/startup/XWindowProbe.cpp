/*
 * Finds another process's viewable top-level window and sends it a close request. Each of the two
 * functions opens its own X connection and closes it before returning. findMappedWindow walks the
 * root window's direct children and keeps the first one whose _NET_WM_PID cardinal equals the pid
 * and whose map state is IsViewable. It then reads that window's _NET_WM_NAME through the UTF-8
 * helper. Both property helpers free whatever Xlib returned, on success and on failure.
 * requestClose builds a WM_PROTOCOLS client message carrying WM_DELETE_WINDOW and flushes it
 * before disconnecting.
 */
#include "XWindowProbe.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace qvtest {

namespace {

// Accepts only a single 32-bit-format CARDINAL item; any other type, format or count gives false
// and leaves *value untouched. Xlib hands 32-bit-format items to the client as longs, which is why
// the data is read as an unsigned long.
bool cardinalProperty(Display* display, Window window, Atom property, unsigned long* value)
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, property, 0, 1, False, XA_CARDINAL, &type, &format,
                           &count, &after, &data) != Success)
        return false;
    const bool ok = data && format == 32 && count == 1;
    if (ok)
        *value = *reinterpret_cast<unsigned long*>(data);
    if (data)
        XFree(data);
    return ok;
}

// Asks for up to 1024 32-bit units of a UTF8_STRING property. count is the number of 8-bit items
// returned, so the text is decoded with that length. A failed request, or a property in another
// format, gives an empty text.
QString utf8Property(Display* display, Window window, Atom property, Atom utf8)
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    QString text;
    if (XGetWindowProperty(display, window, property, 0, 1024, False, utf8, &type, &format, &count,
                           &after, &data) == Success
        && data && format == 8)
        text = QString::fromUtf8(reinterpret_cast<const char*>(data), int(count));
    if (data)
        XFree(data);
    return text;
}

} // namespace

XWindowInfo findMappedWindow(qint64 pid)
{
    XWindowInfo info;
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return info;
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    const Atom nameAtom = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
        // The loop ends at the first match because info.id becomes non-zero. Windows with no
        // readable pid, or with another process's pid, are skipped. Only direct children of the
        // root are examined.
        for (unsigned int i = 0; i < count && !info.id; ++i) {
            unsigned long windowPid = 0;
            if (!cardinalProperty(display, children[i], pidAtom, &windowPid)
                || qint64(windowPid) != pid)
                continue;
            XWindowAttributes attributes;
            if (!XGetWindowAttributes(display, children[i], &attributes)
                || attributes.map_state != IsViewable)
                continue;
            info.id = children[i];
            info.title = utf8Property(display, children[i], nameAtom, utf8);
        }
        if (children)
            XFree(children);
    }
    XCloseDisplay(display);
    return info;
}

bool requestClose(unsigned long window)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    // Zeroing the event leaves every unused data word and header field at 0.
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = Window(window);
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, Window(window), False, NoEventMask, &event);
    XFlush(display);
    XCloseDisplay(display);
    // The result only says that the display could be opened; it does not say whether the window
    // exists or acts on the message.
    return true;
}

} // namespace qvtest
