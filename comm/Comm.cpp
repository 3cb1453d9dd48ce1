// TComm: construction, line settings, opening and closing, modem control
// lines and byte transfer.
#include "comm/Comm.h"

#include <algorithm>

#include "platform/vcl/Dialogs.h"
#include "platform/vcl/SysUtils.h"

AnsiString PortName(TComPortNumber port) { return "COM" + IntToStr(static_cast<int>(port) + 1); }

// A line setting takes effect at once while the port is open, else at the
// next open; the value it already holds changes nothing.
template <class T>
void TComm::SetLineSetting(T& field, T value) {
    if (value == field)
        return;
    field = value;
    if (FComHandle)
        _SetCommState();
}

TComm::TComm(TComponent* AOwner) : TComponent(AOwner) {
    FStatusTimer = new TTimer(this);
    FStatusTimer->SetEnabled(false);
    FStatusTimer->SetInterval(10);
    FStatusTimer->SetOnTimer([this](TObject* Sender) { ProcTimer(Sender); });
}

// The port goes back to the system with the component rather than with the
// process, so that a later instance on the same port can open it.
TComm::~TComm() {
    FStatusTimer->SetEnabled(false);
    CloseComm();
}

void TComm::SetCommPort(TComPortNumber value) {
    if (value != FCommPort)
        FCommPort = value;
}

void TComm::SetBaudRate(TBaudRate value) { SetLineSetting(FBaudRate, value); }

THwHandShaking TComm::GetHwHandShaking() const { return FHwHandShaking; }

void TComm::SetHwHandShaking(THwHandShaking value) { SetLineSetting(FHwHandShaking, value); }

TSwHandShaking TComm::GetSwHandShaking() const { return FSwHandShaking; }

void TComm::SetSwHandShaking(TSwHandShaking value) { SetLineSetting(FSwHandShaking, value); }

void TComm::SetDataBits(TDataBits value) { SetLineSetting(FDataBits, value); }

void TComm::SetParity(TParity value) { SetLineSetting(FParity, value); }

void TComm::SetStopBits(TStopBits value) { SetLineSetting(FStopBits, value); }

// A read-modify-write: members not named here keep the driver's values. A
// driver that will not give its settings gets none written over them.
void TComm::_SetCommState() {
    DCB dcb{};
    if (!GetCommState(FComHandle, &dcb)) {
        NoteOutcome(FLineFailureReported, false, "line settings not read");
        return;
    }
    dcb.BaudRate = static_cast<DWORD>(FBaudRate);
    dcb.fBinary = 1;
    dcb.Parity = static_cast<Byte>(FParity);
    FParityEnabled = FParity != TParity::None ? 1 : 0;
    if (FParityEnabled == 1)
        dcb.fParity = 0;
    switch (FHwHandShaking) {
    case hhNone: dcb.fRtsControl = RTS_CONTROL_DISABLE; break;
    case hhNoneRTSON: dcb.fRtsControl = RTS_CONTROL_ENABLE; break;
    case hhRTSCTS:
        dcb.fRtsControl = RTS_CONTROL_HANDSHAKE;
        dcb.fOutxCtsFlow = 1;
        break;
    }
    if (FSwHandShaking == shXonXoff) {
        dcb.fOutX = 1;
        dcb.fInX = 1;
    }
    dcb.ByteSize = static_cast<std::uint8_t>(FDataBits + 5);
    dcb.StopBits = FStopBits;
    NoteOutcome(FLineFailureReported, SetCommState(FComHandle, &dcb), "line settings refused");
}

// The owner keeps polling through a failure (an adapter that refuses a rate,
// a far end that stopped reading): one line on standard error for the whole
// streak, as for a port that will not open, and no box.
void TComm::NoteOutcome(bool& reported, bool succeeded, const char* what) {
    if (succeeded)
        reported = false;
    else if (!reported) {
        reported = true;
        ReportCommFailure(FComHandle, what);
    }
}

// The timer is stopped first so that no tick runs while the port changes.
// Closing on purpose ends a streak of failed opens: the next failure is news.
void TComm::SetPortOpen(bool Open) {
    FTicksAllowed = false;
    FStatusTimer->SetEnabled(false);
    if (!Open) {
        FOpenFailureReported = false;
        CloseComm();
    } else if (FPortOpen == 1)
        ShowMessage("COM Port has been opened!");
    else
        OpenComm();
}

void TComm::OpenComm() {
    const AnsiString deviceName = PortName(FCommPort);
    HANDLE handle =
        CreateFileA(deviceName.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        ReportOpenFailure(deviceName, "Error opening serial port");
        return;
    }
    if (!SetupComm(handle, CommBufferSize, CommBufferSize)) {
        CloseHandle(handle);
        ReportOpenFailure(deviceName, "Cannot setup comm buffer");
        return;
    }
    FOpenFailureReported = false;
    FComHandle = handle;
    PurgeComm(FComHandle, PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR);
    _SetCommState();
    FDTRStatus = true;
    SetDTRStatus(true);
    SetRTSStatus(FRTSStatus);
    FPortOpen = 1;
    FTicksAllowed = true;
    UpdateStatusTimer();
}

// The owner tries to open again and again while a port will not open (an
// adapter not plugged in yet): one box and one line on standard error for
// the whole streak, so that the window stays usable and the cause is known.
void TComm::ReportOpenFailure(const AnsiString& deviceName, const AnsiString& message) {
    if (FOpenFailureReported)
        return;
    FOpenFailureReported = true;
    ReportCommOpenFailure(deviceName.c_str());
    ShowMessage(message);
}

void TComm::CloseComm() {
    if (!FComHandle)
        return;
    if (!CloseHandle(FComHandle))
        ReportCommCloseFailure(PortName(FCommPort).c_str());
    FPortOpen = 0;
    FComHandle = nullptr;
    FWriteFailureReported = false;
    FLineFailureReported = false;
    FModemLineFailureReported = false;
}

bool TComm::GetDTRStatus() const { return FDTRStatus; }

void TComm::SetDTRStatus(bool value) {
    FDTRStatus = value;
    if (FComHandle)
        NoteOutcome(FModemLineFailureReported, EscapeCommFunction(FComHandle, value ? SETDTR : CLRDTR),
                    value ? "DTR not raised" : "DTR not lowered");
}

bool TComm::GetRTSStatus() const { return FRTSStatus; }

void TComm::SetRTSStatus(bool value) {
    FRTSStatus = value;
    if (FComHandle)
        NoteOutcome(FModemLineFailureReported, EscapeCommFunction(FComHandle, value ? SETRTS : CLRRTS),
                    value ? "RTS not raised" : "RTS not lowered");
}

// Transfers on a closed port tell the user in a box instead of failing silently.
bool TComm::CheckPortOpen() const {
    if (FComHandle)
        return true;
    ShowMessage("COM Port is not opened yet!");
    return false;
}

// One write for the whole frame: written byte by byte, a USB adapter may leave
// gaps between characters, and a Modbus RTU device drops a frame with a gap
// over 1.5 characters.
bool TComm::OutputByte(const TBytes& byteSend) {
    if (!CheckPortOpen())
        return false;
    return WriteOut(byteSend.data(), static_cast<DWORD>(byteSend.Length()));
}

bool TComm::WriteOut(const void* bytes, DWORD count) {
    DWORD written = 0;
    const bool whole = WriteFile(FComHandle, bytes, count, &written, nullptr) && written == count;
    NoteOutcome(FWriteFailureReported, whole, "write failed");
    return whole;
}

TBytes TComm::ReadInputByte() {
    if (!CheckPortOpen())
        return FInputBytes;
    ReadProcess();
    return FInputBytes;
}

DWORD TComm::CountWaitingKeepingErrors() {
    DWORD errors = 0;
    COMSTAT stat{};
    ClearCommError(FComHandle, &errors, &stat);
    FCommError = errors;
    return stat.cbInQue;
}

// InputLen outside 0 ... 4096 would run past FReadBuffer: below 0 it reads
// all that waits, above 4096 at most 4096 bytes. Once bytes wait, the content
// is what this read brings: the bytes of an earlier read are no answer to
// what came since, so a read that discards or fails leaves nothing.
void TComm::ReadProcess() {
    if (!FComHandle)
        return;
    const DWORD waiting = CountWaitingKeepingErrors();
    if (waiting == 0)
        return;
    const DWORD count = FInputLen > 0 ? static_cast<DWORD>(std::min(FInputLen, CommBufferSize)) : waiting;
    DWORD bytesRead = 0;
    if (waiting > static_cast<DWORD>(CommBufferSize))
        PurgeComm(FComHandle, PURGE_RXCLEAR);
    else if (!ReadFile(FComHandle, FReadBuffer, count, &bytesRead, nullptr))
        bytesRead = 0;
    FInputText.assign(reinterpret_cast<const char*>(FReadBuffer), bytesRead);
    FInputBytes = TBytes(FReadBuffer, static_cast<int>(bytesRead));
}

void TComm::SetInDataCount(DWORD value) {
    if (FComHandle && value == 0)
        PurgeComm(FComHandle, PURGE_RXCLEAR);
}
