// A private X server with the programs started on it: find windows, take
// screenshots, send real mouse input and answer message boxes. Everything
// started is killed when the session ends.
#pragma once

#include <QImage>

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ChildProcess.h"

struct _XDisplay;  // NOLINT(bugprone-reserved-identifier): Xlib names its display so

namespace e2e {

struct WindowInfo {
    unsigned long id = 0;
    std::string name;
    int x = 0;  // on the screen
    int y = 0;
    int width = 0;
    int height = 0;
};

enum class MouseButton { Left = 1, Middle = 2, Right = 3, Back = 8 };

// A bare X server, or one with a light window manager (openbox) running.
enum class WindowManager { None, Openbox };

class X11Session {
public:
    // Starts Xvfb on a free display (-displayfd) with a screen of this size,
    // and the window manager on it once the server is up.
    X11Session(int screenWidth, int screenHeight, WindowManager windowManager = WindowManager::None);
    ~X11Session();
    X11Session(const X11Session&) = delete;
    X11Session& operator=(const X11Session&) = delete;

    const std::string& Display() const { return display_; }

    // Starts a program in a working directory with DISPLAY set to this server
    // and the given variables (XDG_CONFIG_HOME, ...) added; returns its pid.
    pid_t Start(const std::string& program, const std::vector<std::string>& arguments,
                const std::filesystem::path& workingDirectory, const std::map<std::string, std::string>& environment);
    // The same with all a ChildStart can say (standard error, another user, ...).
    pid_t Start(ChildStart start);
    // The exit code (128 + signal when killed), or nothing when the process is
    // still running after the time-out.
    std::optional<int> WaitForExit(pid_t pid, int timeoutMs);

    // Viewable top-level windows whose name is exactly this (inside the
    // window manager's frames too).
    std::vector<WindowInfo> Windows(const std::string& name);
    // The largest picture of the window's icon (_NET_WM_ICON); null when the
    // window has none.
    QImage WindowIcon(const WindowInfo& window);
    // Waits for a viewable window of this name.
    std::optional<WindowInfo> FindWindow(const std::string& name, int timeoutMs);
    // Waits until no viewable window has this name.
    bool WaitForNoWindow(const std::string& name, int timeoutMs);

    QImage Screenshot();
    QImage Screenshot(const WindowInfo& window);
    static void SavePng(const QImage& image, const std::filesystem::path& path);

    // Real input through xdotool, in screen coordinates.
    void MoveMouse(int x, int y);
    void Press(MouseButton button);
    void Release(MouseButton button);
    void Click(int x, int y, MouseButton button);
    void Drag(int fromX, int fromY, int toX, int toY);
    // Answers a message box of this title: Return presses its default button
    // (OK), Escape cancels. False when no such box came up in time.
    bool AnswerBox(const std::string& title, bool accept, int timeoutMs);
    // Asks the window manager through wmctrl (-r NAME -b add,maximized_vert, ...).
    void Wmctrl(const std::vector<std::string>& arguments);

private:
    void RunTool(const std::vector<std::string>& arguments);
    void RunProgram(const std::string& tool, const std::vector<std::string>& arguments);
    void StartOpenbox();
    // Ends every program started and the server.
    void StopAll();
    _XDisplay* Connection();

    pid_t server_ = -1;
    std::string display_;
    _XDisplay* connection_ = nullptr;
    std::vector<pid_t> started_;
};

}  // namespace e2e
