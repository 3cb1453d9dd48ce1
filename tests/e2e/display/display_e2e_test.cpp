// The display and port menus and the window drag, driven by real mouse input
// on the real program, with simulated meters answering on its ports.
#include <gtest/gtest.h>

#include <QColor>
#include <QRect>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "Polling.h"
#include "Readout.h"
#include "WholeProgram.h"
#include "X11Session.h"

namespace {

namespace fs = std::filesystem;

constexpr int ScreenWidth = 1280;
constexpr int ScreenHeight = 1024;
constexpr int RowHeight = 16;
constexpr int WaitMs = StateWaitMs;

// White text on the near-black background.
int TextPixels(const QImage& image, const QRect& area) {
    return e2e::CountPixels(image, area, [](const QColor& c) { return c.lightness() > 180; });
}

// Lit segments of the red digits.
int DigitPixels(const QImage& image, const QRect& area) {
    return e2e::CountPixels(image, area,
                            [](const QColor& c) { return c.red() > 150 && c.green() < 90 && c.blue() < 90; });
}

// The program in a fresh working directory (default settings: COM9, 100 ms
// cycle) with a simulated meter answering 654 (65.4 dB) on COM9, on a bare X
// server or under a window manager.
class DisplayProgramTest : public ::testing::Test {
protected:
    explicit DisplayProgramTest(e2e::WindowManager windowManager = e2e::WindowManager::None)
        : program_({ScreenWidth, ScreenHeight, windowManager}) {}

    void SetUp() override {
        StartMeter("COM9", "654");
        ASSERT_TRUE(program_.StartAndWaitForWindow());
        window_ = program_.Window();
        ASSERT_TRUE(WaitUntil([this] { return DigitPixels(Shot(), QRect(1, 56, 905, 400)) > 1000; }, WaitMs))
            << "the meter's reading never appeared";
    }

    // Starts a meter on the port; returns its log.
    fs::path StartMeter(const std::string& port, const std::string& values) {
        EXPECT_TRUE(program_.StartMeter(port, {"--values", values}).Ready());
        return root_ / (port + ".log");
    }

    QImage Shot() { return session_.Screenshot(window_); }
    void Save(const QImage& image, const std::string& name) {
        e2e::X11Session::SavePng(image, fs::path(SCREENSHOT_DIR) / name);
    }
    e2e::WindowInfo Current() {
        const std::vector<e2e::WindowInfo> windows = session_.Windows("Form_main");
        return windows.size() == 1 ? windows[0] : e2e::WindowInfo{};
    }
    // Clicks at a point of the window.
    void ClickAt(int x, int y, e2e::MouseButton button) { session_.Click(window_.x + x, window_.y + y, button); }
    // Moves over a menu row, as a hand does, then clicks it.
    void PointAndClick(int x, int y) {
        session_.MoveMouse(window_.x + x, window_.y + y - 4);
        ClickAt(x, y, e2e::MouseButton::Left);
    }
    // Opens the display menu and presses one of its rows.
    void ChooseDisplayRow(int row) {
        ClickAt(450, 300, e2e::MouseButton::Right);
        const int menuTop = window_.height - 150;
        ASSERT_TRUE(WaitUntil([&] { return TextPixels(Shot(), QRect(2, menuTop, 127, 150)) > 100; }, WaitMs))
            << "the display menu did not open";
        Save(Shot(), "display-menu-row" + std::to_string(row) + ".png");
        const int rowY = menuTop + row * RowHeight + RowHeight / 2;
        PointAndClick(40, rowY);
    }

    WholeProgram program_;
    e2e::X11Session& session_ = program_.Session();
    const fs::path root_ = program_.Root();
    e2e::WindowInfo window_;
};

TEST_F(DisplayProgramTest, DisplayMenuSwitchesMaximumHoldOnAndRestoresInitialSize) {
    const QRect holdText(136, window_.height - 20, 60, 16);
    ASSERT_EQ(TextPixels(Shot(), holdText), 0);

    ChooseDisplayRow(4);
    EXPECT_TRUE(WaitUntil([&] { return TextPixels(Shot(), holdText) > 20; }, WaitMs)) << "no maximum-hold text";
    Save(Shot(), "maximum-hold.png");
    EXPECT_TRUE(WaitUntil([&] { return TextPixels(Shot(), QRect(2, window_.height - 150, 127, 140)) == 0; }, WaitMs))
        << "the display menu stayed open";

    ChooseDisplayRow(3);
    EXPECT_TRUE(WaitUntil([&] { return Current().width == 918; }, WaitMs));
    const e2e::WindowInfo resized = Current();
    EXPECT_EQ(resized.x, (ScreenWidth - 918) / 2);
    EXPECT_EQ(resized.y, (ScreenHeight - 536) / 2);
    EXPECT_EQ(resized.height, 536);
    window_ = resized;
    // Laid out for the new size: the next reading shows again, and the
    // status row with the maximum-hold text sits 20 above the new bottom.
    EXPECT_TRUE(WaitUntil(
        [&] {
            const QImage shot = Shot();
            return DigitPixels(shot, QRect(1, 56, 905, 400)) > 1000 && TextPixels(shot, QRect(136, 516, 60, 16)) > 20;
        },
        WaitMs));
    Save(Shot(), "initial-size.png");
}

TEST_F(DisplayProgramTest, PortMenuSwitchesPollingToTheChosenPort) {
    const fs::path com3 = StartMeter("COM3", "1234");
    const QRect portLabel(735, window_.height - 20, 40, 16);
    const QImage before = Shot();
    const QRect listAboveLabel(735, window_.height - 270, 57, 240);
    ASSERT_EQ(TextPixels(before, listAboveLabel), 0);

    ClickAt(740, window_.height - 14, e2e::MouseButton::Left);
    ASSERT_TRUE(WaitUntil([&] { return TextPixels(Shot(), listAboveLabel) > 100; }, WaitMs))
        << "the port menu did not open";
    Save(Shot(), "port-menu.png");
    const int com3Row = 2;
    const int rowY = window_.height - 270 + com3Row * RowHeight + RowHeight / 2;
    PointAndClick(750, rowY);

    EXPECT_TRUE(WaitUntil([&] { return FileText(com3).find("request") != std::string::npos; }, WaitMs))
        << "nothing polled COM3";
    EXPECT_TRUE(WaitUntil([&] { return TextPixels(Shot(), listAboveLabel) == 0; }, WaitMs))
        << "the port menu stayed open";
    EXPECT_TRUE(WaitUntil([&] { return Shot().copy(portLabel) != before.copy(portLabel); }, WaitMs))
        << "the port label did not change";
    Save(Shot(), "port-chosen.png");
}

TEST_F(DisplayProgramTest, DragOnADigitMovesTheWindowByThePointersTravel) {
    const int fromX = window_.x + 150, fromY = window_.y + 250;
    session_.Drag(fromX, fromY, fromX + 200, fromY - 100);

    // The window follows the pointer's steps as the program takes them.
    EXPECT_TRUE(WaitUntil(
        [&] {
            const e2e::WindowInfo now = Current();
            return now.x == window_.x + 200 && now.y == window_.y - 100;
        },
        WaitMs));
    const e2e::WindowInfo moved = Current();
    EXPECT_EQ(moved.x, window_.x + 200);
    EXPECT_EQ(moved.y, window_.y - 100);
    EXPECT_EQ(moved.width, 910);
    EXPECT_EQ(moved.height, 524);
    window_ = moved;
    const QImage shot = Shot();
    Save(shot, "dragged.png");
    EXPECT_GT(DigitPixels(shot, QRect(1, 56, 905, 400)), 1000);
    EXPECT_EQ(TextPixels(shot, QRect(2, 374, 127, 150)), 0) << "a left press opened the display menu";
}

// The same program under openbox, a light window manager that would
// maximize or resize any window that lets it.
class WindowManagerTest : public DisplayProgramTest {
protected:
    WindowManagerTest() : DisplayProgramTest(e2e::WindowManager::Openbox) {}

    // Waits until the window is at this place and size.
    bool WaitForPlace(int x, int y, int width, int height) {
        return WaitUntil(
            [&] {
                const e2e::WindowInfo now = Current();
                return now.x == x && now.y == y && now.width == width && now.height == height;
            },
            WaitMs);
    }
};

TEST_F(WindowManagerTest, AMaximizeRequestLeavesTheWindowAtItsSizeAndPlace) {
    session_.Wmctrl({"-r", "Form_main", "-b", "add,maximized_vert,maximized_horz"});
    // The window manager handles requests in order: once the move asked for
    // next has happened, the maximize request has been dealt with.
    session_.Wmctrl({"-r", "Form_main", "-e",
                     "0," + std::to_string(window_.x + 10) + "," + std::to_string(window_.y + 10) + ",-1,-1"});
    EXPECT_TRUE(WaitForPlace(window_.x + 10, window_.y + 10, 910, 524))
        << "now " << Current().width << "x" << Current().height << " at " << Current().x << "," << Current().y;
    window_ = Current();
    EXPECT_GT(DigitPixels(Shot(), QRect(1, 56, 905, 400)), 1000);
    Save(Shot(), "wm-maximize-request.png");
}

TEST_F(WindowManagerTest, SizeCommandsDragAndBothMenusWork) {
    ChooseDisplayRow(1);
    EXPECT_TRUE(WaitForPlace(0, (ScreenHeight - 747) / 2, ScreenWidth, 747));
    window_ = Current();
    EXPECT_TRUE(WaitUntil([&] { return DigitPixels(Shot(), QRect(1, 95, 1270, 557)) > 1000; }, WaitMs))
        << "no reading in the maximized layout";

    ChooseDisplayRow(3);
    EXPECT_TRUE(WaitForPlace((ScreenWidth - 918) / 2, (ScreenHeight - 536) / 2, 918, 536));
    window_ = Current();

    const int fromX = window_.x + 150, fromY = window_.y + 250;
    session_.Drag(fromX, fromY, fromX - 100, fromY + 50);
    EXPECT_TRUE(WaitForPlace(window_.x - 100, window_.y + 50, 918, 536));
    window_ = Current();

    const QRect portList(743, window_.height - 270, 57, 240);
    ClickAt(750, window_.height - 14, e2e::MouseButton::Left);
    ASSERT_TRUE(WaitUntil([&] { return TextPixels(Shot(), portList) > 100; }, WaitMs)) << "the port menu did not open";
    PointAndClick(760, window_.height - 270 + 8 * RowHeight + RowHeight / 2);
    EXPECT_TRUE(WaitUntil([&] { return TextPixels(Shot(), portList) == 0; }, WaitMs)) << "the port menu stayed open";
}

TEST_F(WindowManagerTest, MinimizeHidesTheWindowUntilItIsRestored) {
    ChooseDisplayRow(2);
    EXPECT_TRUE(session_.WaitForNoWindow("Form_main", WaitMs)) << "the window was not minimized";
    session_.Wmctrl({"-a", "Form_main"});
    const std::optional<e2e::WindowInfo> back = session_.FindWindow("Form_main", WaitMs);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->width, 910);
    EXPECT_EQ(back->height, 524);
}

TEST_F(WindowManagerTest, TheWindowShowsTheLevelMeterIconOfTheMenuEntry) {
    // The icon follows the first frame.
    QImage icon;
    ASSERT_TRUE(WaitUntil([&] { return !(icon = session_.WindowIcon(window_)).isNull(); }, WaitMs))
        << "the window has no icon";
    Save(icon, "icon.png");
    // The menu's picture: lit red bars on a tile whose corners are clear.
    const int red = e2e::CountPixels(
        icon, icon.rect(), [](const QColor& c) { return c.alpha() > 200 && c.red() > 150 && c.blue() < 100; });
    EXPECT_GT(red, icon.width() * icon.height() / 40) << "no red bars in the icon";
    EXPECT_LT(icon.pixelColor(0, 0).alpha(), 50) << "the icon's corner is not clear";
}

// Extra buttons (back, forward) are no buttons of the program: a back press on
// a row of the open display menu neither chooses the row nor closes the menu.
TEST_F(DisplayProgramTest, ABackButtonPressOnTheDisplayMenuDoesNothing) {
    ClickAt(450, 300, e2e::MouseButton::Right);
    const int menuTop = window_.height - 150;
    const QRect menu(2, menuTop, 127, 150);
    ASSERT_TRUE(WaitUntil([&] { return TextPixels(Shot(), menu) > 100; }, WaitMs)) << "the display menu did not open";
    session_.MoveMouse(window_.x + 40, window_.y + menuTop + 3 * RowHeight + 4);
    session_.Click(window_.x + 40, window_.y + menuTop + 3 * RowHeight + 8, e2e::MouseButton::Back);
    // Presses are handled in order: once the port menu that the next press
    // opens is shown, the back press has been handled.
    ClickAt(740, window_.height - 14, e2e::MouseButton::Left);
    ASSERT_TRUE(WaitUntil([&] { return TextPixels(Shot(), QRect(735, window_.height - 270, 57, 240)) > 100; }, WaitMs))
        << "the port menu did not open";
    EXPECT_EQ(Current().width, 910) << "the back press chose the initial size";
    EXPECT_GT(TextPixels(Shot(), menu), 100) << "the back press closed the display menu";
}

}  // namespace
