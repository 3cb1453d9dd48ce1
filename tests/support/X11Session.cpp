/*
 * Runs a private Xvfb server, starts programs on it, and looks at and operates their windows. The
 * constructor learns the display number from the server through a pipe; programs and tools then
 * get it as DISPLAY, while the session's own queries go through one Xlib connection opened on
 * first use. Input is sent by running xdotool, and its effect is checked over that connection.
 * Every program started is kept in started_ until its exit is collected, so that StopAll can end
 * those left over before it stops the server.
 */
#include "X11Session.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <stdexcept>
#include <thread>
#include <utility>

#include "ChildProcess.h"
#include "Polling.h"

namespace e2e {

namespace {

// Windows may vanish while they are being looked at; that is no failure.
int IgnoreXErrors(Display*, XErrorEvent*) { return 0; }

void SleepMs(int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

// The window's name as the program set it: the UTF-8 _NET_WM_NAME, else WM_NAME.
std::string NameOf(Display* display, Window window) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    const Atom netWmName = XInternAtom(display, "_NET_WM_NAME", False);
    std::string name;
    // The length counts 32-bit units, so at most 4096 bytes of the name are read. Text has format
    // 8; anything else leaves the name empty and leads to WM_NAME.
    if (XGetWindowProperty(display, window, netWmName, 0, 1024, False, AnyPropertyType, &type, &format, &count,
                           &remaining, &data) == Success &&
        data && format == 8)
        name.assign(reinterpret_cast<char*>(data), count);
    if (data)
        XFree(data);
    if (!name.empty())
        return name;
    XTextProperty text{};
    if (XGetWMName(display, window, &text) && text.value) {
        name.assign(reinterpret_cast<char*>(text.value), text.nitems);
        XFree(text.value);
    }
    return name;
}

}  // namespace

// With -displayfd the server picks a free display number itself and writes it to the pipe, so
// sessions running side by side do not compete for one number.
X11Session::X11Session(int screenWidth, int screenHeight, WindowManager windowManager) {
    int fds[2];
    if (pipe(fds) != 0)
        throw std::runtime_error("pipe");
    ChildStart xvfb;
    // -noreset: by default the server resets whenever its last client
    // leaves, and turns away a program that connects during the reset.
    xvfb.command = {
        XVFB_EXECUTABLE, "-displayfd", std::to_string(fds[1]),
        "-screen",       "0",          std::to_string(screenWidth) + "x" + std::to_string(screenHeight) + "x24",
        "-nolisten",     "tcp",        "-noreset"};
    xvfb.standardError = "/dev/null";
    server_ = StartChild(xvfb);
    // With this copy of the write end closed, read reports the end of the pipe if the server dies
    // early, instead of leaving poll to run into its timeout.
    close(fds[1]);
    std::string number;
    pollfd readable{fds[0], POLLIN, 0};
    char c = 0;
    // The 15 seconds hold for each byte, not for the whole number. The bytes "9", "9" and a
    // newline give "99", and so the display ":99".
    while (poll(&readable, 1, 15000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(fds[0]);
    if (number.empty()) {
        StopChild(server_, SIGKILL);
        throw std::runtime_error("Xvfb did not start");
    }
    display_ = ":" + number;
    // Xlib's default handler ends the process on an X error, for example when a window closes
    // between being listed and being queried. The handler is set for the whole process, not for
    // this connection alone.
    XSetErrorHandler(IgnoreXErrors);
    if (windowManager == WindowManager::Openbox) {
        try {
            StartOpenbox();
        } catch (...) {
            // A constructor that throws gets no destructor call, so the server and whatever was
            // started on it must be stopped here.
            StopAll();
            throw;
        }
    }
}

// Started like every other program of the session, with no user settings;
// ready once it has announced itself on the root window.
void X11Session::StartOpenbox() {
    Start(OPENBOX_EXECUTABLE, {}, "/", {{"XDG_CONFIG_HOME", "/nonexistent"}});
    _XDisplay* display = Connection();
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    const bool ready = WaitUntil(
        [&] {
            Atom type = None;
            int format = 0;
            unsigned long count = 0, remaining = 0;
            unsigned char* data = nullptr;
            XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type, &format,
                               &count, &remaining, &data);
            if (data)
                XFree(data);
            // The property holds a single window id. As long as it is missing, count stays 0 and
            // the wait goes on.
            return count == 1;
        },
        15000);
    if (!ready)
        throw std::runtime_error("openbox did not start");
}

X11Session::~X11Session() { StopAll(); }

// The order matters: the connection is closed while the server still answers, since Xlib ends the
// process when it finds its connection broken. The programs go next and the server they draw on
// goes last.
void X11Session::StopAll() {
    if (connection_)
        XCloseDisplay(connection_);
    for (pid_t pid : started_)
        StopChild(pid, SIGKILL);
    StopChild(server_, SIGTERM);
}

_XDisplay* X11Session::Connection() {
    if (!connection_)
        connection_ = XOpenDisplay(display_.c_str());
    if (!connection_)
        throw std::runtime_error("cannot connect to " + display_);
    return connection_;
}

pid_t X11Session::Start(const std::string& program, const std::vector<std::string>& arguments,
                        const std::filesystem::path& workingDirectory,
                        const std::map<std::string, std::string>& environment) {
    ChildStart start;
    start.command = {program};
    start.command.insert(start.command.end(), arguments.begin(), arguments.end());
    start.workingDirectory = workingDirectory;
    start.setEnvironment = environment;
    return Start(std::move(start));
}

pid_t X11Session::Start(ChildStart start) {
    // Either variable, inherited from the test's own environment, could lead a Qt program to
    // another platform than this X server.
    start.unsetEnvironment.insert(start.unsetEnvironment.end(), {"QT_QPA_PLATFORM", "WAYLAND_DISPLAY"});
    // A caller may name another display, or unset it, to see how a program
    // fares without this one.
    if (std::find(start.unsetEnvironment.begin(), start.unsetEnvironment.end(), "DISPLAY") ==
        start.unsetEnvironment.end())
        start.setEnvironment.try_emplace("DISPLAY", display_);
    const pid_t pid = StartChild(start);
    // Recorded at once, so that StopAll also ends a program whose exit no one waits for.
    started_.push_back(pid);
    return pid;
}

// Collects the exit status, which the system hands out only once: a second call for the same pid
// runs to its timeout and returns nothing. The same empty result means that the program is still
// running.
std::optional<int> X11Session::WaitForExit(pid_t pid, int timeoutMs) {
    std::optional<int> code;
    WaitUntil(
        [&] {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) != pid)
                return false;
            // An exit with 3 gives 3; an end by SIGKILL, signal 9, gives 137, as a shell reports
            // it.
            code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            // Once collected, the pid may be given to another process, so StopAll must no longer
            // signal it.
            std::erase(started_, pid);
            return true;
        },
        timeoutMs);
    return code;
}

namespace {

// Viewable windows of this name among the children of `parent`; a window
// manager's frame is searched for the window it holds.
void FindNamed(_XDisplay* display, Window parent, const std::string& name, int depth, std::vector<WindowInfo>& found) {
    Window rootReturn = 0, parentReturn = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, parent, &rootReturn, &parentReturn, &children, &count))
        return;
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes attributes{};
        // A window that has vanished since the listing, or is not viewable, is skipped together
        // with everything inside it.
        if (!XGetWindowAttributes(display, children[i], &attributes) || attributes.map_state != IsViewable)
            continue;
        if (NameOf(display, children[i]) != name) {
            if (depth > 0)
                FindNamed(display, children[i], name, depth - 1, found);
            continue;
        }
        int x = 0, y = 0;
        Window child = 0;
        // The attributes give a position relative to the parent, which may be a frame. Translating
        // the window's own corner gives screen coordinates, as clicks and screenshots need: a
        // borderless window at 4,20 in such a frame at 100,50 is found at 104,70.
        XTranslateCoordinates(display, children[i], DefaultRootWindow(display), 0, 0, &x, &y, &child);
        found.push_back({children[i], name, x, y, attributes.width, attributes.height});
    }
    if (children)
        XFree(children);
}

}  // namespace

std::vector<WindowInfo> X11Session::Windows(const std::string& name) {
    _XDisplay* display = Connection();
    std::vector<WindowInfo> found;
    // Names are compared on three levels: the root's children (depth 2), their children (1) and
    // their grandchildren (0).
    constexpr int FrameDepth = 2;
    FindNamed(display, DefaultRootWindow(display), name, FrameDepth, found);
    return found;
}

QImage X11Session::WindowIcon(const WindowInfo& window) {
    _XDisplay* display = Connection();
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    const Atom icon = XInternAtom(display, "_NET_WM_ICON", False);
    QImage largest;
    // Xlib delivers format 32 as an array of long, even where long has 64 bits, which is why the
    // values are read as unsigned long below.
    if (XGetWindowProperty(display, window.id, icon, 0, 1 << 22, False, XA_CARDINAL, &type, &format, &count, &remaining,
                           &data) == Success &&
        data && format == 32) {
        // Width, height, then width x height ARGB values, for each size.
        const unsigned long* values = reinterpret_cast<const unsigned long*>(data);
        for (unsigned long at = 0; at + 2 <= count;) {
            const int width = static_cast<int>(values[at]), height = static_cast<int>(values[at + 1]);
            // A 16 x 16 image at 0 ends at 2 + 256 = 258, where the next size begins. An empty
            // size, or one that claims more values than were read, ends the walk and keeps the
            // largest image found so far.
            const unsigned long end = at + 2 + static_cast<unsigned long>(width) * static_cast<unsigned long>(height);
            if (width <= 0 || height <= 0 || end > count)
                break;
            if (width * height > largest.width() * largest.height()) {
                largest = QImage(width, height, QImage::Format_ARGB32);
                for (int y = 0; y < height; ++y)
                    for (int x = 0; x < width; ++x)
                        largest.setPixel(x, y,
                                         static_cast<QRgb>(values[at + 2 + static_cast<unsigned long>(y * width + x)]));
            }
            at = end;
        }
    }
    if (data)
        XFree(data);
    return largest;
}

std::optional<WindowInfo> X11Session::FindWindow(const std::string& name, int timeoutMs) {
    std::optional<WindowInfo> window;
    WaitUntil(
        [&] {
            // XQueryTree lists siblings from the bottom of the stack to the top, so among several
            // top-level windows of this name the lowest one is returned.
            const std::vector<WindowInfo> windows = Windows(name);
            if (!windows.empty())
                window = windows.front();
            return window.has_value();
        },
        timeoutMs);
    return window;
}

bool X11Session::WaitForNoWindow(const std::string& name, int timeoutMs) {
    return WaitUntil([&] { return Windows(name).empty(); }, timeoutMs);
}

QImage X11Session::Screenshot() {
    _XDisplay* display = Connection();
    const Window root = DefaultRootWindow(display);
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, root, &attributes);
    XImage* image = XGetImage(display, root, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (!image)
        return {};
    QImage result(attributes.width, attributes.height, QImage::Format_RGB32);
    if (image->bits_per_pixel == 32) {
        // The view only borrows the XImage's memory, so it has to be copied before XDestroyImage
        // frees it. Other pixel sizes go through the slower XGetPixel loop.
        const QImage view(reinterpret_cast<const uchar*>(image->data), image->width, image->height,
                          image->bytes_per_line, QImage::Format_RGB32);
        result = view.copy();
    } else {
        for (int y = 0; y < image->height; ++y)
            for (int x = 0; x < image->width; ++x)
                result.setPixel(x, y, static_cast<QRgb>(XGetPixel(image, x, y)));
    }
    XDestroyImage(image);
    return result;
}

QImage X11Session::Screenshot(const WindowInfo& window) {
    // Cut out of the whole screen at the place stored in window: whatever covers the window shows
    // too, and a window moved since needs a new WindowInfo.
    return Screenshot().copy(window.x, window.y, window.width, window.height);
}

void X11Session::SavePng(const QImage& image, const std::filesystem::path& path) {
    std::filesystem::create_directories(path.parent_path());
    if (!image.save(QString::fromStdString(path.string()), "PNG"))
        throw std::runtime_error("cannot save " + path.string());
}

void X11Session::RunTool(const std::vector<std::string>& arguments) { RunProgram(XDOTOOL_EXECUTABLE, arguments); }

void X11Session::Wmctrl(const std::vector<std::string>& arguments) { RunProgram(WMCTRL_EXECUTABLE, arguments); }

// Blocks until the tool has ended and collects it here, so it never enters started_. There must be
// at least one argument, because the error message names the first.
void X11Session::RunProgram(const std::string& tool, const std::vector<std::string>& arguments) {
    ChildStart start;
    start.command = {tool};
    start.command.insert(start.command.end(), arguments.begin(), arguments.end());
    start.setEnvironment = {{"DISPLAY", display_}};
    const pid_t pid = StartChild(start);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(tool + " " + arguments.front() + " failed");
}

// xdotool's --sync waits for the pointer to move, and so for good when it is
// already there; this waits for it to be there instead.
void X11Session::MoveMouse(int x, int y) {
    RunTool({"mousemove", std::to_string(x), std::to_string(y)});
    _XDisplay* display = Connection();
    const bool arrived = WaitUntil(
        [&] {
            Window root = 0, child = 0;
            int rootX = -1, rootY = -1, windowX = 0, windowY = 0;
            unsigned int buttons = 0;
            XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rootX, &rootY, &windowX, &windowY,
                          &buttons);
            return rootX == x && rootY == y;
        },
        5000);
    if (!arrived)
        throw std::runtime_error("the pointer did not reach " + std::to_string(x) + "," + std::to_string(y));
}

void X11Session::Press(MouseButton button) { RunTool({"mousedown", std::to_string(static_cast<int>(button))}); }

void X11Session::Release(MouseButton button) { RunTool({"mouseup", std::to_string(static_cast<int>(button))}); }

// MoveMouse returns only once the pointer is at the point and throws otherwise, so the button is
// never pressed somewhere else.
void X11Session::Click(int x, int y, MouseButton button) {
    MoveMouse(x, y);
    Press(button);
    Release(button);
}

// In steps, as a hand moves, so that the program sees the pointer travel.
void X11Session::Drag(int fromX, int fromY, int toX, int toY) {
    MoveMouse(fromX, fromY);
    Press(MouseButton::Left);
    SleepMs(100);
    constexpr int Steps = 5;
    for (int step = 1; step <= Steps; ++step) {
        // Multiplying before dividing makes the last step land exactly. From 100 to 203 the steps
        // go to 120, 141, 161, 182 and 203; dividing first would stop at 200.
        MoveMouse(fromX + (toX - fromX) * step / Steps, fromY + (toY - fromY) * step / Steps);
        SleepMs(30);
    }
    Release(MouseButton::Left);
}

bool X11Session::AnswerBox(const std::string& title, bool accept, int timeoutMs) {
    // Started before the search, so that finding the box and answering it share one time limit.
    // The last round may run past it, as each waits up to 2 seconds for the box to go.
    const Deadline deadline(timeoutMs);
    const std::optional<WindowInfo> box = FindWindow(title, timeoutMs);
    if (!box) {
        std::cerr << "no window '" << title << "' came up\n";
        return false;
    }
    // Compared by id, so that another box with the same title, perhaps opened by the answer
    // itself, does not count as this one staying.
    const auto gone = [&] {
        for (const WindowInfo& window : Windows(title))
            if (window.id == box->id)
                return false;
        return true;
    };
    // A key pressed before the box has taken the focus is lost: it is
    // pressed again for as long as the box stays.
    do {
        try {
            RunTool({"windowfocus", "--sync", std::to_string(box->id)});
            RunTool({"key", accept ? "Return" : "Escape"});
        } catch (const std::runtime_error&) {
            // The box may close between gone's last look and the tool's call, which then fails for
            // want of its window. That counts as answered; a failure while the box is still there
            // is passed on.
            if (gone())
                return true;
            throw;
        }
        if (WaitUntil(gone, 2000))
            return true;
    } while (!deadline.Passed());
    std::cerr << "the window '" << title << "' stayed after its key\n";
    return false;
}

}  // namespace e2e
