#include <QWidget>

#include "app/Display.h"
#include "platform/vcl/FormWindow.h"
#include "startup_fixture.h"

namespace {

// Where a press lands on the started form with 65.4 shown: what lies on top
// at each point is what the user sees and clicks. The digits, the labels and
// the power symbol lie above the background, which takes every other press.
TEST_F(StartupTest, APressReachesTheControlOnTopAtItsPoint) {
    Create();
    TForm_main& f = *Form_main;
    f.ShowReading(654);
    const struct {
        const char* what;
        int x, y;
        TControl* expected;
    } presses[] = {
        {"blank corner", 4, 4, f.Image_Main},
        {"power symbol", PowerBoundsInitial.left + 16, PowerBoundsInitial.top + 16, f.ImagePower},
        {"model name", 20, 20, f.Label_model},
        {"left digit", 150, 256, f.Image1_6},
        {"middle digit with point", 455, 256, f.Image2_15},
        {"right digit", 760, 256, f.Image3_4},
        {"cycle in the status row", 860, 510, f.Label_Cycle},
        {"port in the status row", 740, 510, f.Label_comport},
        {"below the readout", 455, 480, f.Image_Main},
    };
    for (const auto& press : presses)
        EXPECT_EQ(f.ControlAtPos(press.x, press.y), press.expected) << press.what;
}

TEST_F(StartupTest, TheFormIsABorderless910By524WindowCalledForm_main) {
    Create();
    EXPECT_EQ(Form_main->Width(), 910);
    EXPECT_EQ(Form_main->Height(), 524);
    EXPECT_EQ(Form_main->Caption(), "Form_main");
    EXPECT_EQ(Form_main->BorderStyle(), bsNone);
    EXPECT_EQ(Form_main->Position(), poDesktopCenter);
    EXPECT_EQ(Form_main->Color(), clBtnFace);
    EXPECT_EQ(Form_main->Font().Name, "MS Sans Serif");
    EXPECT_EQ(Form_main->Font().Height, -11);
    EXPECT_TRUE(Form_main->Window()->windowFlags() & Qt::FramelessWindowHint);
}

TEST_F(StartupTest, PicturesHaveTheirDesignBoundsAndDrawingModes) {
    Create();
    const TForm_main& f = *Form_main;
    EXPECT_EQ(f.Image_Main->Width(), 910);
    EXPECT_FALSE(f.Image_Main->Stretch);
    EXPECT_TRUE(f.ImagePower->Proportional);
    EXPECT_FALSE(f.ImagePower->Stretch);
    EXPECT_EQ(f.ImagePower->Width(), 33);
    EXPECT_EQ(f.Image_Main->Picture.Width(), 1950);
    EXPECT_EQ(f.ImagePower->Picture.Width(), 245);
    for (int d = 0; d < 10; ++d) {
        SCOPED_TRACE(d);
        EXPECT_TRUE(f.DigitControl(1, d)->Stretch);
        EXPECT_FALSE(f.DigitControl(1, d)->Picture.Empty());
        EXPECT_EQ(f.DigitControl(1, d)->Picture.Jpeg(), f.DigitControl(2, d)->Picture.Jpeg());
        EXPECT_EQ(f.DigitControl(1, d)->Picture.Jpeg(), f.DigitControl(3, d)->Picture.Jpeg());
        EXPECT_NE(f.DigitControl(2, d)->Picture.Jpeg(), f.DigitControl(2, d + 10)->Picture.Jpeg());
        EXPECT_EQ(f.DigitControl(2, d + 10)->Width(), 300);
    }
}

TEST_F(StartupTest, DigitControlNamesEachPositionsControls) {
    Create();
    const TForm_main& f = *Form_main;
    EXPECT_EQ(f.DigitControl(1, 7), f.Image1_7);
    EXPECT_EQ(f.DigitControl(2, 7), f.Image2_7);
    EXPECT_EQ(f.DigitControl(2, 17), f.Image2_17);
    EXPECT_EQ(f.DigitControl(3, 0), f.Image3_0);
    EXPECT_EQ(f.DigitControl(1, 10), nullptr);
    EXPECT_EQ(f.DigitControl(2, 20), nullptr);
    EXPECT_EQ(f.DigitControl(4, 1), nullptr);
    EXPECT_EQ(f.Image2_17->Name(), "Image2_17");
}

TEST_F(StartupTest, LabelsCarryTheirCaptionsAndFonts) {
    Create();
    const TForm_main& f = *Form_main;
    struct Case {
        const TLabel* label;
        const char* caption;
        int height;
    };
    const Case cases[] = {{f.Label_model, "KRX45D Standalone", -16},
                          {f.Label_ID, "10", -11},
                          {f.Label_Cycle, "1000", -11},
                          {f.Label_ms, "mS", -11},
                          {f.Label_SID, "ID", -11},
                          {f.Label_BD, "dB", -11}};
    for (const Case& c : cases) {
        EXPECT_EQ(c.label->Caption(), c.caption);
        EXPECT_EQ(c.label->Font().Height, c.height) << c.caption;
        EXPECT_EQ(c.label->Font().Color, clWhite) << c.caption;
        EXPECT_TRUE(c.label->Transparent) << c.caption;
    }
    EXPECT_EQ(f.Label_model->Font().Style, static_cast<TFontStyles>(fsBold));
    EXPECT_EQ(f.Label_model->Left(), 16);
    EXPECT_TRUE(f.Label_DBV->Caption().empty());
}

TEST_F(StartupTest, TheMenusAndTheMemoHoldTheirRows) {
    Create();
    TForm_main& f = *Form_main;
    const std::vector<AnsiString> root{
        "", "显示最大化", "显示最小化", "显示初始大小", "显示测量最大值", "显示正常测量值", "退出设置窗口", ""};
    ASSERT_EQ(f.ListBox_Root->Items().Count(), 8);
    for (int row = 0; row < 8; ++row)
        EXPECT_EQ(f.ListBox_Root->Items()[row], root[static_cast<std::size_t>(row)]);
    ASSERT_EQ(f.ListBox_COMn->Items().Count(), 16);
    EXPECT_EQ(f.ListBox_COMn->Items()[0], "COM1");
    EXPECT_EQ(f.ListBox_COMn->Items()[15], "COM16");
    for (TListBox* list : {f.ListBox_Root, f.ListBox_COMn}) {
        EXPECT_EQ(list->ItemHeight(), 16);
        EXPECT_EQ(list->Color(), clWindowFrame);
        EXPECT_EQ(list->Font().Height, -13);
        EXPECT_EQ(list->ItemIndex(), -1);
    }
    EXPECT_FALSE(f.ListBox_Root->Visible());
    EXPECT_EQ(f.ListBox_COMn->Height(), 265);
    EXPECT_FALSE(f.Memo1->Visible());
    EXPECT_FALSE(f.Memo1->WordWrap);
}

// A baud index outside the table leaves Comm1 at the rate of the definition.
TEST_F(StartupTest, OnlyTheListedEventsAreBoundAndComm1RunsAt115200) {
    std::FILE* file = std::fopen("Init.ini", "wb");
    ASSERT_NE(file, nullptr);
    std::fputs("9\r\n99\r\n10\r\n100\r\n", file);
    std::fclose(file);
    Create();
    TForm_main& f = *Form_main;
    for (const TControl* c : {static_cast<TControl*>(f.Image_Main), static_cast<TControl*>(f.ImagePower),
                              static_cast<TControl*>(f.Image2_15), static_cast<TControl*>(f.Label_model),
                              static_cast<TControl*>(f.Label_comport), static_cast<TControl*>(f.ListBox_Root),
                              static_cast<TControl*>(f.ListBox_COMn)})
        EXPECT_TRUE(c->OnMouseDown) << c->Name();
    for (const TControl* c : {static_cast<TControl*>(f.Label_baudrate), static_cast<TControl*>(f.Label_ID),
                              static_cast<TControl*>(f.Label_Cycle), static_cast<TControl*>(f.Label_ms),
                              static_cast<TControl*>(f.Label_SID), static_cast<TControl*>(f.Label_DBV),
                              static_cast<TControl*>(f.Label_BD), static_cast<TControl*>(f.Memo1)})
        EXPECT_FALSE(c->OnMouseDown) << c->Name();
    EXPECT_TRUE(f.ListBox_Root->OnMouseMove);
    EXPECT_TRUE(f.ListBox_COMn->OnMouseMove);
    EXPECT_FALSE(f.Image_Main->OnMouseMove);
    EXPECT_TRUE(f.Timer1->OnTimer());
    EXPECT_TRUE(f.Timer2->OnTimer());
    EXPECT_EQ(f.Timer2->Interval(), 100u);
    EXPECT_EQ(f.Comm1->BaudRate(), 115200);
}

}  // namespace
