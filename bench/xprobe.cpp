// Watches a program on an X display from outside, the way its user sees it, and prints what it
// measured as "name=value" lines:
//   first_paint_ms  start of the program -> first drawing into its first mapped window
//   rss_kb_start    its resident memory once that window has settled
// and, with --login, after typing the password and pressing Enter in that window:
//   login_ms        Enter -> first drawing into the window titled --main-title
//   pings_sent, pings_answered, longest_unanswered_ms
//                   _NET_WM_PING sent to the first window every --ping-ms during the wait
//   repaints_asked, repaints_seen
//                   exposures forced on the first window during the wait, and its redraws
//   rss_kb_after, hwm_kb
//                   resident memory once the main window has settled, and the peak of the run
// and, with --relock as well, after pressing the letter that locks the program in the main
// window and logging in again:
//   lock_ms         the letter -> the main window taken off the screen
//   relogin_ms      Enter -> the main window drawn again
//
//   xprobe [--login PASSWORD [--relock LETTER]] [--main-title TITLE] [--settle-ms N]
//          [--ping-ms N] [--timeout-ms N] -- PROGRAM [ARGS...]
//
// Drawing is seen through a damage object on the root window, which reports every rectangle
// drawn anywhere on the screen; a rectangle counts for a window when it falls inside it after
// the window was mapped. Without a window manager the program's windows are the root's own
// children and their pings come back to the root, where this probe listens.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr double kBurstMs = 3;

double nowMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

[[noreturn]] void fail(const std::string& why) {
    std::fprintf(stderr, "xprobe: %s\n", why.c_str());
    std::exit(2);
}

struct Options {
    std::optional<std::string> password;
    std::optional<std::string> relockLetter;
    std::string mainTitle = "カギリオ";
    double settleMs = 1500;
    double pingMs = 20;
    double exposeMs = 100;
    double timeoutMs = 20000;
    std::vector<char*> command;
};

Options parse(int argc, char** argv) {
    Options options;
    int i = 1;
    for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        const std::string flag = argv[i];
        if (i + 1 >= argc) {
            fail("missing value for " + flag);
        }
        const char* value = argv[++i];
        if (flag == "--login") {
            options.password = value;
        } else if (flag == "--relock") {
            options.relockLetter = value;
        } else if (flag == "--main-title") {
            options.mainTitle = value;
        } else if (flag == "--settle-ms") {
            options.settleMs = std::atof(value);
        } else if (flag == "--ping-ms") {
            options.pingMs = std::atof(value);
        } else if (flag == "--timeout-ms") {
            options.timeoutMs = std::atof(value);
        } else {
            fail("unknown option " + flag);
        }
    }
    for (++i; i < argc; ++i) {
        options.command.push_back(argv[i]);
    }
    if (options.command.empty()) {
        fail("no program given after --");
    }
    options.command.push_back(nullptr);
    return options;
}

long statusKb(pid_t pid, const char* field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line)) {
        if (line.rfind(prefix, 0) == 0) {
            return std::atol(line.c_str() + prefix.size());
        }
    }
    return -1;
}

struct TopWindow {
    int x = 0, y = 0, width = 0, height = 0;
    bool mapped = false;
    double mappedAt = 0;
    double unmappedAt = 0;
    std::optional<double> firstPaint;
    std::optional<double> paintSinceMap;  // the first drawing since it was last mapped
    double lastPaint = 0;
    int paintsSinceMark = 0;  // redraws since the mark was reset
};

class Probe {
  public:
    explicit Probe(const Options& options) : options_(options) {
        display_ = XOpenDisplay(nullptr);
        if (display_ == nullptr) {
            fail("cannot open the display");
        }
        int error = 0;
        int major = 0;
        int minor = 0;
        if (!XDamageQueryExtension(display_, &damageEvent_, &error) ||
            !XTestQueryExtension(display_, &error, &error, &major, &minor)) {
            fail("the display lacks DAMAGE or XTEST");
        }
        root_ = DefaultRootWindow(display_);
        // Answers to pings are sent to the root for StructureNotify or SubstructureRedirect.
        XSelectInput(display_, root_, SubstructureNotifyMask | StructureNotifyMask);
        XDamageCreate(display_, root_, XDamageReportRawRectangles);
        protocols_ = XInternAtom(display_, "WM_PROTOCOLS", False);
        ping_ = XInternAtom(display_, "_NET_WM_PING", False);
        netName_ = XInternAtom(display_, "_NET_WM_NAME", False);
        utf8_ = XInternAtom(display_, "UTF8_STRING", False);
        XSync(display_, False);
    }
    ~Probe() {
        if (child_ > 0) {
            kill(child_, SIGTERM);
            waitpid(child_, nullptr, 0);
        }
        XCloseDisplay(display_);
    }

    int run() {
        start();
        const Window first = waitFor([&] { return firstPaintedWindow(); }, "no window painted");
        std::printf("first_paint_ms=%.1f\n", *windows_[first].firstPaint - startedAt_);
        pumpFor(options_.settleMs);
        std::printf("rss_kb_start=%ld\n", statusKb(child_, "VmRSS"));
        std::printf("idle_pings_answered=%d/%d\n", pingIdle(first, 5), 5);
        if (options_.password) {
            const Window main = logIn(first);
            if (options_.relockLetter) {
                relock(first, main);
            }
        }
        std::fflush(stdout);
        return 0;
    }

  private:
    void start() {
        startedAt_ = nowMs();
        child_ = fork();
        if (child_ == 0) {
            execvp(options_.command[0], options_.command.data());
            std::perror("xprobe: exec");
            _exit(127);
        }
        if (child_ < 0) {
            fail("cannot fork");
        }
    }

    void typePassword(Window login) {
        XSetInputFocus(display_, login, RevertToPointerRoot, CurrentTime);
        XSync(display_, False);
        pumpFor(50);
        for (const char c : *options_.password) {
            tapLetter(c);
            pumpFor(5);
        }
        pumpFor(200);
    }

    void tapLetter(char letter) {
        const char name[2] = {letter, '\0'};
        tap(XKeysymToKeycode(display_, XStringToKeysym(name)));
    }

    // The letter locks the program; the same password opens it again, timed as the first login.
    void relock(Window login, Window main) {
        XSetInputFocus(display_, main, RevertToPointerRoot, CurrentTime);
        XSync(display_, False);
        pumpFor(50);
        const double letterAt = nowMs();
        tapLetter(options_.relockLetter->front());
        waitFor([&] { return windows_[main].mapped ? 0 : main; }, "the main window stayed");
        std::printf("lock_ms=%.1f\n", windows_[main].unmappedAt - letterAt);
        waitFor([&] { return windows_[login].paintSinceMap ? login : 0; },
                "the login window did not come back");
        pumpFor(options_.settleMs);
        typePassword(login);
        const double enterAt = nowMs();
        tap(XKeysymToKeycode(display_, XK_Return));
        waitFor([&] { return windows_[main].paintSinceMap ? main : 0; },
                "the main window did not come back");
        std::printf("relogin_ms=%.1f\n", *windows_[main].paintSinceMap - enterAt);
    }

    Window logIn(Window login) {
        typePassword(login);
        windows_[login].paintsSinceMark = 0;
        const double enterAt = nowMs();
        tap(XKeysymToKeycode(display_, XK_Return));
        Window main = 0;
        double nextPing = enterAt;
        double nextExpose = enterAt + options_.exposeMs;
        double lastAnswer = enterAt;
        double longestGap = 0;
        while (true) {
            const double now = nowMs();
            if (now - enterAt > options_.timeoutMs) {
                fail("the main window was not painted");
            }
            if (main == 0) {
                main = paintedWindowTitled(options_.mainTitle, enterAt);
            }
            if (main != 0) {
                break;
            }
            if (now >= nextPing) {
                sendPing(login);
                nextPing += options_.pingMs;
            }
            if (now >= nextExpose && windows_[login].mapped) {
                XClearArea(display_, login, 0, 0, 0, 0, True);
                ++exposesAsked_;
                nextExpose += options_.exposeMs;
            }
            XFlush(display_);
            const int answersBefore = answered_;
            pumpUntil(std::min(nextPing, nextExpose));
            if (answered_ > answersBefore) {
                longestGap = std::max(longestGap, nowMs() - lastAnswer);
                lastAnswer = nowMs();
            }
        }
        const double paintedAt = *windows_[main].firstPaint;
        longestGap = std::max(longestGap, paintedAt - lastAnswer);
        std::printf("login_ms=%.1f\n", paintedAt - enterAt);
        std::printf("pings_sent=%d\npings_answered=%d\nlongest_unanswered_ms=%.1f\n", pingsSent_,
                    answered_, longestGap);
        std::printf("repaints_asked=%d\nrepaints_seen=%d\n", exposesAsked_,
                    windows_[login].paintsSinceMark);
        pumpFor(options_.settleMs);
        std::printf("rss_kb_after=%ld\nhwm_kb=%ld\n", statusKb(child_, "VmRSS"),
                    statusKb(child_, "VmHWM"));
        return main;
    }

    // The same pings while nothing runs: shows the window answers them at all.
    int pingIdle(Window window, int count) {
        const int before = answered_;
        for (int i = 0; i < count; ++i) {
            sendPing(window);
            XFlush(display_);
            pumpFor(options_.pingMs);
        }
        pumpFor(100);
        const int idleAnswers = answered_ - before;
        answered_ = before;
        pingsSent_ = 0;
        return idleAnswers;
    }

    void tap(KeyCode key) {
        XTestFakeKeyEvent(display_, key, True, CurrentTime);
        XTestFakeKeyEvent(display_, key, False, CurrentTime);
        XFlush(display_);
    }

    void sendPing(Window window) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = protocols_;
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(ping_);
        event.xclient.data.l[1] = ++pingsSent_;  // the answer carries it back
        event.xclient.data.l[2] = static_cast<long>(window);
        XSendEvent(display_, window, False, NoEventMask, &event);
    }

    template <typename Find>
    Window waitFor(Find find, const char* failure) {
        const double until = nowMs() + options_.timeoutMs;
        while (nowMs() < until) {
            if (const Window found = find()) {
                return found;
            }
            pumpUntil(nowMs() + 50);
        }
        fail(failure);
    }

    Window firstPaintedWindow() const {
        Window first = 0;
        double at = 0;
        for (const auto& [window, top] : windows_) {
            if (top.firstPaint && (first == 0 || *top.firstPaint < at)) {
                first = window;
                at = *top.firstPaint;
            }
        }
        return first;
    }

    Window paintedWindowTitled(const std::string& title, double after) {
        for (const auto& [window, top] : windows_) {
            if (top.firstPaint && *top.firstPaint >= after && titleOf(window) == title) {
                return window;
            }
        }
        return 0;
    }

    std::string titleOf(Window window) {
        Atom type = None;
        int format = 0;
        unsigned long items = 0;
        unsigned long left = 0;
        unsigned char* data = nullptr;
        std::string title;
        if (XGetWindowProperty(display_, window, netName_, 0, 1024, False, utf8_, &type, &format,
                               &items, &left, &data) == Success &&
            data != nullptr) {
            title.assign(reinterpret_cast<char*>(data), items);
        }
        if (data != nullptr) {
            XFree(data);
        }
        return title;
    }

    void pumpFor(double ms) { pumpUntil(nowMs() + ms); }

    // Handles events until the given time; polls the connection, never sleeps blindly.
    void pumpUntil(double until) {
        while (true) {
            while (XPending(display_) > 0) {
                XEvent event;
                XNextEvent(display_, &event);
                handle(event);
            }
            const double left = until - nowMs();
            if (left <= 0) {
                return;
            }
            pollfd connection{ConnectionNumber(display_), POLLIN, 0};
            poll(&connection, 1, static_cast<int>(left) + 1);
        }
    }

    void handle(const XEvent& event) {
        const double at = nowMs();
        switch (event.type) {
            case CreateNotify: {
                const XCreateWindowEvent& created = event.xcreatewindow;
                TopWindow& top = windows_[created.window];
                top.x = created.x;
                top.y = created.y;
                top.width = created.width;
                top.height = created.height;
                return;
            }
            case ConfigureNotify: {
                const XConfigureEvent& moved = event.xconfigure;
                if (auto found = windows_.find(moved.window); found != windows_.end()) {
                    found->second.x = moved.x;
                    found->second.y = moved.y;
                    found->second.width = moved.width;
                    found->second.height = moved.height;
                }
                return;
            }
            case MapNotify:
                if (auto found = windows_.find(event.xmap.window); found != windows_.end()) {
                    found->second.mapped = true;
                    found->second.mappedAt = at;
                    found->second.paintSinceMap.reset();
                }
                return;
            case UnmapNotify:
                if (auto found = windows_.find(event.xunmap.window); found != windows_.end()) {
                    found->second.mapped = false;
                    found->second.unmappedAt = at;
                    found->second.paintSinceMap.reset();
                }
                return;
            case ClientMessage:
                if (event.xclient.message_type == protocols_ &&
                    static_cast<Atom>(event.xclient.data.l[0]) == ping_ &&
                    event.xclient.window == root_) {
                    ++answered_;
                }
                return;
            default:
                break;
        }
        if (event.type == damageEvent_ + XDamageNotify) {
            const auto& damage = reinterpret_cast<const XDamageNotifyEvent&>(event);
            noteDrawing(damage.area, at);
        }
    }

    // The root's damage is in screen coordinates: it counts for each mapped window it touches.
    void noteDrawing(const XRectangle& area, double at) {
        for (auto& [window, top] : windows_) {
            const bool inside = top.mapped && area.x < top.x + top.width &&
                                area.x + area.width > top.x && area.y < top.y + top.height &&
                                area.y + area.height > top.y;
            if (!inside) {
                continue;
            }
            if (!top.firstPaint) {
                top.firstPaint = at;
            }
            if (!top.paintSinceMap) {
                top.paintSinceMap = at;
            }
            // One redraw reaches us as several rectangles in a burst.
            if (at - top.lastPaint > kBurstMs) {
                ++top.paintsSinceMark;
            }
            top.lastPaint = at;
        }
    }

    const Options& options_;
    Display* display_ = nullptr;
    Window root_ = 0;
    int damageEvent_ = 0;
    Atom protocols_ = None;
    Atom ping_ = None;
    Atom netName_ = None;
    Atom utf8_ = None;
    pid_t child_ = -1;
    double startedAt_ = 0;
    std::map<Window, TopWindow> windows_;
    int pingsSent_ = 0;
    int answered_ = 0;
    int exposesAsked_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    const Options options = parse(argc, argv);
    Probe probe(options);
    return probe.run();
}
