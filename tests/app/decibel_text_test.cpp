// The level in tenths of a decibel as the reading log writes it.
#include <gtest/gtest.h>

#include "app/ReadingLog.h"

namespace {

TEST(DecibelText, HasOneDecimalAndALeadingZero) {
    const struct {
        int reading;
        const char* text;
    } cases[] = {{0, "0.0"}, {5, "0.5"}, {120, "12.0"}, {654, "65.4"}, {1309, "130.9"}, {65535, "6553.5"}};
    for (const auto& c : cases)
        EXPECT_EQ(DecibelText(c.reading), c.text) << c.reading;
}

}  // namespace
