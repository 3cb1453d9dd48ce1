#include "form_fixture.h"

#include "platform/vcl/Forms.h"

void DisplayFormTest::SetUp() {
    scratch_.WriteSettings("9\r\n8\r\n10\r\n" + std::to_string(Cycle) + "\r\n");
    TScreen::SetSizeForTesting(1920, 1080);
    scratch_.Create();
}

void DisplayFormTest::TearDown() { TScreen::SetSizeForTesting(0, 0); }

namespace {

constexpr int Positions = 3;

int ControlsAt(int position) { return position == 2 ? 20 : 10; }

std::string PositionText(const std::vector<int>& visible) {
    if (visible.empty())
        return "_";
    if (visible.size() > 1)
        return "#";
    const int number = visible.front();
    std::string text(1, static_cast<char>('0' + number % 10));
    if (number >= 10)
        text += '.';
    return text;
}

}  // namespace

std::string VisibleReadout(const TForm_main& form) {
    std::string text;
    for (int position = 1; position <= Positions; ++position) {
        std::vector<int> visible;
        for (int number = 0; number < ControlsAt(position); ++number)
            if (form.DigitControl(position, number)->Visible())
                visible.push_back(number);
        text += PositionText(visible);
    }
    return text;
}

std::string RecordedReadout() {
    std::string text;
    for (int entry = Positions - 1; entry >= 0; --entry) {
        const int shown = ShownDigit[static_cast<std::size_t>(entry)];
        if (shown == NoDigitShown)
            text += '_';
        else
            text += PositionText({shown % MiddlePointVariant + (shown >= MiddlePointVariant ? 10 : 0)});
    }
    return text;
}

void HideAllDigitControls(const TForm_main& form) {
    for (int position = 1; position <= Positions; ++position)
        for (int number = 0; number < ControlsAt(position); ++number)
            form.DigitControl(position, number)->SetVisible(false);
}
