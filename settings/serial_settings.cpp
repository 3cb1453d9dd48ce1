// ApplySerialSettings: the port and baud rate the settings name go to the
// serial component and to the status row's captions.
#include <array>

#include "app/F_main.h"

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

void ApplyPort(TForm_main& form) {
    if (form.FPortNo < 1 || form.FPortNo > static_cast<int>(PortTable.size()))
        return;
    const PortRow& row = PortTable[static_cast<std::size_t>(form.FPortNo - 1)];
    form.Comm1->SetCommPort(row.port);
    form.Label_comport->SetCaption(row.caption);
}

void ApplyBaudRate(TForm_main& form) {
    if (form.FBaudIndex < 0 || form.FBaudIndex >= static_cast<int>(BaudTable.size()))
        return;
    const BaudRow& row = BaudTable[static_cast<std::size_t>(form.FBaudIndex)];
    form.Comm1->SetBaudRate(row.rate);
    form.Label_baudrate->SetCaption(row.caption);
}

}  // namespace

// Values outside the tables leave the port, the rate and their captions alone.
void ApplySerialSettings() {
    ApplyPort(*Form_main);
    ApplyBaudRate(*Form_main);
}
