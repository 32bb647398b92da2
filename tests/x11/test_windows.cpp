/*
 * Checks how plat::FindTopLevelWindow and plat::BringWindowToFront pick a window by its title and
 * raise it. Most tests start a private Xvfb once for the suite, point DISPLAY at it for each test
 * and create bare Xlib windows whose names, parents and properties imitate what clients and window
 * managers set. The functions under test get only a title, so DISPLAY decides which server they
 * look at. The last tests cover a display that can't be reached and real Qt windows on the display
 * of the application itself.
 */
#include "windows.h"
#include <QCoreApplication>
#include <QGuiApplication>
#include <QThread>
#include <QWidget>
#include <gtest/gtest.h>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

// Handed to posix_spawnp, so that Xvfb inherits the environment of the test.
extern char** environ;

namespace {

const char* const kTitle = "plqTerm for QVLN/920M";

// Polls about every 10 ms and runs Qt's events in between, so windows of this process can make
// progress while it waits. It stops at the first true result, so the condition may have a lasting
// effect, such as reaping a child. One last check follows the time limit.
bool WaitFor(const std::function<bool()>& done, int ms = 5000)
{
    for (int waited = 0; waited < ms; waited += 10) {
        if (done()) return true;
        QCoreApplication::processEvents();
        QThread::msleep(10);
    }
    return done();
}

// DISPLAY for the duration of a scope.
class DisplayVar {
public:
    // A null value removes DISPLAY. The old value is copied into a string because the pointer from
    // getenv may not survive the setenv call.
    explicit DisplayVar(const char* value)
    {
        const char* old = std::getenv("DISPLAY");
        had_ = old != nullptr;
        if (had_) old_ = old;
        if (value) setenv("DISPLAY", value, 1);
        else unsetenv("DISPLAY");
    }
    ~DisplayVar()
    {
        // Restores unset as unset, not as an empty value.
        if (had_) setenv("DISPLAY", old_.c_str(), 1);
        else unsetenv("DISPLAY");
    }
private:
    bool had_ = false;
    std::string old_;
};

// An X server of our own: no window manager, and nothing that other tests on the shared display
// create or change can disturb it (we also set properties on its root window).
class PrivateServer {
public:
    // With -displayfd the server picks a free display number itself and writes it to the pipe once
    // it is ready, so no number has to be guessed. After any failure dpy_ stays null, and the
    // fixture skips its tests.
    PrivateServer()
    {
        int fds[2];
        if (pipe(fds) != 0) return;
        const std::string fd = std::to_string(fds[1]);
        const char* argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0", "800x600x24",
                              nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", 01, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", 01, 0);
        // The child needs only the write end, which it inherits under the number given in its
        // arguments.
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        // The -1 makes the loop below and the destructor pass over a server that never started.
        if (posix_spawnp(&pid_, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        // With our copy of the write end closed, a server that dies early ends the pipe: read
        // returns 0 and the loop stops instead of using up its time.
        close(fds[1]);
        std::string number;
        // Reads one byte at a time up to the line end, so "99" and a newline give ":99". name_ is
        // set only when the newline arrives; half a number is never used.
        for (int waited = 0; pid_ > 0 && waited < 10000; waited += 100) {
            pollfd p{fds[0], POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            char c;
            if (read(fds[0], &c, 1) != 1) break;
            if (c == '\n') {
                name_ = ":" + number;
                break;
            }
            number += c;
        }
        close(fds[0]);
        if (!name_.empty()) dpy_ = XOpenDisplay(name_.c_str());
    }
    // The connection is closed before the server is stopped, because Xlib ends the process when a
    // server goes away under an open connection. The server gets 5 seconds to exit after SIGTERM,
    // then SIGKILL; both ways it is reaped with waitpid.
    ~PrivateServer()
    {
        if (dpy_) XCloseDisplay(dpy_);
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        int status;
        bool gone = WaitFor([&] { return waitpid(pid_, &status, WNOHANG) == pid_; });
        if (!gone) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
        }
    }
    Display* dpy() const { return dpy_; }
    const char* name() const { return name_.c_str(); }
    Window root() const { return DefaultRootWindow(dpy_); }
    Atom atom(const char* n) const { return XInternAtom(dpy_, n, False); }

    // Parent 0 stands for the root window. The fixed place and size, 30,40 and 200 x 100, are what
    // the bring-to-front test compares with later. XSync makes sure the server has handled the
    // requests before another connection looks for the window.
    Window window(const char* wmName, Window parent = 0, bool map = true)
    {
        const Window w = XCreateSimpleWindow(dpy_, parent ? parent : root(), 30, 40, 200, 100, 1, 0, 0);
        if (wmName) XStoreName(dpy_, w, wmName);
        if (map) XMapWindow(dpy_, w);
        XSync(dpy_, False);
        return w;
    }
    void setUtf8Name(Window w, const char* name)
    {
        XChangeProperty(dpy_, w, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(name), int(strlen(name)));
        XSync(dpy_, False);
    }
    void setWindows(Window w, const char* prop, const std::vector<Window>& list, Atom type = XA_WINDOW)
    {
        // Xlib takes format 32 data as an array of long, even where long has 64 bits, so the
        // values are copied into longs first.
        std::vector<long> ids(list.begin(), list.end());
        XChangeProperty(dpy_, w, atom(prop), type, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(ids.data()), int(ids.size()));
        XSync(dpy_, False);
    }
    // IsViewable means that the window and all its ancestors are mapped; IsUnmapped that the
    // window itself is not.
    int mapState(Window w)
    {
        XWindowAttributes a{};
        XGetWindowAttributes(dpy_, w, &a);
        return a.map_state;
    }

private:
    pid_t pid_ = -1;
    std::string name_;
    Display* dpy_ = nullptr;
};

// One server serves the whole suite because starting it is slow compared with a test. What a test
// leaves on it would be seen by the next one, so TearDown has to clean up.
class PrivateDisplayTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server_ = new PrivateServer; }
    static void TearDownTestSuite()
    {
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override
    {
        if (!server_->dpy()) GTEST_SKIP() << "Xvfb could not be started";
        display_.reset(new DisplayVar(server_->name()));
    }
    void TearDown() override
    {
        if (!server_->dpy()) return;
        for (Window w : created_) XDestroyWindow(server_->dpy(), w);
        // The list belongs to the root window, which outlives the test. Left behind, it would
        // steer the search in tests that expect to run without one.
        XDeleteProperty(server_->dpy(), server_->root(), server_->atom("_NET_CLIENT_LIST"));
        XSync(server_->dpy(), False);
        display_.reset();
    }
    Window window(const char* wmName, Window parent = 0, bool map = true)
    {
        const Window w = server_->window(wmName, parent, map);
        created_.push_back(w);
        return w;
    }
    static PrivateServer* server_;
    std::unique_ptr<DisplayVar> display_;
    // Windows for TearDown to destroy. A test that destroys one itself must take it out of here.
    std::vector<Window> created_;
};
PrivateServer* PrivateDisplayTest::server_ = nullptr;

// The near misses differ by a missing last letter, a trailing blank and a leading letter. Once the
// exact title exists, its prefixes and the empty string must still find nothing.
TEST_F(PrivateDisplayTest, TitleMustMatchExactly)
{
    window("plqTerm for QVLN/920");
    window("plqTerm for QVLN/920M ");
    window("xplqTerm for QVLN/920M");
    EXPECT_FALSE(plat::FindTopLevelWindow(kTitle));
    EXPECT_FALSE(plat::BringWindowToFront(kTitle));
    window(kTitle);
    EXPECT_TRUE(plat::FindTopLevelWindow(kTitle));
    EXPECT_FALSE(plat::FindTopLevelWindow("plqTerm for QVLN/92"));
    EXPECT_FALSE(plat::FindTopLevelWindow("plqTerm"));
    EXPECT_FALSE(plat::FindTopLevelWindow(""));
}

TEST_F(PrivateDisplayTest, BringToFrontMapsAnIconifiedWindowWithoutMovingIt)
{
    Window w = window(kTitle);
    XIconifyWindow(server_->dpy(), w, DefaultScreen(server_->dpy()));
    XUnmapWindow(server_->dpy(), w); // no window manager here to do it
    XSync(server_->dpy(), False);
    ASSERT_EQ(server_->mapState(w), IsUnmapped);
    EXPECT_TRUE(plat::FindTopLevelWindow(kTitle)); // hidden windows count too

    Window other = window("covering window"); // created later, so it is above w
    EXPECT_TRUE(plat::BringWindowToFront(kTitle));
    XSync(server_->dpy(), False);
    EXPECT_EQ(server_->mapState(w), IsViewable);
    Window root, parent, *kids = nullptr;
    unsigned int n = 0;
    // XQueryTree lists the children from the bottom of the stack to the top, so the last one is
    // the front window.
    ASSERT_TRUE(XQueryTree(server_->dpy(), server_->root(), &root, &parent, &kids, &n));
    ASSERT_GT(n, 0u);
    EXPECT_EQ(kids[n - 1], w); // top of the stacking order
    XFree(kids);
    (void)other;

    int x, y;
    unsigned int width, height, border, depth;
    // Position and size must be those the window was created with; the one-pixel border is
    // reported apart from the width and height.
    XGetGeometry(server_->dpy(), w, &root, &x, &y, &width, &height, &border, &depth);
    EXPECT_EQ(x, 30);
    EXPECT_EQ(y, 40);
    EXPECT_EQ(width, 200u);
    EXPECT_EQ(height, 100u);
}

TEST_F(PrivateDisplayTest, Utf8NameIsPreferredOverWmName)
{
    const char* utf8 = "\xe7\xab\xaf\xe6\x9c\xab plqTerm";
    Window w = window("legacy name");
    server_->setUtf8Name(w, utf8);
    EXPECT_TRUE(plat::FindTopLevelWindow(QString::fromUtf8(utf8)));
    EXPECT_FALSE(plat::FindTopLevelWindow("legacy name"));
    // The literal is split because a hex escape takes every hex digit that follows, and the "e"
    // would become part of it.
    window("Gr\xf6\xdf" "e"); // WM_NAME is Latin-1
    EXPECT_TRUE(plat::FindTopLevelWindow(QString::fromUtf8("Größe")));
}

TEST_F(PrivateDisplayTest, ClientListIsUsedWhenPresent)
{
    Window frame = window(nullptr);
    Window client = window(kTitle, frame);
    window("not managed");
    Window gone = window("destroyed");
    XDestroyWindow(server_->dpy(), gone);
    // Drops the entry of the destroyed window, which is the last one as it was created last.
    created_.pop_back();
    // The stale entry comes first, so the search has to get past it to reach the client.
    server_->setWindows(server_->root(), "_NET_CLIENT_LIST", {gone, client});
    EXPECT_TRUE(plat::FindTopLevelWindow(kTitle));          // below a frame, found through the list
    EXPECT_FALSE(plat::FindTopLevelWindow("not managed"));  // not in the list
    EXPECT_FALSE(plat::FindTopLevelWindow("destroyed"));    // a stale entry is skipped, no X error ends us
    EXPECT_TRUE(plat::BringWindowToFront(kTitle));
    EXPECT_EQ(server_->mapState(client), IsViewable);
}

TEST_F(PrivateDisplayTest, WithoutClientListOnlyTopLevelsAndFramedClientsCount)
{
    Window frame = window(nullptr);
    Window client = window("framed client", frame);
    // Window managers put WM_STATE on the client windows they manage; 1 is the normal state and 0
    // means no icon window. "inner child" below lacks the property, which is all that sets it
    // apart from this framed client.
    server_->setWindows(client, "WM_STATE", {1, 0}, server_->atom("WM_STATE"));
    Window parent = window("some parent");
    window("inner child", parent);
    EXPECT_TRUE(plat::FindTopLevelWindow("framed client"));
    EXPECT_TRUE(plat::FindTopLevelWindow("some parent"));
    EXPECT_FALSE(plat::FindTopLevelWindow("inner child"));
}

TEST(Windows, NoDisplayFindsNothing)
{
    {
        DisplayVar none(nullptr);
        EXPECT_FALSE(plat::FindTopLevelWindow(kTitle));
        EXPECT_FALSE(plat::BringWindowToFront(kTitle));
    }
    {
        // Here DISPLAY is set but names a server that is not expected to exist, so the failure
        // comes from connecting and not from a missing variable.
        DisplayVar bad(":31999");
        EXPECT_FALSE(plat::FindTopLevelWindow(kTitle));
    }
}

// The application's own windows, on the display the test runs on.
TEST(Windows, FindsAQtWindow)
{
    if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs the xcb platform";
    QWidget w;
    const QString title = QString::fromUtf8("plqTerm for QVLN/920M \xe7\xab\xaf");
    w.setWindowTitle(title);
    w.resize(240, 120);
    w.show();
    // Showing a window takes effect on the server only after events are exchanged, so the search
    // is repeated while WaitFor runs them.
    EXPECT_TRUE(WaitFor([&] { return plat::FindTopLevelWindow(title); }));
    EXPECT_TRUE(plat::BringWindowToFront(title));
    // The same widget comes back under a plain ASCII title, so a changed title must be found as
    // well as the first one with its non-ASCII character.
    w.hide();
    w.setWindowTitle(kTitle);
    w.show();
    EXPECT_TRUE(WaitFor([&] { return plat::FindTopLevelWindow(kTitle); }));
    EXPECT_TRUE(plat::BringWindowToFront(kTitle));
}

} // namespace
