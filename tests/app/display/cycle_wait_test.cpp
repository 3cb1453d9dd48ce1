// The port menu opened while a poll cycle waits for the meter's reply.
#include <filesystem>
#include <memory>
#include <string>

#include "ConfigHome.h"
#include "PseudoTerminal.h"
#include "form_fixture.h"

#include "platform/vcl/ExtCtrls.h"

namespace {

const std::string Request("\x0A\x04\x00\x00\x00\x03\xB1\x70", 8);

// The meter's reply carrying a reading in input register 1.
std::string MeterReply(int reading) {
    return std::string("\x0A\x04\x06\x00\x00", 5) + static_cast<char>(reading >> 8) +
           static_cast<char>(reading & 0xFF) + std::string(4, '\0');
}

struct WaitCase {
    const char* name;
    bool openPortMenu;
    const char* shown;
    int pollSuspended;
    bool timerEnabled;
};

void PrintTo(const WaitCase& c, std::ostream* os) { *os << c.name; }

const WaitCase waitCases[] = {
    {"ReplyDuringWaitIsShown", false, "65.4", 0, true},
    {"PortMenuDuringWaitEndsCycle", true, "___", 1, false},
};

class CycleWaitTest : public DisplayFormTest, public ::testing::WithParamInterface<WaitCase> {};

TEST_P(CycleWaitTest, PortMenuSuspendsTheWaitingCycle) {
    const WaitCase& c = GetParam();
    // The far end of COM9.
    PseudoTerminal meter;
    const ConfigHome configHome(std::filesystem::current_path() / "config");
    meter.MapPort(configHome.Folder(), "COM9");
    // Answers the request while the cycle waits, then presses the port label.
    auto duringWait = std::make_unique<TTimer>(nullptr);
    duringWait->SetInterval(20);
    duringWait->SetOnTimer([&](TObject*) {
        duringWait->SetEnabled(false);
        meter.Send(MeterReply(654));
        if (c.openPortMenu)
            Form().Label_comport->MouseDown(mbLeft, 0, 2, 2);
    });
    duringWait->SetEnabled(true);

    Form().Timer1Timer(Form().Timer1);

    EXPECT_FALSE(duringWait->Enabled());
    EXPECT_EQ(meter.Receive(Request.size()), Request);
    EXPECT_EQ(VisibleReadout(Form()), c.shown);
    EXPECT_EQ(PollSuspended, c.pollSuspended);
    EXPECT_EQ(Form().Timer1->Enabled(), c.timerEnabled);
    EXPECT_EQ(Form().Comm1->FPortOpen, c.openPortMenu ? 0 : 1);
    EXPECT_EQ(Form().ListBox_COMn->Visible(), c.openPortMenu);
    EXPECT_TRUE(Boxes.empty());
}

INSTANTIATE_TEST_SUITE_P(Cycle, CycleWaitTest, ::testing::ValuesIn(waitCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
