// Placing the readout for the current size mode, the window region, and the
// three size commands of the display menu.
#include "app/Display.h"
#include "app/F_main.h"
#include "platform/win32/WinWindow.h"

namespace {

constexpr int PowerSizeMaximized = 60;
constexpr int PowerMargin = 16;

enum SizeMode : std::uint8_t { smMinimized = 0, smInitial = 1, smMaximized = 2 };

void HideAllDigits(const TForm_main& form) {
    ForEachDigitControl(form, [](int, TImage* image) { image->SetVisible(false); });
}

// Every digit control takes the first one's size.
void SizeDigits(const TForm_main& form, bool maximized) {
    TImage* first = form.DigitControl(1, 0);
    first->SetWidth(DigitWidthFor(form.Width()));
    first->SetHeight(maximized ? form.Image_Main->Height() * DigitHeightInitial / InitialSizeCommandHeight
                               : DigitHeightInitial);
    ForEachDigitControl(form, [first](int, TImage* image) {
        image->SetBounds(image->Left(), image->Top(), first->Width(), first->Height());
    });
}

void PlaceFirstDigitAndPower(const TForm_main& form, bool maximized) {
    TImage* first = form.DigitControl(1, 0);
    first->SetLeft(FirstDigitLeft);
    if (maximized) {
        first->SetTop((form.Height() - first->Height()) / 2);
        form.ImagePower->SetBounds(form.Width() - (PowerSizeMaximized + PowerMargin), PowerMargin, PowerSizeMaximized,
                                   PowerSizeMaximized);
    } else {
        first->SetTop(DigitTopInitial);
        form.ImagePower->SetBounds(PowerBoundsInitial.left, PowerBoundsInitial.top, PowerBoundsInitial.width,
                                   PowerBoundsInitial.height);
    }
}

// Each position's controls take the left of its first control, all of them
// the first position's top. The second position is counted from 0, not from
// the first one's left 1.
void PlacePositions(const TForm_main& form) {
    const TImage* first = form.DigitControl(1, 0);
    TImage* second = form.DigitControl(2, 0);
    second->SetLeft(DigitLeft(2, first->Width()));
    form.DigitControl(3, 0)->SetLeft(DigitLeft(3, first->Width()));
    const int lefts[] = {first->Left(), second->Left(), form.DigitControl(3, 0)->Left()};
    ForEachDigitControl(form, [&](int position, TImage* image) {
        image->SetBounds(lefts[position - 1], first->Top(), image->Width(), image->Height());
    });
}

// The status row, right-aligned from the window's right edge leftwards; the
// maximum-hold reading and its unit keep fixed lefts.
void PlaceStatusRow(const TForm_main& form) {
    const int top = form.Height() - StatusRowFromBottom;
    int left = form.Width();
    for (const StatusRowStep& entry : StatusRowFromRight) {
        TLabel* label = form.*entry.label;
        left -= entry.step;
        label->SetTop(top);
        label->SetLeft(left);
    }
    form.Label_BD->SetTop(top);
    form.Label_BD->SetLeft(MaxHoldUnitLeft);
    form.Label_DBV->SetTop(top);
    form.Label_DBV->SetLeft(MaxHoldReadingLeft);
}

void ForgetShownDigits() { ShownDigit = {NoDigitShown, NoDigitShown, NoDigitShown}; }

}  // namespace

void TForm_main::LayoutDisplay() {
    if (FSizeMode == smMinimized)
        FSizeMode = smInitial;
    Image_Main->SetWidth(Width());
    Image_Main->SetHeight(Height());
    HideAllDigits(*this);
    const bool maximized = FSizeMode == smMaximized;
    SizeDigits(*this, maximized);
    PlaceFirstDigitAndPower(*this, maximized);
    PlacePositions(*this);
    ForgetShownDigits();
    PlaceStatusRow(*this);
}

void TForm_main::ApplyWindowRegion() {
    WindowRegion = CreateRoundRectRgn(0, 0, Width(), Height(), 0, 0);
    SetWindowRgn(Handle(), WindowRegion, TRUE);
}

// Both size commands work on the monitor that holds the window.
void TForm_main::MaximizeCommand() {
    const TMonitor home = Monitor();
    FSizeMode = smMaximized;
    SetWidth(home.Width());
    SetHeight(Width() * InitialSizeCommandHeight / InitialSizeCommandWidth);
    SetLeft(home.Left());
    SetTop(home.Top() + (home.Height() - Height()) / 2);
    ApplyWindowRegion();
    LayoutDisplay();
    ForgetShownDigits();
}

void TForm_main::MinimizeCommand() {
    FSizeMode = smMinimized;
    SendMessageA(Application->Handle(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
}

void TForm_main::InitialSizeCommand() {
    const TMonitor home = Monitor();
    FSizeMode = smInitial;
    SetLeft(home.Left() + (home.Width() - InitialSizeCommandWidth) / 2);
    SetTop(home.Top() + (home.Height() - InitialSizeCommandHeight) / 2);
    SetWidth(InitialSizeCommandWidth);
    SetHeight(InitialSizeCommandHeight);
    ApplyWindowRegion();
    LayoutDisplay();
}
