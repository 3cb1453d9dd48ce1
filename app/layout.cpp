// Placing the readout for the current size mode, the window region, and the
// three size commands of the display menu.
#include "F_main.h"
#include "../platform/win32/WinWindow.h"

namespace {

constexpr int InitialWidth = 918;
constexpr int InitialHeight = 536;
constexpr int DigitHeightInitial = 400;
constexpr int DigitTopInitial = 56;
constexpr int DigitGap = 5;
constexpr int StatusRowFromBottom = 20;
constexpr int PowerSizeMaximized = 60;
constexpr int PowerMargin = 16;

enum SizeMode : std::uint8_t { smMinimized = 0, smInitial = 1, smMaximized = 2 };

void HideAllDigits(const TForm_main& form) {
    for (int number = 0; number <= 9; ++number) {
        form.DigitControl(1, number)->SetVisible(false);
        form.DigitControl(3, number)->SetVisible(false);
    }
    for (int number = 0; number <= 19; ++number)
        form.DigitControl(2, number)->SetVisible(false);
}

void PlaceDigits(const TForm_main& form, bool maximized) {
    const int W = form.Width();
    const int H = form.Height();
    TImage* first = form.DigitControl(1, 0);
    first->SetWidth((W - 9) / 3);
    first->SetHeight(maximized ? form.Image_Main->Height() * DigitHeightInitial / InitialHeight
                               : DigitHeightInitial);
    first->SetLeft(1);
    if (maximized) {
        first->SetTop((H - first->Height()) / 2);
        form.ImagePower->SetBounds(W - (PowerSizeMaximized + PowerMargin), PowerMargin,
                                   PowerSizeMaximized, PowerSizeMaximized);
    } else {
        first->SetTop(DigitTopInitial);
        form.ImagePower->SetBounds(864, 8, 33, 33);
    }
    TImage* second = form.DigitControl(2, 0);
    TImage* third = form.DigitControl(3, 0);
    second->SetLeft(first->Width() + DigitGap);
    third->SetLeft(second->Left() + second->Width() + DigitGap);
    for (int number = 0; number <= 19; ++number) {
        TImage* middle = form.DigitControl(2, number);
        middle->SetBounds(second->Left(), first->Top(), first->Width(), first->Height());
    }
    for (int number = 0; number <= 9; ++number) {
        form.DigitControl(1, number)->SetBounds(first->Left(), first->Top(), first->Width(), first->Height());
        form.DigitControl(3, number)->SetBounds(third->Left(), first->Top(), first->Width(), first->Height());
    }
}

// The status row, right-aligned from the window's right edge leftwards; the
// maximum-hold reading and its unit keep fixed lefts.
void PlaceStatusRow(const TForm_main& form) {
    const int top = form.Height() - StatusRowFromBottom;
    TLabel* fromRight[] = {form.Label_ms, form.Label_Cycle, form.Label_ID,
                           form.Label_SID, form.Label_baudrate, form.Label_comport};
    const int steps[] = {25, 30, 25, 15, 40, 40};
    int left = form.Width();
    for (int i = 0; i < 6; ++i) {
        left -= steps[i];
        fromRight[i]->SetTop(top);
        fromRight[i]->SetLeft(left);
    }
    form.Label_BD->SetTop(top);
    form.Label_BD->SetLeft(176);
    form.Label_DBV->SetTop(top);
    form.Label_DBV->SetLeft(136);
}

void ForgetShownDigits() {
    ShownDigit = {NoDigitShown, NoDigitShown, NoDigitShown};
}

}  // namespace

void TForm_main::LayoutDisplay() {
    if (FSizeMode == smMinimized)
        FSizeMode = smInitial;
    Image_Main->SetWidth(Width());
    Image_Main->SetHeight(Height());
    HideAllDigits(*this);
    PlaceDigits(*this, FSizeMode == smMaximized);
    ForgetShownDigits();
    PlaceStatusRow(*this);
}

void TForm_main::ApplyWindowRegion() {
    WindowRegion = CreateRoundRectRgn(0, 0, Width(), Height(), 0, 0);
    SetWindowRgn(Handle(), WindowRegion, TRUE);
}

void TForm_main::MaximizeCommand() {
    FSizeMode = smMaximized;
    SetWidth(Screen->Width());
    SetHeight(Width() * InitialHeight / InitialWidth);
    SetLeft(0);
    SetTop((Screen->Height() - Height()) / 2);
    ApplyWindowRegion();
    LayoutDisplay();
    ForgetShownDigits();
}

void TForm_main::MinimizeCommand() {
    FSizeMode = smMinimized;
    SendMessageA(Application->Handle(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
}

void TForm_main::InitialSizeCommand() {
    FSizeMode = smInitial;
    SetLeft((Screen->Width() - InitialWidth) / 2);
    SetTop((Screen->Height() - InitialHeight) / 2);
    SetWidth(InitialWidth);
    SetHeight(InitialHeight);
    ApplyWindowRegion();
    LayoutDisplay();
}
