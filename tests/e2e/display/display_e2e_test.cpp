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
#include "ScreenPlaces.h"
#include "WholeProgram.h"
#include "X11Session.h"

namespace {

namespace fs = std::filesystem;

constexpr int ScreenWidth = 1280;
constexpr int ScreenHeight = 1024;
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
        ASSERT_TRUE(WaitUntil([this] { return DigitPixels(Shot(), e2e::DigitsArea) > 1000; }, WaitMs))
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
    // The port label's left in the window as it is now.
    int PortLabelLeft() const { return e2e::StatusLabelLeft(&TForm_main::Label_comport, window_.width); }
    // Moves over a menu row, as a hand does, then clicks it.
    void PointAndClick(int x, int y) {
        session_.MoveMouse(window_.x + x, window_.y + y - 4);
        ClickAt(x, y, e2e::MouseButton::Left);
    }
    // Opens the display menu and presses one of its rows.
    void ChooseDisplayRow(int row) {
        ClickAt(e2e::Background.x(), e2e::Background.y(), e2e::MouseButton::Right);
        ASSERT_TRUE(WaitUntil([&] { return TextPixels(Shot(), e2e::DisplayMenuArea(window_.height)) > 100; }, WaitMs))
            << "the display menu did not open";
        Save(Shot(), "display-menu-row" + std::to_string(row) + ".png");
        PointAndClick(DisplayMenuBounds.left + 38, e2e::MenuRowMiddle(e2e::DisplayMenuTop(window_.height), row));
    }

    WholeProgram program_;
    e2e::X11Session& session_ = program_.Session();
    const fs::path root_ = program_.Root();
    e2e::WindowInfo window_;
};

TEST_F(DisplayProgramTest, DisplayMenuSwitchesMaximumHoldOnAndRestoresInitialSize) {
    const QRect holdText(MaxHoldReadingLeft, e2e::StatusRowTop(window_.height), 60, 16);
    ASSERT_EQ(TextPixels(Shot(), holdText), 0);

    ChooseDisplayRow(4);
    EXPECT_TRUE(WaitUntil([&] { return TextPixels(Shot(), holdText) > 20; }, WaitMs)) << "no maximum-hold text";
    Save(Shot(), "maximum-hold.png");
    EXPECT_TRUE(WaitUntil(
        [&] { return TextPixels(Shot(), e2e::DisplayMenuArea(window_.height).adjusted(0, 0, 0, -10)) == 0; }, WaitMs))
        << "the display menu stayed open";

    ChooseDisplayRow(3);
    EXPECT_TRUE(WaitUntil([&] { return Current().width == InitialSizeCommandWidth; }, WaitMs));
    const e2e::WindowInfo resized = Current();
    EXPECT_EQ(resized.x, (ScreenWidth - InitialSizeCommandWidth) / 2);
    EXPECT_EQ(resized.y, (ScreenHeight - InitialSizeCommandHeight) / 2);
    EXPECT_EQ(resized.height, InitialSizeCommandHeight);
    window_ = resized;
    // Laid out for the new size: the next reading shows again, and the
    // status row with the maximum-hold text sits 20 above the new bottom.
    EXPECT_TRUE(WaitUntil(
        [&] {
            const QImage shot = Shot();
            return DigitPixels(shot, e2e::DigitsArea) > 1000 &&
                   TextPixels(shot, QRect(MaxHoldReadingLeft, e2e::StatusRowTop(InitialSizeCommandHeight), 60, 16)) >
                       20;
        },
        WaitMs));
    Save(Shot(), "initial-size.png");
}

TEST_F(DisplayProgramTest, PortMenuSwitchesPollingToTheChosenPort) {
    const fs::path com3 = StartMeter("COM3", "1234");
    const QRect portLabel(PortLabelLeft(), e2e::StatusRowTop(window_.height), 40, 16);
    const QImage before = Shot();
    const QRect listAboveLabel(PortLabelLeft(), e2e::PortMenuTop(window_.height), PortMenuBounds.width, 240);
    ASSERT_EQ(TextPixels(before, listAboveLabel), 0);

    ClickAt(PortLabelLeft() + 5, e2e::StatusRowTop(window_.height) + 6, e2e::MouseButton::Left);
    ASSERT_TRUE(WaitUntil([&] { return TextPixels(Shot(), listAboveLabel) > 100; }, WaitMs))
        << "the port menu did not open";
    Save(Shot(), "port-menu.png");
    const int com3Row = 2;
    PointAndClick(PortLabelLeft() + 15, e2e::MenuRowMiddle(e2e::PortMenuTop(window_.height), com3Row));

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
    EXPECT_EQ(moved.width, InitialClientWidth);
    EXPECT_EQ(moved.height, InitialClientHeight);
    window_ = moved;
    const QImage shot = Shot();
    Save(shot, "dragged.png");
    EXPECT_GT(DigitPixels(shot, e2e::DigitsArea), 1000);
    EXPECT_EQ(TextPixels(shot, e2e::DisplayMenuArea()), 0) << "a left press opened the display menu";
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
    EXPECT_TRUE(WaitForPlace(window_.x + 10, window_.y + 10, InitialClientWidth, InitialClientHeight))
        << "now " << Current().width << "x" << Current().height << " at " << Current().x << "," << Current().y;
    window_ = Current();
    EXPECT_GT(DigitPixels(Shot(), e2e::DigitsArea), 1000);
    Save(Shot(), "wm-maximize-request.png");
}

TEST_F(WindowManagerTest, SizeCommandsDragAndBothMenusWork) {
    ChooseDisplayRow(1);
    const int maximizedHeight = e2e::MaximizedHeight(ScreenWidth);
    EXPECT_TRUE(WaitForPlace(0, (ScreenHeight - maximizedHeight) / 2, ScreenWidth, maximizedHeight));
    window_ = Current();
    EXPECT_TRUE(WaitUntil([&] { return DigitPixels(Shot(), e2e::MaximizedDigitsArea(ScreenWidth)) > 1000; }, WaitMs))
        << "no reading in the maximized layout";

    ChooseDisplayRow(3);
    EXPECT_TRUE(WaitForPlace((ScreenWidth - InitialSizeCommandWidth) / 2, (ScreenHeight - InitialSizeCommandHeight) / 2,
                             InitialSizeCommandWidth, InitialSizeCommandHeight));
    window_ = Current();

    const int fromX = window_.x + 150, fromY = window_.y + 250;
    session_.Drag(fromX, fromY, fromX - 100, fromY + 50);
    EXPECT_TRUE(WaitForPlace(window_.x - 100, window_.y + 50, InitialSizeCommandWidth, InitialSizeCommandHeight));
    window_ = Current();

    const QRect portList(PortLabelLeft(), e2e::PortMenuTop(window_.height), PortMenuBounds.width, 240);
    ClickAt(PortLabelLeft() + 7, e2e::StatusRowTop(window_.height) + 6, e2e::MouseButton::Left);
    ASSERT_TRUE(WaitUntil([&] { return TextPixels(Shot(), portList) > 100; }, WaitMs)) << "the port menu did not open";
    PointAndClick(PortLabelLeft() + 17, e2e::MenuRowMiddle(e2e::PortMenuTop(window_.height), 8));
    EXPECT_TRUE(WaitUntil([&] { return TextPixels(Shot(), portList) == 0; }, WaitMs)) << "the port menu stayed open";
}

TEST_F(WindowManagerTest, MinimizeHidesTheWindowUntilItIsRestored) {
    ChooseDisplayRow(2);
    EXPECT_TRUE(session_.WaitForNoWindow("Form_main", WaitMs)) << "the window was not minimized";
    session_.Wmctrl({"-a", "Form_main"});
    const std::optional<e2e::WindowInfo> back = session_.FindWindow("Form_main", WaitMs);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->width, InitialClientWidth);
    EXPECT_EQ(back->height, InitialClientHeight);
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
    ClickAt(e2e::Background.x(), e2e::Background.y(), e2e::MouseButton::Right);
    const int menuTop = e2e::DisplayMenuTop(window_.height);
    const QRect menu = e2e::DisplayMenuArea(window_.height);
    ASSERT_TRUE(WaitUntil([&] { return TextPixels(Shot(), menu) > 100; }, WaitMs)) << "the display menu did not open";
    const int rowX = window_.x + DisplayMenuBounds.left + 38;
    session_.MoveMouse(rowX, window_.y + menuTop + 3 * MenuRowHeight + 4);
    session_.Click(rowX, window_.y + menuTop + 3 * MenuRowHeight + 8, e2e::MouseButton::Back);
    // Presses are handled in order: once the port menu that the next press
    // opens is shown, the back press has been handled.
    ClickAt(PortLabelLeft() + 5, e2e::StatusRowTop(window_.height) + 6, e2e::MouseButton::Left);
    const QRect portList(PortLabelLeft(), e2e::PortMenuTop(window_.height), PortMenuBounds.width, 240);
    ASSERT_TRUE(WaitUntil([&] { return TextPixels(Shot(), portList) > 100; }, WaitMs)) << "the port menu did not open";
    EXPECT_EQ(Current().width, InitialClientWidth) << "the back press chose the initial size";
    EXPECT_GT(TextPixels(Shot(), menu), 100) << "the back press closed the display menu";
}

}  // namespace
