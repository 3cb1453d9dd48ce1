// The main form holds the embedded pictures: each digit's three controls
// share one picture made from the same bytes, and the point pictures sit in
// the middle position only.
#include <gtest/gtest.h>

#include "ScratchForm.h"
#include "app/F_main.h"
#include "platform/vcl/Jpeg.h"
#include "resources/Pictures.h"

namespace {

std::shared_ptr<JpegPicture> Loaded(EmbeddedPicture picture) {
    return JpegPicture::FromData(picture.data, picture.size);
}

// Form_main made by the application object, in a scratch working folder
// with a settings file, every box answered with OK.
class FormPictures : public testing::Test {
protected:
    void SetUp() override {
        scratch_.WriteSettings("9\r\n8\r\n10\r\n100\r\n");
        scratch_.Create();
    }

private:
    ScratchForm scratch_{"krx45d-pictures"};
};

TEST_F(FormPictures, EachControlHoldsItsEmbeddedPicture) {
    ASSERT_NE(Form_main, nullptr);
    const TForm_main& form = *Form_main;
    EXPECT_EQ(form.Image_Main->Picture.Jpeg(), Loaded(BackgroundPicture()));
    EXPECT_EQ(form.ImagePower->Picture.Jpeg(), Loaded(PowerPicture()));
    for (int digit = 0; digit <= 9; ++digit) {
        const std::shared_ptr<JpegPicture> picture = Loaded(DigitPicture(digit));
        EXPECT_EQ(form.DigitControl(1, digit)->Picture.Jpeg(), picture) << digit;
        EXPECT_EQ(form.DigitControl(2, digit)->Picture.Jpeg(), picture) << digit;
        EXPECT_EQ(form.DigitControl(3, digit)->Picture.Jpeg(), picture) << digit;
        EXPECT_EQ(form.DigitControl(2, 10 + digit)->Picture.Jpeg(), Loaded(PointPicture(digit))) << digit;
    }
}

}  // namespace
