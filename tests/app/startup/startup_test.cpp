/*
 * Checks the program's start in stages: the unit's variables before a form exists, the form just
 * after its creation, the settings it takes from Init.ini, and a run ended by a mouse press. The
 * form reads Init.ini from the working directory while it is being created, so a test that wants
 * settings writes the file before it calls Create(). Variables such as AppDir and WindowRegion
 * live outside the form, so the test of their start values needs a process in which nothing has
 * set them yet.
 */
#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

#include <cstring>
#include <fstream>
#include <new>

#include "platform/vcl/FormWindow.h"
#include "startup_fixture.h"

namespace {

TEST_F(StartupTest, TheUnitStateHoldsItsStartValuesBeforeTheFormExists) {
    EXPECT_EQ(Form_main, nullptr);
    EXPECT_EQ(RequestFrame.Length(), 0);
    EXPECT_EQ(ReplyFrame.Length(), 0);
    EXPECT_TRUE(AppDir.empty());
    EXPECT_EQ(WindowRegion, nullptr);
    // ShownDigit starts at 11, which no decimal digit equals, while ReadingDigits starts at 0, so
    // the two differ from the outset.
    EXPECT_EQ(ShownDigit, (std::array<int, 3>{11, 11, 11}));
    EXPECT_EQ(ReadingDigits, (std::array<Byte, 4>{0, 0, 0, 0}));
    EXPECT_EQ(MaxHold, 0);
    EXPECT_EQ(MaxValue, 0);
    EXPECT_EQ(PollSuspended, 0);
}

TEST_F(StartupTest, TheConstructorHidesTheMaxHoldTextsAndThePortMenuAndArmsTimer1AtTheFormsInterval) {
    Create();
    EXPECT_EQ(Application->MainForm(), Form_main);
    EXPECT_FALSE(Form_main->Label_BD->Visible());
    EXPECT_FALSE(Form_main->Label_DBV->Visible());
    EXPECT_FALSE(Form_main->ListBox_COMn->Visible());
    EXPECT_TRUE(Form_main->Timer1->Enabled());
    // The interval is in milliseconds: the first tick is due half a second after the timer is
    // armed.
    EXPECT_EQ(Form_main->Timer1->Interval(), 500u);
    EXPECT_FALSE(Form_main->Timer2->Enabled());
    EXPECT_TRUE(Form_main->DoubleBuffered());
    EXPECT_EQ(AppDir, std::filesystem::current_path().string());
    EXPECT_EQ(MaxHold, 0);
    EXPECT_EQ(MaxValue, 0);
    EXPECT_EQ(PollSuspended, 0);
    EXPECT_EQ(Form_main->Comm1->FPortOpen, 0);
}

TEST_F(StartupTest, FormCreateGivesTheWindowItsRegionAndTheWindowIsShown) {
    Create();
    ASSERT_NE(WindowRegion, nullptr);
    // The mask is in window coordinates, so it starts at 0, 0 and must match the form's size
    // exactly.
    EXPECT_EQ(Form_main->Window()->mask(), QRegion(0, 0, Form_main->Width(), Form_main->Height()));
    EXPECT_TRUE(Form_main->Window()->isVisible());
    EXPECT_EQ(Form_main->FSizeMode, 1);
}

TEST_F(StartupTest, SettingsReachTheFormThroughItsReferenceDuringTheConstructor) {
    {
        // Binary mode keeps the CR LF endings as written. The first line, 3, must end up in
        // FPortNo and the fourth, 250, in FCycle.
        std::FILE* file = std::fopen("Init.ini", "wb");
        ASSERT_NE(file, nullptr);
        std::fputs("3\r\n2\r\n10\r\n250\r\n", file);
        std::fclose(file);
    }
    Create();
    EXPECT_EQ(Form_main->FPortNo, 3);
    EXPECT_EQ(Form_main->FCycle, 250);
    // rfind from position 0 can match only at the very start, so 0 means that the caption begins
    // with COM3, whatever follows.
    EXPECT_EQ(Form_main->Label_comport->Caption().rfind("COM3", 0), 0u);
}

// Leaves a freed block of the form's size full of non-zero bytes, where the
// allocator is likely to hand it out again for the next form.
void LeaveDirtyBlockOfTheFormsSize() {
    void* block = ::operator new(sizeof(TForm_main));
    // A number made of 0xA5 bytes is never zero, so a field the constructor forgets fails the zero
    // checks of the next test.
    std::memset(block, 0xA5, sizeof(TForm_main));
    ::operator delete(block);
}

// An empty Init.ini changes no field, so the fields show their start values.
TEST_F(StartupTest, TheFormsFieldsStartAtZeroInMemoryThatHeldOtherData) {
    // The temporary stream closes at the end of the statement, so the file exists, with no bytes
    // in it, before the form looks for it.
    std::ofstream("Init.ini", std::ios::binary).flush();
    LeaveDirtyBlockOfTheFormsSize();
    Create();
    EXPECT_EQ(Form_main->FPortNo, 0);
    EXPECT_EQ(Form_main->FBaudIndex, 0);
    EXPECT_EQ(Form_main->FStationID, 0);
    EXPECT_EQ(Form_main->FCycle, 0);
    // FormCreate's layout turns the starting 0 into 1; any other start stays.
    EXPECT_EQ(Form_main->FSizeMode, 1);
}

class PowerPress : public StartupTest, public ::testing::WithParamInterface<Qt::MouseButton> {};

// The press is posted so that the running loop delivers it.
TEST_P(PowerPress, AnyButtonOnThePowerSymbolEndsTheRun) {
    Create();
    QWidget* window = Form_main->Window();
    const QPoint at(Form_main->ImagePower->Left() + 5, Form_main->ImagePower->Top() + 5);
    // Qt takes ownership of a posted event and deletes it after delivery, so it must come from
    // new.
    QApplication::postEvent(
        window, new QMouseEvent(QEvent::MouseButtonPress, QPointF(at), QPointF(window->mapToGlobal(at)), GetParam(),
                                GetParam(), Qt::NoModifier));
    // Run() returns only once the loop ends, so a press that is ignored leaves the test hanging
    // here instead of failing a check.
    Application->Run();
    EXPECT_TRUE(Application->Terminated());
    EXPECT_FALSE(Form_main->Timer1->Enabled());
    EXPECT_FALSE(Form_main->Timer2->Enabled());
    EXPECT_FALSE(window->isVisible());
}

INSTANTIATE_TEST_SUITE_P(Buttons, PowerPress, ::testing::Values(Qt::LeftButton, Qt::RightButton, Qt::MiddleButton),
                         [](const auto& info) {
                             switch (info.param) {
                             case Qt::LeftButton: return "Left";
                             case Qt::RightButton: return "Right";
                             default: return "Middle";
                             }
                         });

}  // namespace
