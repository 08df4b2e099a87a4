// Test support for window tests: a private Xvfb started when DISPLAY is unset, and X window read-back.
#include "tests/host/window/XServer.h"

// gtest before Xlib: Xlib's macros (None, Bool) break gtest's templates.
#include <gtest/gtest.h>
// clang-format off
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
// clang-format on
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace xtest {

namespace {

// Gives window tests an X display and reads back what it shows. A global gtest environment keeps a
// DISPLAY that is already set; otherwise it forks Xvfb, reads the number the server picked from a
// pipe and exports it as DISPLAY. The outcome is kept in s_reason, where empty means usable; it
// starts with a text, so asking before the environment has run gives a reason to skip. The two
// window functions open their own connection through DISPLAY on each call and close it before they
// return.
std::string s_reason = "the X test environment did not run";

// Returns the first executable dir/name in PATH order, or an empty string. An unset PATH falls
// back to two usual directories, and empty entries are skipped. With "/a:/b" the pieces end at 2
// and 5; start then becomes 6, past the size of 5, and the loop ends.
std::string findInPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string p = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= p.size()) {
        size_t end = p.find(':', start);
        if (end == std::string::npos) end = p.size();
        std::string dir = p.substr(start, end - start);
        if (!dir.empty()) {
            std::string file = dir + "/" + name;
            if (access(file.c_str(), X_OK) == 0) return file;
        }
        start = end + 1;
    }
    return "";
}

bool canOpen(const std::string& name) {
    Display* d = XOpenDisplay(name.c_str());
    if (!d) return false;
    XCloseDisplay(d);
    return true;
}

// Our own server on a free display: Xvfb picks the number itself (-displayfd), so parallel test runs
// do not race for one.
class XvfbEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        // An empty DISPLAY counts as unset. When it is set, _pid stays -1, so TearDown leaves that
        // server and the variable alone.
        if (display && *display) {
            s_reason.clear();
            return;
        }
        std::string xvfb = findInPath("Xvfb");
        if (xvfb.empty()) {
            // A missing Xvfb only sets the reason, so window tests skip; the later problems go
            // through fail and count as test failures.
            s_reason = "no DISPLAY and no Xvfb binary in PATH (install the xvfb package)";
            return;
        }
        int fds[2];
        if (pipe(fds) != 0) {
            fail("pipe failed");
            return;
        }
        _pid = fork();
        if (_pid == 0) {
            close(fds[0]);
            int null = open("/dev/null", O_WRONLY);
            if (null >= 0) {
                dup2(null, 1);
                dup2(null, 2);
            }
            // The write end of the pipe stays open across exec, so the server can be given its
            // descriptor number as text.
            std::string fd = std::to_string(fds[1]);
            execl(xvfb.c_str(), "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1400x800x24", "-nolisten",
                  "tcp", static_cast<char*>(nullptr));
            // Reached only when exec fails. _exit skips the exit handlers and stdio buffers that
            // the child copied from the test process.
            _exit(127);
        }
        // The parent has to drop its write end, or the read below would not see end of file when
        // the child dies.
        close(fds[1]);
        if (_pid < 0) {
            close(fds[0]);
            fail("fork failed");
            return;
        }
        // The display number, then a newline, once the server listens.
        std::string number;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd p{fds[0], POLLIN, 0};
            // A timeout or an interrupted poll just tries again, in steps of 200 ms, until the
            // deadline.
            if (poll(&p, 1, 200) <= 0) continue;
            char c = 0;
            if (read(fds[0], &c, 1) != 1) break;
            if (c == '\n') break;
            // The bytes '9', '9' and a newline give "99", and so the display name ":99".
            number += c;
        }
        close(fds[0]);
        if (number.empty()) {
            fail("Xvfb gave no display number");
            return;
        }
        std::string name = ":" + number;
        if (!canOpen(name)) {
            fail("Xvfb display " + name + " cannot be opened");
            return;
        }
        // The 1 overwrites a DISPLAY that is set but empty. Processes started later inherit the
        // value.
        setenv("DISPLAY", name.c_str(), 1);
        s_reason.clear();
    }

    // Also called by fail. Resetting _pid turns the later call by gtest into a no-op, and waitpid
    // reaps the server so no zombie is left.
    void TearDown() override {
        if (_pid <= 0) return;
        kill(_pid, SIGTERM);
        int status = 0;
        waitpid(_pid, &status, 0);
        _pid = -1;
        unsetenv("DISPLAY");
    }

private:
    void fail(const std::string& why) {
        s_reason = why;
        ADD_FAILURE() << why;
        TearDown();
    }

    pid_t _pid = -1;
};

// gtest takes ownership of the environment and deletes it, so nothing here may.
[[maybe_unused]] ::testing::Environment* const s_environment =
    ::testing::AddGlobalTestEnvironment(new XvfbEnvironment);

int s_xError = 0;
// Stores the code so that captureWindowRGB can name it in its reason; Xlib ignores the return
// value.
int recordError(Display*, XErrorEvent* e) {
    s_xError = e->error_code;
    return 0;
}

// Number of zero bits below the mask: 0xFF0000 gives 16. An empty mask gives 0 instead of looping
// forever.
int shiftOf(unsigned long mask) {
    int s = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        ++s;
    }
    return s;
}

}  // namespace

const std::string& displayUnavailableReason() {
    return s_reason;
}

unsigned long findWindowOfProcess(pid_t pid) {
    Display* d = XOpenDisplay(nullptr);
    if (!d) return 0;
    // True means look up only: when nobody has created the atom the result is None, and no window
    // can carry the property.
    Atom pidAtom = XInternAtom(d, "_NET_WM_PID", True);
    unsigned long found = 0;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (pidAtom != None && XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count)) {
        for (unsigned int i = 0; i < count && !found; ++i) {
            Atom type = 0;
            int format = 0;
            unsigned long items = 0, left = 0;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(d, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items,
                                   &left, &data) == Success &&
                data && items == 1 && format == 32) {
                XWindowAttributes a;
                // Xlib hands out format 32 data as an array of long, even where long has 64 bits,
                // so the cast must be to unsigned long.
                if (pid_t(*reinterpret_cast<unsigned long*>(data)) == pid &&
                    XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable)
                    found = children[i];
            }
            if (data) XFree(data);
        }
        if (children) XFree(children);
    }
    XCloseDisplay(d);
    return found;
}

bool captureWindowRGB(unsigned long window, int& width, int& height, std::vector<unsigned char>& rgb,
                      std::string& why) {
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        why = "cannot open the display";
        return false;
    }
    // A window that went away gives an X error, not an exit.
    XErrorHandler old = XSetErrorHandler(recordError);
    s_xError = 0;
    bool ok = false;
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, window, &a)) {
        why = "no such window";
    } else if (XImage* img =
                   XGetImage(d, window, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap)) {
        width = a.width;
        height = a.height;
        rgb.resize(size_t(width) * height * 3);
        int rs = shiftOf(img->red_mask), gs = shiftOf(img->green_mask), bs = shiftOf(img->blue_mask);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                unsigned long p = XGetPixel(img, x, y);
                unsigned char* out = &rgb[(size_t(y) * width + x) * 3];
                // With a red mask of 0xFF0000, the pixel 0x1E285A gives 0x1E, which is 30. Values
                // are shifted but not scaled, so channels are expected to have 8 bits.
                out[0] = (unsigned char)((p & img->red_mask) >> rs);
                out[1] = (unsigned char)((p & img->green_mask) >> gs);
                out[2] = (unsigned char)((p & img->blue_mask) >> bs);
            }
        }
        XDestroyImage(img);
        ok = true;
    } else {
        why = "XGetImage failed (X error " + std::to_string(s_xError) + ")";
    }
    // Brings in errors still on their way while recordError is installed; after the next line they
    // would reach the old handler.
    XSync(d, False);
    XSetErrorHandler(old);
    XCloseDisplay(d);
    return ok;
}

}  // namespace xtest
