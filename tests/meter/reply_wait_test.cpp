// How long the poll cycle waits for the reply at each line setting.
#include <gtest/gtest.h>

#include "meter/ReplyWait.h"

namespace {

// Checks the reply wait against a table of line settings: each row pairs a baud rate, data bits,
// parity and stop bits with the milliseconds expected, and the one test body runs once for each
// row. The rows lie on both sides of the point where the wait leaves its floor of 100 ms, between
// 4800 and 2400 baud for 8N1.
struct WaitCase {
    const char* name;
    TBaudRate rate;
    TDataBits dataBits;
    TParity parity;
    TStopBits stopBits;
    // The wire time plus 50, rounded up to a whole millisecond, and no less than 100. At 2400 baud
    // 190000 / 2400 is 79.2, so 129.2 becomes 130; at 4800 it is 39.6, and 89.6 is raised to 100.
    DWORD milliseconds;
};

// GoogleTest finds this by argument-dependent lookup and prints the name in a failure instead of
// the bytes of the struct.
void PrintTo(const WaitCase& c, std::ostream* os) { *os << c.name; }

class ReplyWait : public ::testing::TestWithParam<WaitCase> {};

TEST_P(ReplyWait, IsAHundredMillisecondsOrTheTimeOnTheWirePlusFifty) {
    const WaitCase& c = GetParam();
    EXPECT_EQ(ReplyWaitMilliseconds(c.rate, c.dataBits, c.parity, c.stopBits), c.milliseconds);
}

// 19 bytes of 10 bits (8N1) take 190000 / rate ms; 8E2 has 12 bits, 7N1.5 9.5.
INSTANTIATE_TEST_SUITE_P(Rates, ReplyWait,
                         ::testing::Values(WaitCase{"At115200", 115200, DB8, TParity::None, SB1, 100},
                                           WaitCase{"At19200", 19200, DB8, TParity::None, SB1, 100},
                                           WaitCase{"At9600", 9600, DB8, TParity::None, SB1, 100},
                                           WaitCase{"At9600EvenParityTwoStopBits", 9600, DB8, TParity::Even, SB2, 100},
                                           WaitCase{"At4800", 4800, DB8, TParity::None, SB1, 100},
                                           WaitCase{"At2400", 2400, DB8, TParity::None, SB1, 130},
                                           WaitCase{"At1200", 1200, DB8, TParity::None, SB1, 209},
                                           WaitCase{"At1200EvenParityTwoStopBits", 1200, DB8, TParity::Even, SB2, 240},
                                           WaitCase{"At1200SevenBitsOneAndAHalfStopBits", 1200, DB7, TParity::None,
                                                    SB1_5, 201},
                                           WaitCase{"At600", 600, DB8, TParity::None, SB1, 367},
                                           WaitCase{"At300", 300, DB8, TParity::None, SB1, 684},
                                           WaitCase{"At100", 100, DB8, TParity::None, SB1, 1950}),
                         [](const ::testing::TestParamInfo<WaitCase>& info) { return info.param.name; });

}  // namespace
