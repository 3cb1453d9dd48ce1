#include <gtest/gtest.h>

#include <QCursor>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include "controls_fixture.h"
#include "platform/win32/WinWindow.h"

namespace {

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override { Application->Initialize(); }
    void TearDown() override { TScreen::SetSizeForTesting(0, 0); }
};

TEST_F(WindowTest, ABorderlessFormIsCentredOnTheScreenWhenFirstShown) {
    TScreen::SetSizeForTesting(1280, 1024);
    TForm form(nullptr);
    form.SetBorderStyle(bsNone);
    form.SetCaption("Form_main");
    form.SetLeft(375);
    form.SetTop(128);
    form.SetClientSize(910, 524);
    EXPECT_EQ(form.Left(), 375);
    EXPECT_EQ(form.Width(), 910);
    form.SetPosition(poDesktopCenter);
    form.Show();
    EXPECT_EQ(form.Left(), 185);
    EXPECT_EQ(form.Top(), 250);
    EXPECT_EQ(form.Width(), 910);
    EXPECT_EQ(form.Height(), 524);
    EXPECT_TRUE(WindowOf(form).windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(WindowOf(form).windowTitle(), "Form_main");

    form.SetVisible(false);
    form.SetLeft(-59);
    form.Show();
    EXPECT_EQ(form.Left(), -59);  // centred on the first show only
}

// Its least and greatest size follow the program's own size changes, so a
// window manager's maximize or resize finds nothing to change.
TEST_F(WindowTest, ABorderlessFormKeepsTheSizeTheProgramGivesIt) {
    TForm form(nullptr);
    form.SetBorderStyle(bsNone);
    form.SetClientSize(910, 524);
    EXPECT_EQ(WindowOf(form).minimumSize(), QSize(910, 524));
    EXPECT_EQ(WindowOf(form).maximumSize(), QSize(910, 524));

    form.SetWidth(1280);
    form.SetHeight(747);
    EXPECT_EQ(WindowOf(form).minimumSize(), QSize(1280, 747));
    EXPECT_EQ(WindowOf(form).maximumSize(), QSize(1280, 747));
    WindowOf(form).resize(1920, 1080);
    EXPECT_EQ(form.Width(), 1280);
    EXPECT_EQ(form.Height(), 747);

    TForm sizeable(nullptr);
    sizeable.SetClientSize(300, 200);
    WindowOf(sizeable).resize(640, 480);
    EXPECT_EQ(sizeable.Width(), 640);
}

TEST_F(WindowTest, TheScreenSizeSeamStandsInForTheRealScreen) {
    const int realWidth = Screen->Width();
    TScreen::SetSizeForTesting(1920, 1080);
    EXPECT_EQ(Screen->Width(), 1920);
    EXPECT_EQ(Screen->Height(), 1080);
    TScreen::SetSizeForTesting(0, 0);
    EXPECT_EQ(Screen->Width(), realWidth);
}

TEST_F(WindowTest, TheWindowTakesTheRegionItIsGiven) {
    TForm form(nullptr);
    form.SetClientSize(910, 524);
    HRGN first = CreateRoundRectRgn(0, 0, 910, 524, 0, 0);
    EXPECT_NE(SetWindowRgn(form.Handle(), first, TRUE), 0);
    EXPECT_EQ(WindowOf(form).mask(), QRegion(0, 0, 910, 524));
    HRGN second = CreateRoundRectRgn(0, 0, 400, 300, 0, 0);
    SetWindowRgn(form.Handle(), second, TRUE);
    EXPECT_EQ(WindowOf(form).mask(), QRegion(0, 0, 400, 300));

    HRGN rounded = CreateRoundRectRgn(0, 0, 100, 100, 40, 40);
    SetWindowRgn(form.Handle(), rounded, TRUE);
    EXPECT_FALSE(WindowOf(form).mask().contains(QPoint(0, 0)));
    EXPECT_TRUE(WindowOf(form).mask().contains(QPoint(50, 50)));
}

TEST_F(WindowTest, TheApplicationHandleIsNotAWindowHandle) {
    TForm form(nullptr);
    EXPECT_NE(Application->Handle(), nullptr);
    EXPECT_NE(Application->Handle(), form.Handle());
    HRGN region = CreateRoundRectRgn(0, 0, 10, 10, 0, 0);
    EXPECT_EQ(SetWindowRgn(Application->Handle(), region, TRUE), 0);
    delete region;
}

TEST_F(WindowTest, ACaptionDragWithNoButtonDownReturnsAtOnce) {
    TForm form(nullptr);
    form.SetLeft(10);
    form.SetTop(20);
    form.Show();
    EXPECT_EQ(ReleaseCapture(), TRUE);
    EXPECT_EQ(SendMessageA(form.Handle(), WM_NCLBUTTONDOWN, HTCAPTION, 0), 0);
    EXPECT_EQ(form.Left(), 10);
    EXPECT_EQ(form.Top(), 20);
}

// The press is handled after the pointer has gone on (the cursor is
// elsewhere by then); the window still follows the pointer's travel from the
// press, and the point pressed stays under it.
TEST_F(WindowTest, ACaptionDragKeepsThePointPressedUnderThePointer) {
    TForm form(nullptr);
    form.SetBorderStyle(bsNone);
    form.SetLeft(100);
    form.SetTop(80);
    form.SetClientSize(300, 200);
    Swatch handle(form, Qt::red, 0, 0, 300, 200);
    handle.OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int, int) {
        ReleaseCapture();
        SendMessageA(form.Handle(), WM_NCLBUTTONDOWN, HTCAPTION, 0);
    };
    form.Show();
    QWindow* window = WindowOf(form).windowHandle();
    ASSERT_NE(window, nullptr);
    const QPoint pressed(140, 110);
    const QPoint released = pressed + QPoint(50, -30);
    QCursor::setPos(700, 500);
    // The drag runs its own loop: the pointer's travel comes inside it, from
    // a timer. Not a zero one: that is a posted call, and the test's own event
    // processing after the release would swallow the wake-up the loop's end
    // needs.
    QTimer::singleShot(1, [&] {
        QTest::mouseMove(window, window->mapFromGlobal(pressed + QPoint(20, 10)));
        QTest::mouseMove(window, window->mapFromGlobal(released));
        QTest::mouseRelease(window, Qt::LeftButton, {}, window->mapFromGlobal(released));
    });
    QTest::mousePress(window, Qt::LeftButton, {}, window->mapFromGlobal(pressed));
    EXPECT_EQ(form.Left(), 150);
    EXPECT_EQ(form.Top(), 50);
}

TEST_F(WindowTest, MinimizingTheApplicationMinimizesItsForms) {
    TForm form(nullptr);
    form.Show();
    SendMessageA(Application->Handle(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
    EXPECT_TRUE(WindowOf(form).isMinimized());
}

}  // namespace
