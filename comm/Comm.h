// TComm: a non-visual component that owns one serial port.
#pragma once

#include <functional>

#include "platform/vcl/Classes.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/win32/WinComm.h"

enum TComPortNumber : Byte {
    pnCOM1,
    pnCOM2,
    pnCOM3,
    pnCOM4,
    pnCOM5,
    pnCOM6,
    pnCOM7,
    pnCOM8,
    pnCOM9,
    pnCOM10,
    pnCOM11,
    pnCOM12,
    pnCOM13,
    pnCOM14,
    pnCOM15,
    pnCOM16
};
// "COM1" for pnCOM1: the name the port is opened by and that readings carry.
AnsiString PortName(TComPortNumber port);
using TBaudRate = int;  // 100 ... 115200
enum THwHandShaking : Byte { hhNone, hhNoneRTSON, hhRTSCTS };
enum TSwHandShaking : Byte { shNone, shXonXoff };
enum TDataBits : Byte { DB5, DB6, DB7, DB8 };
// Scoped: X11 headers define None as a macro.
enum class TParity : Byte { None, Odd, Even, Mark, Space };
enum TStopBits : Byte { SB1, SB1_5, SB2 };

using TCommNotifyEvent = std::function<void(TObject* Sender)>;
using TCommMaskEvent = std::function<void(TObject* Sender, DWORD EventMask)>;

constexpr int CommBufferSize = 4096;

class TComm : public TComponent {
public:
    explicit TComm(TComponent* AOwner);
    ~TComm() override;

    TComPortNumber CommPort() const { return FCommPort; }
    void SetCommPort(TComPortNumber value);
    TBaudRate BaudRate() const { return FBaudRate; }
    void SetBaudRate(TBaudRate value);
    THwHandShaking GetHwHandShaking() const;
    void SetHwHandShaking(THwHandShaking value);
    TSwHandShaking GetSwHandShaking() const;
    void SetSwHandShaking(TSwHandShaking value);
    TDataBits DataBits() const { return FDataBits; }
    void SetDataBits(TDataBits value);
    TParity Parity() const { return FParity; }
    void SetParity(TParity value);
    TStopBits StopBits() const { return FStopBits; }
    void SetStopBits(TStopBits value);
    DWORD ReadCommEvent() const;
    DWORD ReadCommError() const;
    AnsiString ReadInputData();
    int InputLen() const { return FInputLen; }
    void SetInputLen(int value) { FInputLen = value; }
    int RThreshold() const { return FRThreshold; }
    void SetRThreshold(int value);
    bool ReadCDHolding() const;
    bool ReadDSRHolding() const;
    bool ReadRIHolding() const;
    bool ReadCTSHolding() const;
    // The status tick runs while the port is open and something needs it: an
    // event bound or RThreshold above 0. Without it the status properties
    // keep what the last tick saw.
    const TCommNotifyEvent& OnReceiveData() const { return FOnReceiveData; }
    void SetOnReceiveData(TCommNotifyEvent handler);
    const TCommMaskEvent& OnReceiveError() const { return FOnReceiveError; }
    void SetOnReceiveError(TCommMaskEvent handler);
    const TCommMaskEvent& OnModemStateChange() const { return FOnModemStateChange; }
    void SetOnModemStateChange(TCommMaskEvent handler);

    void SetPortOpen(bool Open);
    void OpenComm();
    void CloseComm();

    bool GetDTRStatus() const;
    void SetDTRStatus(bool value);
    bool GetRTSStatus() const;
    void SetRTSStatus(bool value);

    // False when the driver did not take every byte; a streak of failed
    // writes is reported once on standard error.
    bool OutputByte(const TBytes& byteSend);
    // What the last read brought: with nothing waiting, the bytes of the read
    // before again; after a read that discarded what waited (more than 4096
    // bytes) or failed, nothing.
    TBytes ReadInputByte();
    void ReadProcess();
    void SetInDataCount(DWORD value);
    DWORD ReadInDataCount();
    bool OutputString(AnsiString dataToSend);
    void EventProcess();

    // The owner reads it directly.
    Byte FPortOpen = 0;

private:
    template <class T>
    void SetLineSetting(T& field, T value);
    void _SetCommState();
    void ProcTimer(TObject* Sender);
    void GetModemState();
    void ReceiveData();
    void ModemStateChange(DWORD EventMask);
    void ReceiveError(DWORD EventMask);
    bool CheckPortOpen() const;
    void ReportOpenFailure(const AnsiString& deviceName, const AnsiString& message);
    // Keeps the line's pending errors in FCommError for the status tick and
    // returns how many received bytes wait.
    DWORD CountWaitingKeepingErrors();
    bool StatusTickNeeded() const;
    void UpdateStatusTimer();
    void NoteOutcome(bool& reported, bool succeeded, const char* what);
    bool WriteOut(const void* bytes, DWORD count);

    TTimer* FStatusTimer = nullptr;
    Byte FReadBuffer[CommBufferSize] = {};
    HANDLE FComHandle = nullptr;
    TComPortNumber FCommPort = pnCOM1;
    TBaudRate FBaudRate = 115200;
    Byte FParityEnabled = 0;
    THwHandShaking FHwHandShaking = hhNone;
    TSwHandShaking FSwHandShaking = shNone;
    TDataBits FDataBits = DB8;
    TParity FParity = TParity::None;
    TStopBits FStopBits = SB1;
    int FInputLen = 0;
    int FRThreshold = 0;
    bool FDTRStatus = false;
    bool FRTSStatus = false;
    AnsiString FInputText;
    TBytes FInputBytes;
    DWORD FCommEvent = 0;
    DWORD FCommError = 0;
    bool FCDHolding = false;
    bool FCTSHolding = false;
    bool FDSRHolding = false;
    bool FRIHolding = false;
    TCommNotifyEvent FOnReceiveData;
    TCommMaskEvent FOnReceiveError;
    TCommMaskEvent FOnModemStateChange;
    // From a successful open to the next SetPortOpen: the status tick may run.
    bool FTicksAllowed = false;
    // A failed open has been reported since the last successful open or
    // deliberate close.
    bool FOpenFailureReported = false;
    // A failed write, line settings or a modem line the driver refused, have
    // been reported since the last that succeeded.
    bool FWriteFailureReported = false;
    bool FLineFailureReported = false;
    bool FModemLineFailureReported = false;
};

// Registers TComm with the component palette on the page "System".
void Register();
