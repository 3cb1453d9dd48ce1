// TEMPORARY STUB: replaced by the real component.
#include "Comm.h"
TComm::TComm(TComponent* AOwner) : TComponent(AOwner) {}
TComm::~TComm() = default;
void TComm::SetCommPort(TComPortNumber v) { FCommPort = v; }
void TComm::SetBaudRate(TBaudRate v) { FBaudRate = v; }
THwHandShaking TComm::GetHwHandShaking() const { return FHwHandShaking; }
void TComm::SetHwHandShaking(THwHandShaking v) { FHwHandShaking = v; }
TSwHandShaking TComm::GetSwHandShaking() const { return FSwHandShaking; }
void TComm::SetSwHandShaking(TSwHandShaking v) { FSwHandShaking = v; }
void TComm::SetDataBits(TDataBits v) { FDataBits = v; }
void TComm::SetParity(TParity v) { FParity = v; }
void TComm::SetStopBits(TStopBits v) { FStopBits = v; }
DWORD TComm::ReadCommEvent() const { return FCommEvent; }
DWORD TComm::ReadCommError() const { return FCommError; }
AnsiString TComm::ReadInputData() { return FInputText; }
void TComm::SetRThreshold(int v) { FRThreshold = v; }
bool TComm::ReadCDHolding() const { return FCDHolding; }
bool TComm::ReadDSRHolding() const { return FDSRHolding; }
bool TComm::ReadRIHolding() const { return FRIHolding; }
bool TComm::ReadCTSHolding() const { return FCTSHolding; }
void TComm::SetPortOpen(bool) {}
void TComm::OpenComm() {}
void TComm::CloseComm() {}
bool TComm::GetDTRStatus() const { return FDTRStatus; }
void TComm::SetDTRStatus(bool v) { FDTRStatus = v; }
bool TComm::GetRTSStatus() const { return FRTSStatus; }
void TComm::SetRTSStatus(bool v) { FRTSStatus = v; }
bool TComm::OutputByte(const TBytes&) { return false; }
TBytes TComm::ReadInputByte() { return FInputBytes; }
void TComm::ReadProcess() {}
void TComm::SetInDataCount(DWORD) {}
DWORD TComm::ReadInDataCount() { return 0; }
bool TComm::OutputString(AnsiString) { return false; }
void TComm::EventProcess() {}
void Register() {}
