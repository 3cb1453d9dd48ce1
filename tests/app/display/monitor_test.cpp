// Start-up centring and the size commands with two monitors side by side:
// each works on the monitor that holds the window, from that monitor's
// origin. Built twice: with the primary monitor right of a second one
// (PRIMARY_RIGHT) and with the primary monitor at the desktop's origin.
#include <gtest/gtest.h>

#include "ScratchForm.h"
#include "app/F_main.h"

namespace {

// The primary monitor is 1920 x 1080, the other one 1280 x 1024.
#if PRIMARY_RIGHT
constexpr int PrimaryLeft = 1280;
constexpr int OtherLeft = 0;
#else
constexpr int PrimaryLeft = 0;
constexpr int OtherLeft = 1920;
#endif

struct Place {
    int left, top, width, height;
    bool operator==(const Place&) const = default;
};

void PrintTo(const Place& p, std::ostream* os) {
    *os << p.width << "x" << p.height << " at (" << p.left << ", " << p.top << ")";
}

class MonitorTest : public ::testing::Test {
protected:
    void SetUp() override {
        scratch_.WriteSettings("9\r\n8\r\n10\r\n250\r\n");
        scratch_.Create();
    }

    TForm_main& Form() { return *Form_main; }
    Place Now() { return {Form().Left(), Form().Top(), Form().Width(), Form().Height()}; }
    // Where a drag would leave it: the window's top-left corner on the other
    // monitor.
    void MoveToOtherMonitor() {
        Form().SetLeft(OtherLeft + 100);
        Form().SetTop(100);
    }

    ScratchForm scratch_{"krx45d-monitors"};
};

TEST_F(MonitorTest, StartsCentredOnThePrimaryMonitor) { EXPECT_EQ(Now(), (Place{PrimaryLeft + 505, 278, 910, 524})); }

TEST_F(MonitorTest, SizeCommandsUseThePrimaryMonitorWhileTheWindowIsOnIt) {
    Form().MaximizeCommand();
    EXPECT_EQ(Now(), (Place{PrimaryLeft, -20, 1920, 1121}));
    Form().InitialSizeCommand();
    EXPECT_EQ(Now(), (Place{PrimaryLeft + 501, 272, 918, 536}));
}

TEST_F(MonitorTest, SizeCommandsFollowTheWindowToTheOtherMonitor) {
    MoveToOtherMonitor();
    Form().MaximizeCommand();
    EXPECT_EQ(Now(), (Place{OtherLeft, 138, 1280, 747}));
    Form().InitialSizeCommand();
    EXPECT_EQ(Now(), (Place{OtherLeft + 181, 244, 918, 536}));
    // Laid out for the size it got there.
    EXPECT_EQ(Form().Label_ms->Left(), 893);
    EXPECT_EQ(Form().Label_ms->Top(), 516);
}

}  // namespace
