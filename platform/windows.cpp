// Window lookup on the X11 desktop. We open a connection of our own, so this works before (and
// without) the application's own connection and whatever platform plugin Qt uses.
#include "windows.h"
#include <cstdlib>
#include <vector>

// X11 last: its macros (None, Bool, Status, ...) would break Qt headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace plat {

namespace {

// A window can vanish between listing it and asking for its title; such errors are expected and
// must not reach Xlib's default handler, which ends the program.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

class Connection {
public:
    Connection()
    {
        const char* name = std::getenv("DISPLAY");
        if (!name || !*name) return;
        dpy_ = XOpenDisplay(name);
        if (dpy_) previous_ = XSetErrorHandler(IgnoreXError);
    }
    ~Connection()
    {
        if (!dpy_) return;
        XSync(dpy_, False); // errors of our requests arrive while our handler is in place
        XSetErrorHandler(previous_);
        XCloseDisplay(dpy_);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    Display* dpy() const { return dpy_; }
    Atom atom(const char* name) const { return XInternAtom(dpy_, name, False); }

private:
    Display* dpy_ = nullptr;
    int (*previous_)(Display*, XErrorEvent*) = nullptr;
};

// Reads a property as raw items; false when it is absent or of another type.
bool ReadProperty(Display* dpy, Window w, Atom prop, Atom type, int format, std::vector<unsigned char>& bytes,
                  unsigned long& count)
{
    Atom actualType = 0;
    int actualFormat = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    const int rc = XGetWindowProperty(dpy, w, prop, 0, 1L << 20, False, type, &actualType, &actualFormat,
                                      &items, &after, &data);
    bool ok = rc == Success && actualType == type && actualFormat == format && data;
    if (ok) {
        // Xlib hands 32-bit items back as longs.
        const size_t unit = format == 32 ? sizeof(long) : size_t(format / 8);
        bytes.assign(data, data + items * unit);
        count = items;
    }
    if (data) XFree(data);
    return ok;
}

bool Title(const Connection& c, Window w, QString& title)
{
    Display* dpy = c.dpy();
    std::vector<unsigned char> bytes;
    unsigned long count = 0;
    if (ReadProperty(dpy, w, c.atom("_NET_WM_NAME"), c.atom("UTF8_STRING"), 8, bytes, count)) {
        title = QString::fromUtf8(reinterpret_cast<const char*>(bytes.data()), int(count));
        return true;
    }
    XTextProperty text{};
    if (!XGetWMName(dpy, w, &text) || !text.value) return false;
    bool ok = true;
    if (text.encoding == XA_STRING) {
        title = QString::fromLatin1(reinterpret_cast<const char*>(text.value), int(text.nitems));
    } else if (text.encoding == c.atom("UTF8_STRING")) {
        title = QString::fromUtf8(reinterpret_cast<const char*>(text.value), int(text.nitems));
    } else {
        char** list = nullptr;
        int n = 0;
        ok = Xutf8TextPropertyToTextList(dpy, &text, &list, &n) >= Success && n > 0 && list;
        if (ok) title = QString::fromUtf8(list[0]);
        if (list) XFreeStringList(list);
    }
    XFree(text.value);
    return ok;
}

bool Matches(const Connection& c, Window w, const QString& title)
{
    QString t;
    return Title(c, w, t) && t == title;
}

std::vector<Window> Children(Display* dpy, Window w)
{
    Window root = 0, parent = 0, *kids = nullptr;
    unsigned int n = 0;
    std::vector<Window> out;
    if (XQueryTree(dpy, w, &root, &parent, &kids, &n) && kids) out.assign(kids, kids + n);
    if (kids) XFree(kids);
    return out;
}

// Without a window manager's client list: the root's children are the top-level windows; below
// them (a manager's frames) only client windows, which carry WM_STATE, count.
Window SearchTree(const Connection& c, Window w, const QString& title, int depth, Atom wmState, int& budget)
{
    for (Window kid : Children(c.dpy(), w)) {
        if (--budget < 0) return 0;
        std::vector<unsigned char> bytes;
        unsigned long count = 0;
        const bool topLevel = depth == 0 || ReadProperty(c.dpy(), kid, wmState, wmState, 32, bytes, count);
        if (topLevel && Matches(c, kid, title)) return kid;
        if (depth < 2) {
            if (Window hit = SearchTree(c, kid, title, depth + 1, wmState, budget)) return hit;
        }
    }
    return 0;
}

Window Find(const Connection& c, const QString& title)
{
    Display* dpy = c.dpy();
    if (!dpy || title.isEmpty()) return 0;
    const Window root = DefaultRootWindow(dpy);
    std::vector<unsigned char> bytes;
    unsigned long count = 0;
    if (ReadProperty(dpy, root, c.atom("_NET_CLIENT_LIST"), XA_WINDOW, 32, bytes, count)) {
        const long* ids = reinterpret_cast<const long*>(bytes.data());
        for (unsigned long i = 0; i < count; ++i)
            if (Matches(c, Window(ids[i]), title)) return Window(ids[i]);
        return 0;
    }
    int budget = 20000;
    return SearchTree(c, root, title, 0, c.atom("WM_STATE"), budget);
}

void SendToRoot(const Connection& c, Window w, Atom type, long l0, long l1, long l2, long l3)
{
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.display = c.dpy();
    ev.xclient.window = w;
    ev.xclient.message_type = type;
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = l0;
    ev.xclient.data.l[1] = l1;
    ev.xclient.data.l[2] = l2;
    ev.xclient.data.l[3] = l3;
    XSendEvent(c.dpy(), DefaultRootWindow(c.dpy()), False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
}

} // namespace

bool FindTopLevelWindow(const QString& title)
{
    Connection c;
    return Find(c, title) != 0;
}

bool BringWindowToFront(const QString& title)
{
    Connection c;
    const Window w = Find(c, title);
    if (!w) return false;
    Display* dpy = c.dpy();
    enum { Remove = 0, FromPager = 2 };
    const Atom state = c.atom("_NET_WM_STATE");
    SendToRoot(c, w, state, Remove, long(c.atom("_NET_WM_STATE_HIDDEN")), 0, FromPager);
    SendToRoot(c, w, state, Remove, long(c.atom("_NET_WM_STATE_MAXIMIZED_VERT")),
               long(c.atom("_NET_WM_STATE_MAXIMIZED_HORZ")), FromPager);
    // Mapping an iconic window asks for its normal state again.
    XMapRaised(dpy, w);
    // The request comes from the user's action (starting the program), as a pager's would.
    SendToRoot(c, w, c.atom("_NET_ACTIVE_WINDOW"), FromPager, CurrentTime, 0, 0);
    XRaiseWindow(dpy, w);
    XFlush(dpy);
    return true;
}

} // namespace plat
