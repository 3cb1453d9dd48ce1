// Unit F_main: the main form and the state that lives for the whole run.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "comm/Comm.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/win32/Win32Types.h"

class TForm_main : public TForm {
public:
    // Components, in the order the form declares them; the form definition
    // creates them in the constructor.
    TComm* Comm1{};        // the serial port the meter answers on
    TImage* Image_Main{};  // the background, the whole window; a press on it drags the window or opens the display menu
    TImage* ImagePower{};  // the power symbol in the top right corner; a press ends the program
    // Image1_0 ... Image1_9: the pictures of the left digit, 0 to 9; at most one is visible.
    TImage* Image1_0{};
    TImage* Image1_1{};
    TImage* Image1_2{};
    TImage* Image1_3{};
    TImage* Image1_4{};
    TImage* Image1_5{};
    TImage* Image1_6{};
    TImage* Image1_7{};
    TImage* Image1_8{};
    TImage* Image1_9{};
    // Image2_0 ... Image2_9: the middle digit, 0 to 9; Image2_10 ... Image2_19:
    // the same with the decimal point after it. At most one is visible.
    TImage* Image2_0{};
    TImage* Image2_1{};
    TImage* Image2_10{};
    TImage* Image2_11{};
    TImage* Image2_12{};
    TImage* Image2_13{};
    TImage* Image2_14{};
    TImage* Image2_15{};
    TImage* Image2_16{};
    TImage* Image2_17{};
    TImage* Image2_18{};
    TImage* Image2_19{};
    TImage* Image2_2{};
    TImage* Image2_3{};
    TImage* Image2_4{};
    TImage* Image2_5{};
    TImage* Image2_6{};
    TImage* Image2_7{};
    TImage* Image2_8{};
    TImage* Image2_9{};
    // Image3_0 ... Image3_9: the pictures of the right digit (tenths), 0 to 9.
    TImage* Image3_0{};
    TImage* Image3_1{};
    TImage* Image3_2{};
    TImage* Image3_3{};
    TImage* Image3_4{};
    TImage* Image3_5{};
    TImage* Image3_6{};
    TImage* Image3_7{};
    TImage* Image3_8{};
    TImage* Image3_9{};
    TLabel* Label_model{};     // the model name "KRX45D Standalone" at the top left
    TTimer* Timer1{};          // the poll cycle: each tick asks the meter for one reading
    TLabel* Label_comport{};   // the port in the status row ("COM9"); a press opens the port menu
    TLabel* Label_baudrate{};  // the baud rate in the status row
    TLabel* Label_ID{};        // the station ID in the status row, always "10"
    TMemo* Memo1{};            // hidden; the line buffer Init.ini is written from and read into
    TLabel* Label_Cycle{};     // the cycle caption in the status row, always "1000"
    TTimer* Timer2{};          // disabled and never enabled; its handler only disables it
    TListBox* ListBox_Root{};  // the display menu: window size and which value to show
    TLabel* Label_ms{};        // the unit "mS" after the cycle in the status row
    TLabel* Label_SID{};       // the caption "ID" before the station ID
    TLabel* Label_DBV{};       // the maximum-hold reading in the status row; hidden
    TLabel* Label_BD{};        // the unit "dB" after the maximum-hold reading; hidden
    TListBox* ListBox_COMn{};  // the port menu, COM1 to COM16

    // Event handlers bound by the form definition.
    void FormCreate(TObject* Sender);
    void ImagePowerMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void Image_MainMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void ListBox_RootMouseMove(TObject* Sender, TShiftState Shift, int X, int Y);
    void ListBox_RootMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void Label_comportMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void ListBox_COMnMouseMove(TObject* Sender, TShiftState Shift, int X, int Y);
    void ListBox_COMnMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void Timer1Timer(TObject* Sender);
    void Timer2Timer(TObject* Sender);

    explicit TForm_main(TComponent* AOwner);

    void LayoutDisplay();
    void ApplyWindowRegion();
    TBytes MeterTransaction(const TBytes& Frame);
    void ShowReading(int Reading);

    // The three size commands of the display menu.
    void MaximizeCommand();
    void MinimizeCommand();
    void InitialSizeCommand();

    // Digit picture controls by position: DigitControl(1, d) is Image1_d,
    // DigitControl(2, d) is Image2_d (d up to 19, the point pictures from
    // 10), DigitControl(3, d) is Image3_d.
    TImage* DigitControl(int position, int number) const;

    // The digits are live while the latest reading came a moment ago and is
    // one they can show; otherwise they keep their number, dimmed. Whatever
    // else passes the readout on asks ReadoutLive too. staleTimer ends the
    // moment once no reading has come for a while; the next reading starts
    // it again.
    bool ReadoutLive() const { return readingRecent_ && readingShowable_; }
    std::unique_ptr<TTimer> staleTimer;
    void CreateStaleTimer();
    // How long without a reading the readout turns stale.
    unsigned StaleAfterMilliseconds() const;
    void MarkReadingCame(bool showable);

private:
    void DrawReadoutLiveness();
    bool readingRecent_ = false;
    bool readingShowable_ = false;
    // How the digits were last drawn; nothing before the first reading.
    std::optional<bool> drawnLive_;
    DWORD lastReadingTick_ = 0;

public:
    std::uint8_t FSizeMode = 0;
    int FPortNo = 0;
    int FBaudIndex = 0;
    int FStationID = 0;
    int FCycle = 0;
};

// Calls action(position, control) for all 40 digit controls.
template <class Action>
void ForEachDigitControl(const TForm_main& form, Action action) {
    for (int position = 1; position <= 3; ++position)
        for (int number = 0; number < (position == 2 ? 20 : 10); ++number)
            action(position, form.DigitControl(position, number));
}

// Unit-wide state.
extern TForm_main* Form_main;
extern TBytes RequestFrame;
extern TBytes ReplyFrame;
extern AnsiString AppDir;
extern HRGN WindowRegion;
// Per position (0 right, 1 middle, 2 left): the digit shown, or NoDigitShown.
// The middle entry adds MiddlePointVariant when the point picture is shown.
extern std::array<int, 3> ShownDigit;
constexpr int NoDigitShown = 11;
constexpr int MiddlePointVariant = 100;
extern std::array<Byte, 4> ReadingDigits;
// The readings the digits show: 27.1 to 130.9 dB.
constexpr int LowestShown = 271;
constexpr int HighestShown = 1309;
constexpr bool ReadingShowable(int reading) { return reading >= LowestShown && reading <= HighestShown; }
extern int MaxHold;
extern int MaxValue;
extern int PollSuspended;

void LoadSettings();
// However the run ends, the serial port is closed on the way out, which puts
// back the line settings the device had before the program opened it.
void ReleaseSerialPort();
void ApplySerialSettings();
void WaitPumping(DWORD Milliseconds);
void DecomposeReading(int Value);
