/*
 * Checks where the size commands put the window and its controls, and what they do to the reading
 * on display. Each table case sets a screen size, shows a reading, runs one command and compares
 * the window, its region, the digits, the power picture and the status row with fixed numbers; the
 * start-up case runs no command and checks the form as created. A separate test covers minimizing,
 * which must leave the layout and the reading alone, and maximizing from that state.
 */
#include "form_fixture.h"

#include "platform/vcl/FormWindow.h"
#include "platform/vcl/Forms.h"
#include "platform/win32/WindowRegion.h"

namespace {

enum class Command { None, InitialSize, Maximize };

struct LayoutCase {
    const char* name;
    int screenWidth, screenHeight;
    Command command;
    // False for start-up, where no command has moved the window or replaced its region.
    bool checkPosition;
    // The commands centre the window, with the half rounded toward zero: 918 wide on 1920 gives
    // left 501, and 1121 high on 1080 gives -41 / 2 = -20. A window larger than the screen
    // therefore starts at a negative coordinate.
    int left, top, width, height;
    int sizeMode;
    // The digits stand 5 pixels apart from left 1 on: a width of 303 puts the middle one at 308
    // and the right one at 616.
    int digitWidth, digitHeight, digitTop, middleLeft, rightLeft;
    int powerLeft, powerTop, powerSize;
    // The status row follows the window's lower right corner: 910 x 524 gives top 524 - 20 = 504,
    // ms label left 910 - 25 = 885 and port label left 885 - 150 = 735.
    int statusTop, msLeft, comportLeft;
};

void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

// clang-format off
const LayoutCase LayoutCases[] = {
    {"StartUp", 1920, 1080, Command::None, false, 0, 0, 910, 524, 1,
     300, 400, 56, 305, 610, 864, 8, 33, 504, 885, 735},
    {"InitialSizeOn1920x1080", 1920, 1080, Command::InitialSize, true, 501, 272, 918, 536, 1,
     303, 400, 56, 308, 616, 864, 8, 33, 516, 893, 743},
    {"InitialSizeOn800x600", 800, 600, Command::InitialSize, true, -59, 32, 918, 536, 1,
     303, 400, 56, 308, 616, 864, 8, 33, 516, 893, 743},
    {"MaximizeOn1280x1024", 1280, 1024, Command::Maximize, true, 0, 138, 1280, 747, 2,
     423, 557, 95, 428, 856, 1204, 16, 60, 727, 1255, 1105},
    {"MaximizeOn1920x1080", 1920, 1080, Command::Maximize, true, 0, -20, 1920, 1121, 2,
     637, 836, 142, 642, 1284, 1844, 16, 60, 1101, 1895, 1745},
    {"MaximizeOn1366x768", 1366, 768, Command::Maximize, true, 0, -14, 1366, 797, 2,
     452, 594, 101, 457, 914, 1290, 16, 60, 777, 1341, 1191},
};
// clang-format on

class LayoutTest : public DisplayFormTest, public ::testing::WithParamInterface<LayoutCase> {};

void ExpectBounds(const TControl* control, int left, int top, int width, int height) {
    EXPECT_EQ(control->Left(), left);
    EXPECT_EQ(control->Top(), top);
    EXPECT_EQ(control->Width(), width);
    EXPECT_EQ(control->Height(), height);
}

TEST_P(LayoutTest, PlacesEveryControlAndBlanksTheReadout) {
    const LayoutCase& c = GetParam();
    // Kept from before the command, so that the check below can tell that a new region was set.
    const HRGN startRegion = WindowRegion;
    // The form already exists, created on 1920 x 1080, so the command has to use the screen size
    // of the moment it runs.
    TScreen::SetSizeForTesting(c.screenWidth, c.screenHeight);
    // Without a reading on display, the blank readout expected below would prove nothing about the
    // command. At start-up nothing would clear it, so none is shown.
    if (c.command != Command::None)
        Form().ShowReading(654);
    if (c.command == Command::InitialSize)
        Form().InitialSizeCommand();
    else if (c.command == Command::Maximize)
        Form().MaximizeCommand();

    if (c.checkPosition) {
        EXPECT_EQ(Form().Left(), c.left);
        EXPECT_EQ(Form().Top(), c.top);
        EXPECT_NE(WindowRegion, startRegion);
    }
    EXPECT_EQ(Form().Width(), c.width);
    EXPECT_EQ(Form().Height(), c.height);
    // Must stop the test on failure, as the next line dereferences the region.
    ASSERT_NE(WindowRegion, nullptr);
    EXPECT_EQ(WindowRegion->region, QRegion(0, 0, c.width, c.height));
    EXPECT_EQ(Form().FSizeMode, c.sizeMode);
    ExpectBounds(Form().Image_Main, 0, 0, c.width, c.height);
    const int lefts[] = {1, c.middleLeft, c.rightLeft};
    for (int position = 1; position <= 3; ++position)
        for (int number = 0; number < (position == 2 ? 20 : 10); ++number) {
            // ExpectBounds reports its own lines, so the trace is what tells which of the 40
            // controls failed.
            SCOPED_TRACE(testing::Message() << "digit control " << position << "_" << number);
            ExpectBounds(Form().DigitControl(position, number), lefts[position - 1], c.digitTop, c.digitWidth,
                         c.digitHeight);
        }
    ExpectBounds(Form().ImagePower, c.powerLeft, c.powerTop, c.powerSize, c.powerSize);
    const struct {
        TLabel* label;
        int left;
    } row[] = {{Form().Label_ms, c.msLeft},
               {Form().Label_Cycle, c.msLeft - 30},
               {Form().Label_ID, c.msLeft - 55},
               {Form().Label_SID, c.msLeft - 70},
               {Form().Label_baudrate, c.msLeft - 110},
               {Form().Label_comport, c.comportLeft},
               {Form().Label_BD, 176},
               {Form().Label_DBV, 136}};
    for (const auto& entry : row) {
        EXPECT_EQ(entry.label->Left(), entry.left) << entry.label->Name();
        EXPECT_EQ(entry.label->Top(), c.statusTop) << entry.label->Name();
    }
    EXPECT_EQ(Form().Label_model->Left(), 16);
    EXPECT_EQ(Form().Label_model->Top(), 16);

    // The controls and the record must both be blank; if they disagreed, the next reading could
    // leave an old digit visible or a new one hidden.
    EXPECT_EQ(VisibleReadout(Form()), "___");
    EXPECT_EQ(RecordedReadout(), "___");
    Form().ShowReading(654);
    EXPECT_EQ(VisibleReadout(Form()), "65.4");
}

INSTANTIATE_TEST_SUITE_P(SizeModes, LayoutTest, ::testing::ValuesIn(LayoutCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DisplayFormTest, MinimizeKeepsSizeAndLayout) {
    Form().ShowReading(654);
    const int left = Form().Left(), top = Form().Top();
    const HRGN region = WindowRegion;

    Form().MinimizeCommand();

    EXPECT_EQ(Form().FSizeMode, 0);
    EXPECT_EQ(Form().Left(), left);
    EXPECT_EQ(Form().Top(), top);
    EXPECT_EQ(Form().Width(), 910);
    EXPECT_EQ(Form().Height(), 524);
    EXPECT_EQ(WindowRegion, region);
    EXPECT_TRUE(Form().Window()->isMinimized());
    EXPECT_EQ(VisibleReadout(Form()), "65.4");

    // The screen changes while the window is minimized; the height of 747 shows that maximizing
    // uses the new screen and not the size kept from before.
    TScreen::SetSizeForTesting(1280, 1024);
    Form().MaximizeCommand();
    EXPECT_EQ(Form().FSizeMode, 2);
    EXPECT_EQ(Form().Height(), 747);
}

}  // namespace
