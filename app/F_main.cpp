// Unit F_main: the state that lives for the whole run, the form's
// constructor, and the start and end of the run.
#include "app/F_main.h"

#include "platform/vcl/SysUtils.h"
#include "resources/FormDefinition.h"

TForm_main* Form_main = nullptr;
// Built in this order, released in the reverse order as the process ends.
TBytes RequestFrame;
TBytes ReplyFrame;
AnsiString AppDir;
HRGN WindowRegion = nullptr;
std::array<int, 3> ShownDigit = {NoDigitShown, NoDigitShown, NoDigitShown};
std::array<Byte, 4> ReadingDigits = {0, 0, 0, 0};
int MaxHold = 0;
int MaxValue = 0;
int PollSuspended = 0;

TForm_main::TForm_main(TComponent* AOwner) : TForm(AOwner) {
    LoadFormDefinition(*this);
    CreateStaleTimer();
    MaxHold = 0;
    MaxValue = 0;
    PollSuspended = 0;
    Label_BD->SetVisible(false);
    Label_DBV->SetVisible(false);
    ListBox_COMn->SetVisible(false);
    Timer1->SetEnabled(false);
    Timer2->SetEnabled(false);
    SetDoubleBuffered(true);
    AppDir = GetCurrentDir();
    LoadSettings();
    ApplySerialSettings();
    // Still the form's 500 ms: the first tick comes only once the loop runs.
    Timer1->SetEnabled(true);
}

void TForm_main::FormCreate(TObject*) {
    LayoutDisplay();
    ApplyWindowRegion();
}

void TForm_main::ImagePowerMouseDown(TObject*, TMouseButton, TShiftState, int, int) {
    Timer1->SetEnabled(false);
    Timer2->SetEnabled(false);
    Close();
}

void ReleaseSerialPort() {
    if (Form_main)
        Form_main->Comm1->SetPortOpen(false);
}

TImage* TForm_main::DigitControl(int position, int number) const {
    TImage* const first[10] = {Image1_0, Image1_1, Image1_2, Image1_3, Image1_4,
                               Image1_5, Image1_6, Image1_7, Image1_8, Image1_9};
    TImage* const middle[20] = {Image2_0,  Image2_1,  Image2_2,  Image2_3,  Image2_4,  Image2_5,  Image2_6,
                                Image2_7,  Image2_8,  Image2_9,  Image2_10, Image2_11, Image2_12, Image2_13,
                                Image2_14, Image2_15, Image2_16, Image2_17, Image2_18, Image2_19};
    TImage* const last[10] = {Image3_0, Image3_1, Image3_2, Image3_3, Image3_4,
                              Image3_5, Image3_6, Image3_7, Image3_8, Image3_9};
    switch (position) {
    case 1: return number >= 0 && number < 10 ? first[number] : nullptr;
    case 2: return number >= 0 && number < 20 ? middle[number] : nullptr;
    case 3: return number >= 0 && number < 10 ? last[number] : nullptr;
    default: return nullptr;
    }
}
