// The main form's 42 picture controls at their start-up sizes, every one
// visible, on a borderless form of the start-up size: each of the 22
// pictures is drawn once before the first paint is complete. The form
// reports its frames through the platform layer, as the program does.
#include <QApplication>
#include <memory>
#include <vector>

#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "resources/Pictures.h"

namespace {

TImage* AddImage(TForm& form, EmbeddedPicture picture, int left, int top, int width, int height) {
    auto* image = new TImage(&form);
    image->Picture.LoadFromJpegData(picture.data, picture.size);
    image->SetBounds(left, top, width, height);
    image->SetParent(&form);
    return image;
}

void AddDigits(TForm& form, int left, int top, EmbeddedPicture (*picture)(int)) {
    for (int digit = 0; digit <= 9; ++digit)
        AddImage(form, picture(digit), left, top, 300, 400)->Stretch = true;
}

}  // namespace

int main() {
    Application->Initialize();
    TForm form(nullptr);
    form.SetBorderStyle(bsNone);
    form.SetClientSize(910, 524);
    AddImage(form, BackgroundPicture(), 0, 0, 910, 522);
    AddImage(form, PowerPicture(), 864, 8, 33, 33)->Proportional = true;
    AddDigits(form, 1, 56, DigitPicture);
    AddDigits(form, 305, 56, DigitPicture);
    AddDigits(form, 305, 56, PointPicture);
    AddDigits(form, 610, 56, DigitPicture);
    form.Show();
    return qApp->exec();
}
