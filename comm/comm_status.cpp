// TComm: the status tick, the modem lines, the events, the string transfer
// and the palette registration.
#include "comm/Comm.h"

#include <utility>

#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Forms.h"

namespace {

// Each timer tick polls the open port and turns what it finds into events: enough bytes waiting,
// modem lines that are on, a pending error. GetModemState folds line changes into FCommEvent, and
// ProcTimer hands that mask on while it is not zero. Setting a handler or the threshold decides
// anew whether the timer runs. The string transfer works apart from the tick.
struct ModemLine {
    DWORD statusBit;
    bool TComm::*flag;
    DWORD eventAmount;
};

}  // namespace

void TComm::ProcTimer(TObject*) {
    if (!FComHandle)
        return;
    const DWORD waiting = CountWaitingKeepingErrors();
    // A positive threshold is required first: 0 would be met on every tick, and a negative value
    // would turn into a huge DWORD.
    if (FRThreshold > 0 && waiting >= static_cast<DWORD>(FRThreshold))
        ReceiveData();
    GetModemState();
    Application->ProcessMessages();
    // The mask tells which lines are on, not which have just changed, so the event repeats on each
    // tick while one stays on.
    if (FCommEvent != 0)
        ModemStateChange(FCommEvent);
    Application->ProcessMessages();
    if (FCommError != 0)
        ReceiveError(FCommError);
    Application->ProcessMessages();
}

void TComm::GetModemState() {
    if (!CheckPortOpen())
        return;
    DWORD status = 0;
    if (!GetCommModemStatus(FComHandle, &status))
        return;
    static const ModemLine lines[] = {
        {MS_RLSD_ON, &TComm::FCDHolding, EV_RLSD},
        {MS_DSR_ON, &TComm::FDSRHolding, EV_DSR},
        {MS_RING_ON, &TComm::FRIHolding, EV_RING},
        {MS_CTS_ON, &TComm::FCTSHolding, EV_CTS},
    };
    for (const ModemLine& line : lines) {
        bool& holding = this->*line.flag;
        const bool on = (status & line.statusBit) != 0;
        // Only a change moves the mask, so adding and subtracting act as setting and clearing a
        // bit. With DSR (0x10) and CTS (0x08) on it is 0x18; when CTS drops, 0x10 is left.
        if (on && !holding)
            FCommEvent += line.eventAmount;
        else if (!on && holding)
            FCommEvent -= line.eventAmount;
        holding = on;
    }
}

void TComm::ReceiveData() {
    if (FOnReceiveData)
        FOnReceiveData(this);
}

void TComm::ModemStateChange(DWORD EventMask) {
    if (FOnModemStateChange)
        FOnModemStateChange(this, EventMask);
}

void TComm::ReceiveError(DWORD EventMask) {
    if (FOnReceiveError)
        FOnReceiveError(this, EventMask);
}

// A tick that nothing listens to would only wake the program 100 times a
// second: it clears the driver's error state and refreshes the status
// properties, which nothing then reads.
bool TComm::StatusTickNeeded() const {
    return FRThreshold > 0 || FOnReceiveData || FOnReceiveError || FOnModemStateChange;
}

// The timer does not watch its conditions: whatever changes one has to call this afterwards, as
// the setters below do.
void TComm::UpdateStatusTimer() { FStatusTimer->SetEnabled(FTicksAllowed && StatusTickNeeded()); }

void TComm::SetOnReceiveData(TCommNotifyEvent handler) {
    FOnReceiveData = std::move(handler);
    UpdateStatusTimer();
}

void TComm::SetOnReceiveError(TCommMaskEvent handler) {
    FOnReceiveError = std::move(handler);
    UpdateStatusTimer();
}

void TComm::SetOnModemStateChange(TCommMaskEvent handler) {
    FOnModemStateChange = std::move(handler);
    UpdateStatusTimer();
}

void TComm::SetRThreshold(int value) {
    FRThreshold = value;
    UpdateStatusTimer();
}

DWORD TComm::ReadCommEvent() const { return FCommEvent; }

DWORD TComm::ReadCommError() const { return FCommError; }

bool TComm::ReadCDHolding() const { return FCDHolding; }

bool TComm::ReadDSRHolding() const { return FDSRHolding; }

bool TComm::ReadRIHolding() const { return FRIHolding; }

bool TComm::ReadCTSHolding() const { return FCTSHolding; }

// 0 while the port is closed.
DWORD TComm::ReadInDataCount() {
    if (!FComHandle)
        return 0;
    DWORD errors = 0;
    COMSTAT stat{};
    ClearCommError(FComHandle, &errors, &stat);
    return stat.cbInQue;
}

bool TComm::OutputString(AnsiString dataToSend) {
    if (!CheckPortOpen())
        return false;
    return WriteOut(dataToSend.data(), static_cast<DWORD>(dataToSend.size()));
}

AnsiString TComm::ReadInputData() {
    // A closed port is no error here: the caller gets the text held from before.
    if (!CheckPortOpen())
        return FInputText;
    ReadProcess();
    return FInputText;
}

void TComm::EventProcess() {}

void Register() { RegisterComponents("System", {"TComm"}); }
