#include <QImage>
#include <QWidget>

#include <algorithm>
#include <utility>
#include <vector>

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

// The window as it first shows: borderless, 910 x 524, named Form_main in the
// window list, and centred on its monitor.
TEST_F(StartupTest, TheWindowShowsBorderless910By524AndCentred) {
    Create();
    Form_main->Show();
    const QWidget& window = *Form_main->Window();
    EXPECT_EQ(window.size(), QSize(910, 524));
    EXPECT_TRUE(window.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(window.windowTitle(), "Form_main");
    const TMonitor monitor = Form_main->Monitor();
    const QPoint centre = window.geometry().center();
    EXPECT_NEAR(centre.x(), monitor.Left() + monitor.Width() / 2, 1);
    EXPECT_NEAR(centre.y(), monitor.Top() + monitor.Height() / 2, 1);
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

// The names of the digit pictures a reading shows, in the order of the
// form's components.
std::vector<AnsiString> ShownDigitNames(const TForm_main& form) {
    std::vector<AnsiString> names;
    for (int i = 0; i < form.ComponentCount(); ++i)
        if (const auto* image = dynamic_cast<const TImage*>(form.Components(i)); image != nullptr && image->Visible() &&
                                                                                 image->Name().rfind("Image", 0) == 0 &&
                                                                                 image->Name().find('_') == 6)
            names.push_back(image->Name());
    return names;
}

// A reading shows one picture per position: the left digit, the middle one
// with the decimal point after it, and the tenths.
TEST_F(StartupTest, AReadingShowsTheDigitPicturesNamedForIt) {
    Create();
    TForm_main& f = *Form_main;
    f.ShowReading(654);
    EXPECT_EQ(ShownDigitNames(f), (std::vector<AnsiString>{"Image1_6", "Image2_15", "Image3_4"}));
    f.ShowReading(301);
    EXPECT_EQ(ShownDigitNames(f), (std::vector<AnsiString>{"Image1_3", "Image2_10", "Image3_1"}));
    EXPECT_EQ(f.DigitControl(2, 17), f.Image2_17);
    EXPECT_EQ(f.DigitControl(1, 10), nullptr);
    EXPECT_EQ(f.DigitControl(2, 20), nullptr);
    EXPECT_EQ(f.DigitControl(4, 1), nullptr);
}

// The ink a label puts on the window: the pixels inside its bounds that
// differ from the window drawn without it.
struct Ink {
    int pixels = 0;
    QRect extent;
    bool onlyLightens = true;  // never darker than what lies under it
    int brightest = 0;
};

Ink InkOf(const QImage& with, const QImage& without, const TLabel& label) {
    Ink ink;
    for (int y = label.Top(); y < label.Top() + label.Height(); ++y)
        for (int x = label.Left(); x < label.Left() + label.Width(); ++x) {
            const QRgb drawn = with.pixel(x, y);
            const QRgb under = without.pixel(x, y);
            if (drawn == under)
                continue;
            ++ink.pixels;
            ink.extent |= QRect(x, y, 1, 1);
            ink.onlyLightens = ink.onlyLightens && qRed(drawn) >= qRed(under) && qGreen(drawn) >= qGreen(under) &&
                               qBlue(drawn) >= qBlue(under);
            ink.brightest = std::max(ink.brightest, std::min({qRed(drawn), qGreen(drawn), qBlue(drawn)}));
        }
    return ink;
}

// The title and the status row: each caption in white straight over the
// background, with no box of its own; the model name larger than the status
// row and from 16 pixels in. The maximum-hold reading and its unit are hidden.
TEST_F(StartupTest, LabelsShowTheirCaptionsInWhiteOverTheBackground) {
    Create();
    TForm_main& f = *Form_main;
    const std::pair<TLabel*, const char*> shown[] = {{f.Label_model, "KRX45D Standalone"},
                                                     {f.Label_ID, "10"},
                                                     {f.Label_Cycle, "1000"},
                                                     {f.Label_ms, "mS"},
                                                     {f.Label_SID, "ID"}};
    const QImage with = f.Window()->grab().toImage();
    for (const auto& [label, caption] : shown)
        label->SetVisible(false);
    const QImage without = f.Window()->grab().toImage();
    for (const auto& [label, caption] : shown) {
        EXPECT_EQ(label->Caption(), caption);
        const Ink ink = InkOf(with, without, *label);
        EXPECT_GT(ink.pixels, 0) << caption;
        EXPECT_TRUE(ink.onlyLightens) << caption;
        EXPECT_GT(ink.brightest, 200) << caption;
    }
    const Ink model = InkOf(with, without, *f.Label_model);
    EXPECT_GE(model.extent.left(), 16);
    EXPECT_LT(model.extent.left(), 16 + 4);
    EXPECT_GT(model.extent.height(), InkOf(with, without, *f.Label_ms).extent.height());
    EXPECT_EQ(f.Label_model->Font().Style, static_cast<TFontStyles>(fsBold));
    EXPECT_FALSE(f.Label_BD->Visible());
    EXPECT_EQ(f.Label_BD->Caption(), "dB");
    EXPECT_FALSE(f.Label_DBV->Visible());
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
