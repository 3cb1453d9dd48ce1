/*
 * Moves and presses the pointer on the display form and checks what its two lists, the display
 * menu and the port menu, then do. A move sets a list's highlighted row; a press runs that row,
 * closes the list and leaves its effect in the form, in Comm1 or in globals such as MaxHold. Tests
 * therefore highlight first and press afterwards, mostly with the right button, because a left
 * press selects the row under it. The display menu leaves polling alone, while the port menu
 * suspends it until it closes.
 */
#include "form_fixture.h"

#include "platform/vcl/Forms.h"

namespace {

// Moves the pointer over a list and presses on it with a button that does not
// select a row, so the press takes the highlighted one.
void MoveTo(TListBox* list, int y) { list->MouseMove(0, 10, y); }
void PressWithoutSelecting(TListBox* list) { list->MouseDown(mbRight, 0, 10, 10); }

struct RowCase {
    const char* name;
    bool portMenu;
    int y;
    int highlighted;
};

// GoogleTest finds this overload by argument-dependent lookup and prints a failing case by its
// name instead of as raw bytes.
void PrintTo(const RowCase& c, std::ostream* os) { *os << c.name; }

// No move in the cases below works out to row 3, so finding 3 afterwards proves that the move left
// the highlight alone.
constexpr int Before = 3;

// Rows are 16 pixels high, so y 95 gives 95 / 16 = 5, and y 140 gives 8, which is held to 6. The
// values above the list fit a division that truncates toward zero: -15 gives 0, raised to 1 in the
// display menu, while -16 gives -1 and is ignored. In the port menu row 0 is a real choice and
// stays 0.
const RowCase RowCases[] = {
    {"DisplayTopRowGivesFirstCommand", false, 5, 1},
    {"DisplayRow5", false, 95, 5},
    {"DisplayBelowLastCommandHeldTo6", false, 140, 6},
    {"DisplaySlightlyAboveGivesRow1", false, -15, 1},
    {"DisplayFarAboveKeepsHighlight", false, -16, Before},
    {"PortFirstRow", true, 0, 0},
    {"PortLastRow", true, 255, 15},
    {"PortBelowLastRowHeldTo15", true, 264, 15},
    {"PortFarAboveKeepsHighlight", true, -16, Before},
};

class MenuRowTest : public DisplayFormTest, public ::testing::WithParamInterface<RowCase> {};

TEST_P(MenuRowTest, PointerPositionHighlightsRow) {
    const RowCase& c = GetParam();
    TListBox* list = c.portMenu ? Form().ListBox_COMn : Form().ListBox_Root;
    list->SetItemIndex(Before);
    MoveTo(list, c.y);
    EXPECT_EQ(list->ItemIndex(), c.highlighted);
}

// The name of each case becomes part of the test's name, so it must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Pointer, MenuRowTest, ::testing::ValuesIn(RowCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct DisplayCommandCase {
    const char* name;
    // -1 sets no highlight at all, leaving the list as it was created.
    int itemIndex;
    int sizeMode;
    int width, height;
    int maxHold;
};

void PrintTo(const DisplayCommandCase& c, std::ostream* os) { *os << c.name; }

// On a 1280 x 1024 screen, from the start-up window (mode 1, 910 x 524).
const DisplayCommandCase DisplayCommandCases[] = {
    {"Maximize", 1, 2, 1280, 747, 0},
    {"InitialSize", 3, 1, 918, 536, 0},
    {"MaximumHoldOn", 4, 1, 910, 524, 1},
    {"BlankFirstRow", 0, 1, 910, 524, 0},
    {"LeaveMenuRow", 6, 1, 910, 524, 0},
    {"BlankLastRow", 7, 1, 910, 524, 0},
    {"NoRowEverHighlighted", -1, 1, 910, 524, 0},
};

class DisplayMenuTest : public DisplayFormTest, public ::testing::WithParamInterface<DisplayCommandCase> {};

TEST_P(DisplayMenuTest, PressRunsHighlightedRowAndCloses) {
    const DisplayCommandCase& c = GetParam();
    TScreen::SetSizeForTesting(1280, 1024);
    Form().Image_Main->MouseDown(mbRight, 0, 100, 100);
    ASSERT_TRUE(Form().ListBox_Root->Visible());
    // Taken after the menu has opened, because opening it starts the timer; the comparison below
    // then covers only the command.
    const bool timerEnabled = Form().Timer1->Enabled();
    if (c.itemIndex >= 0)
        Form().ListBox_Root->SetItemIndex(c.itemIndex);

    PressWithoutSelecting(Form().ListBox_Root);

    EXPECT_FALSE(Form().ListBox_Root->Visible());
    EXPECT_EQ(Form().FSizeMode, c.sizeMode);
    EXPECT_EQ(Form().Width(), c.width);
    EXPECT_EQ(Form().Height(), c.height);
    EXPECT_EQ(MaxHold, c.maxHold);
    EXPECT_EQ(Form().Timer1->Enabled(), timerEnabled);
    EXPECT_EQ(PollSuspended, 0);
}

INSTANTIATE_TEST_SUITE_P(Rows, DisplayMenuTest, ::testing::ValuesIn(DisplayCommandCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DisplayFormTest, LeftPressOnBlankRowOnlyClosesDisplayMenu) {
    Form().Image_Main->MouseDown(mbRight, 0, 100, 100);
    Form().ListBox_Root->SetItemIndex(4);
    // A left press first selects the row under it: y 5 lies in row 0, so the blank row replaces
    // row 4 and maximum hold is not switched on.
    Form().ListBox_Root->MouseDown(mbLeft, 0, 10, 5);
    EXPECT_EQ(Form().ListBox_Root->ItemIndex(), 0);
    EXPECT_FALSE(Form().ListBox_Root->Visible());
    EXPECT_EQ(MaxHold, 0);
}

TEST_F(DisplayFormTest, MaximumHoldOffHidesItsLabelsAtOnce) {
    Form().ListBox_Root->SetItemIndex(4);
    PressWithoutSelecting(Form().ListBox_Root);
    Form().ShowReading(654);
    ASSERT_TRUE(Form().Label_DBV->Visible());

    Form().ListBox_Root->SetItemIndex(5);
    PressWithoutSelecting(Form().ListBox_Root);

    EXPECT_FALSE(Form().Label_DBV->Visible());
    EXPECT_FALSE(Form().Label_BD->Visible());
    EXPECT_EQ(MaxHold, 0);
    // Switching off also clears the maximum of 654, so a later hold starts afresh.
    EXPECT_EQ(MaxValue, 0);
    EXPECT_EQ(VisibleReadout(Form()), "65.4");
}

TEST_F(DisplayFormTest, RightPressOpensDisplayMenuInPlaceAndRestartsTimer) {
    const int leaveRow = 6;
    MoveTo(Form().ListBox_Root, leaveRow * 16 + 3);
    const auto pressRight = [this, leaveRow](TControl* pressed) {
        // Stopped beforehand, so that a running timer afterwards can only be the work of the
        // press.
        Form().Timer1->SetEnabled(false);
        pressed->MouseDown(mbRight, 0, 20, 5);
        EXPECT_TRUE(Form().ListBox_Root->Visible());
        EXPECT_EQ(Form().ListBox_Root->Left(), 2);
        EXPECT_EQ(Form().ListBox_Root->Top(), 524 - 150);
        EXPECT_EQ(Form().ListBox_Root->ItemIndex(), leaveRow);
        EXPECT_TRUE(Form().Timer1->Enabled());
        EXPECT_EQ(Form().Timer1->Interval(), static_cast<unsigned>(Cycle));
    };
    pressRight(Form().Image_Main);
    pressRight(Form().Label_model);
    // Runs the leave row, 6, which only closes the menu, so that the last press has to open it
    // again from a digit.
    PressWithoutSelecting(Form().ListBox_Root);
    ASSERT_FALSE(Form().ListBox_Root->Visible());
    pressRight(Form().DigitControl(3, 4));
}

TEST_F(DisplayFormTest, MiddlePressOnlyRestartsTimer) {
    const int left = Form().Left(), top = Form().Top();
    Form().Timer1->SetEnabled(false);
    Form().DigitControl(2, 15)->MouseDown(mbMiddle, 0, 20, 20);
    EXPECT_FALSE(Form().ListBox_Root->Visible());
    EXPECT_EQ(Form().Left(), left);
    EXPECT_EQ(Form().Top(), top);
    EXPECT_TRUE(Form().Timer1->Enabled());
    EXPECT_EQ(Form().Timer1->Interval(), static_cast<unsigned>(Cycle));
}

TEST_F(DisplayFormTest, PortMenuOpensAtPortLabelAndSuspendsPolling) {
    TScreen::SetSizeForTesting(1280, 1024);
    Form().MaximizeCommand();
    Form().Label_comport->MouseDown(mbLeft, 0, 2, 2);
    EXPECT_TRUE(Form().ListBox_COMn->Visible());
    EXPECT_EQ(Form().ListBox_COMn->Left(), 1105);
    EXPECT_EQ(Form().ListBox_COMn->Top(), 747 - 270);
    EXPECT_EQ(PollSuspended, 1);
    EXPECT_FALSE(Form().Timer1->Enabled());

    Form().Image_Main->MouseDown(mbMiddle, 0, 20, 20);
    EXPECT_TRUE(Form().ListBox_COMn->Visible());
    EXPECT_EQ(PollSuspended, 1);
}

TEST_F(DisplayFormTest, ChoosingCom16SetsPortAndResumesPolling) {
    const unsigned interval = Form().Timer1->Interval();
    Form().Label_comport->MouseDown(mbLeft, 0, 2, 2);
    // 255 / 16 = 15, the last row; ports count from 1, so row 15 stands for COM16.
    MoveTo(Form().ListBox_COMn, 255);
    PressWithoutSelecting(Form().ListBox_COMn);

    EXPECT_EQ(Form().FPortNo, 16);
    EXPECT_EQ(Form().Label_comport->Caption(), "COM16");
    EXPECT_EQ(Form().Comm1->CommPort(), pnCOM16);
    EXPECT_EQ(PollSuspended, 0);
    EXPECT_TRUE(Form().Timer1->Enabled());
    EXPECT_EQ(Form().Timer1->Interval(), interval);
    EXPECT_FALSE(Form().ListBox_COMn->Visible());
    EXPECT_EQ(Form().Comm1->FPortOpen, 0);
}

TEST_F(DisplayFormTest, PressOnPortMenuWithNoRowHighlightedKeepsPort) {
    const TComPortNumber port = Form().Comm1->CommPort();
    Form().Label_comport->MouseDown(mbLeft, 0, 2, 2);
    // No move came first, so no row is highlighted: the press closes the menu and resumes polling,
    // but Comm1 keeps its port.
    PressWithoutSelecting(Form().ListBox_COMn);

    EXPECT_EQ(Form().FPortNo, 0);
    EXPECT_EQ(Form().Label_comport->Caption(), "COM9 ");
    EXPECT_EQ(Form().Comm1->CommPort(), port);
    EXPECT_EQ(PollSuspended, 0);
    EXPECT_TRUE(Form().Timer1->Enabled());
    EXPECT_FALSE(Form().ListBox_COMn->Visible());
}

}  // namespace
