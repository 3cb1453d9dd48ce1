// ApplySerialSettings: the port and baud rate the settings name go to the
// serial component and to the status row's captions.
#include <array>

#include "app/F_main.h"
#include "platform/vcl/SysUtils.h"
#include "platform/win32/LineFile.h"
#include "settings/setting_values.h"

namespace {

struct PortRow {
    TComPortNumber port;
    const char* caption;
};

// Indexed by the port number minus 1; every caption is five characters.
constexpr std::array<PortRow, 16> PortTable{{
    {pnCOM1, "COM1 "},
    {pnCOM2, "COM2 "},
    {pnCOM3, "COM3 "},
    {pnCOM4, "COM4 "},
    {pnCOM5, "COM5 "},
    {pnCOM6, "COM6 "},
    {pnCOM7, "COM7 "},
    {pnCOM8, "COM8 "},
    {pnCOM9, "COM9 "},
    {pnCOM10, "COM10"},
    {pnCOM11, "COM11"},
    {pnCOM12, "COM12"},
    {pnCOM13, "COM13"},
    {pnCOM14, "COM14"},
    {pnCOM15, "COM15"},
    {pnCOM16, "COM16"},
}};

struct BaudRow {
    TBaudRate rate;
    const char* caption;
};

// Indexed by the baud index.
constexpr std::array<BaudRow, 13> BaudTable{{
    {100, "100"},
    {300, "300"},
    {600, "600"},
    {1200, "1200"},
    {2400, "2400"},
    {4800, "4800"},
    {9600, "9600"},
    {14400, "14400"},
    {19200, "19200"},
    {38400, "38400"},
    {56000, "56000"},
    {57600, "57600"},
    {115200, "115200"},
}};

constexpr int DefaultCycle = 100;

bool PortNoInTable(int portNo) { return portNo >= 1 && portNo <= static_cast<int>(PortTable.size()); }

bool BaudIndexInTable(int baudIndex) { return baudIndex >= 0 && baudIndex < static_cast<int>(BaudTable.size()); }

const char* PortCaption(TComPortNumber port) { return PortTable[static_cast<std::size_t>(port)].caption; }

void ApplyPort(TForm_main& form) {
    if (PortNoInTable(form.FPortNo))
        form.Comm1->SetCommPort(PortTable[static_cast<std::size_t>(form.FPortNo - 1)].port);
    form.Label_comport->SetCaption(PortCaption(form.Comm1->CommPort()));
}

void ApplyBaudRate(TForm_main& form) {
    if (BaudIndexInTable(form.FBaudIndex))
        form.Comm1->SetBaudRate(BaudTable[static_cast<std::size_t>(form.FBaudIndex)].rate);
    form.Label_baudrate->SetCaption(IntToStr(form.Comm1->BaudRate()));
}

void ReportSetting(int line, const AnsiString& problem, const AnsiString& instead) {
    WriteStandardError("krx45d: Init.ini line " + IntToStr(line) + ": " + problem + "; using " + instead +
                       " instead\n");
}

}  // namespace

// Values outside the tables leave the port and the rate alone; the captions
// always name the port and the rate in use.
void ApplySerialSettings() {
    ApplyPort(*Form_main);
    ApplyBaudRate(*Form_main);
}

void CheckSettingValues(int fieldsRead) {
    TForm_main& form = *Form_main;
    if (fieldsRead >= 1 && !PortNoInTable(form.FPortNo))
        ReportSetting(1, "port " + IntToStr(form.FPortNo) + " is not one of 1 to 16", PortName(form.Comm1->CommPort()));
    if (fieldsRead >= 2 && !BaudIndexInTable(form.FBaudIndex))
        ReportSetting(2, "baud index " + IntToStr(form.FBaudIndex) + " is not one of 0 to 12",
                      IntToStr(form.Comm1->BaudRate()) + " baud");
    if (fieldsRead >= 4 && form.FCycle < 0) {
        ReportSetting(4, "poll cycle " + IntToStr(form.FCycle) + " ms is negative", IntToStr(DefaultCycle) + " ms");
        form.FCycle = DefaultCycle;
    }
}
