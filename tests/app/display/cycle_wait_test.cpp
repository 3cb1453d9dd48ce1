// The port menu opened while a poll cycle waits for the meter's reply.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <memory>

#include "form_fixture.h"

#include "platform/vcl/ExtCtrls.h"

namespace {

namespace fs = std::filesystem;

// A pseudo-terminal that the program finds as COM9 through the ports folder.
class MeterPty {
public:
    MeterPty() {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0)
            return;
        const fs::path ports = fs::current_path() / "config" / "krx45d" / "ports";
        fs::create_directories(ports);
        fs::create_symlink(ptsname(master_), ports / "COM9");
        previousConfig_ = getenv("XDG_CONFIG_HOME") ? getenv("XDG_CONFIG_HOME") : "";
        setenv("XDG_CONFIG_HOME", (fs::current_path() / "config").c_str(), 1);
    }
    ~MeterPty() {
        if (previousConfig_.empty())
            unsetenv("XDG_CONFIG_HOME");
        else
            setenv("XDG_CONFIG_HOME", previousConfig_.c_str(), 1);
        if (master_ >= 0)
            close(master_);
    }
    bool Ready() const { return master_ >= 0; }
    void Reply(int reading) {
        const std::array<unsigned char, 11> reply = {
            0x0A, 0x04, 0x06, 0x00, 0x00, static_cast<unsigned char>(reading >> 8),
            static_cast<unsigned char>(reading & 0xFF), 0x00, 0x00, 0x00, 0x00};
        ASSERT_EQ(write(master_, reply.data(), reply.size()), static_cast<ssize_t>(reply.size()));
    }
    ssize_t Requested() {
        std::array<unsigned char, 64> buffer{};
        fcntl(master_, F_SETFL, O_NONBLOCK);
        return read(master_, buffer.data(), buffer.size());
    }

private:
    int master_ = -1;
    std::string previousConfig_;
};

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
    MeterPty meter;
    ASSERT_TRUE(meter.Ready());
    // Answers the request while the cycle waits, then presses the port label.
    auto duringWait = std::make_unique<TTimer>(nullptr);
    duringWait->SetInterval(20);
    duringWait->SetOnTimer([&](TObject*) {
        duringWait->SetEnabled(false);
        meter.Reply(654);
        if (c.openPortMenu)
            Form().Label_comport->MouseDown(mbLeft, 0, 2, 2);
    });
    duringWait->SetEnabled(true);

    Form().Timer1Timer(Form().Timer1);

    EXPECT_FALSE(duringWait->Enabled());
    EXPECT_EQ(meter.Requested(), 8);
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
