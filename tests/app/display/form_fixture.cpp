/*
 * Prepares the form for each display test and turns its three digit positions into text. The text
 * comes from two sources, the visibility of the controls and the entries the program recorded as
 * shown; both go through the same formatter, so a test can compare them with one expected string.
 */
#include "form_fixture.h"

#include "app/Display.h"
#include "platform/vcl/Forms.h"

void DisplayFormTest::SetUp() {
    scratch_.WriteSettings("9\r\n8\r\n10\r\n" + std::to_string(Cycle) + "\r\n");
    TScreen::SetSizeForTesting(1920, 1080);
    scratch_.Create();
}

void DisplayFormTest::TearDown() { TScreen::SetSizeForTesting(0, 0); }

namespace {

std::string PositionText(const std::vector<int>& visible) {
    if (visible.empty())
        return "_";
    if (visible.size() > 1)
        return "#";
    const int number = visible.front();
    // Numbers from PointPictureOffset up are the point pictures: with an offset of 10, control 15
    // gives "5." and control 5 gives "5".
    std::string text(1, static_cast<char>('0' + number % PointPictureOffset));
    if (number >= PointPictureOffset)
        text += '.';
    return text;
}

}  // namespace

std::string VisibleReadout(const TForm_main& form) {
    std::string text;
    for (int position = 1; position <= ReadoutPositions; ++position) {
        std::vector<int> visible;
        // Only the middle position has point pictures, so asking the others for numbers past the
        // offset would go out of range.
        const int controls = position == MiddlePosition ? 2 * PointPictureOffset : PointPictureOffset;
        for (int number = 0; number < controls; ++number)
            if (form.DigitControl(position, number)->Visible())
                visible.push_back(number);
        text += PositionText(visible);
    }
    return text;
}

std::string RecordedReadout() {
    std::string text;
    for (int position = 1; position <= ReadoutPositions; ++position) {
        const int shown = ShownEntry(position);
        text += shown == NoDigitShown ? "_" : PositionText({ControlNumberOfEntry(shown)});
    }
    return text;
}

void HideAllDigitControls(const TForm_main& form) {
    ForEachDigitControl(form, [](int, TImage* control) { control->SetVisible(false); });
}
