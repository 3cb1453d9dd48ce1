// The reading log's one definition: the level as text, a whole line, and
// which names a port or meter may have.
#include <gtest/gtest.h>

#include "records/ReadingRecord.h"
#include "report/LogLine.h"

namespace {

TEST(ReadingRecord, LevelTextInTenths) {
    const std::vector<std::pair<int, const char*>> cases{{0, "0.0"},    {5, "0.5"},      {120, "12.0"},
                                                         {654, "65.4"}, {1309, "130.9"}, {65535, "6553.5"}};
    for (const auto& [tenths, text] : cases)
        EXPECT_EQ(records::LevelText(tenths), text) << tenths;
}

// What the writers write, the report reads back as the same reading.
TEST(ReadingRecord, ALineWrittenIsReadBack) {
    const std::string line = records::LogLine("2026-12-17T09:41:07.112+01:00", 654, "COM9");
    EXPECT_EQ(line, "2026-12-17T09:41:07.112+01:00,65.4,654,COM9");
    report::PortNames ports;
    const report::ParsedLine parsed = report::ParseLogLine(line, ports);
    ASSERT_EQ(parsed.kind, report::LineKind::Reading) << parsed.reason;
    EXPECT_EQ(parsed.reading.tenths, 654);
    EXPECT_EQ(ports.Name(parsed.reading.port), "COM9");
    EXPECT_EQ(report::ParseLogLine(records::LogHeader, ports).kind, report::LineKind::Skip);
    EXPECT_EQ(report::ParseLogLine("\xEF\xBB\xBFtime,level_dB,register,port", ports).kind, report::LineKind::Skip);
}

// A reading carries its port as a 16-bit index: the names past what it can
// hold are refused, not folded onto others.
TEST(PortNames, NoMoreNamesThanAnIndexHolds) {
    report::PortNames ports;
    for (std::size_t i = 0; i < report::PortNames::MaxNames; ++i)
        ASSERT_EQ(ports.Index("m" + std::to_string(i)), static_cast<std::uint16_t>(i));
    EXPECT_EQ(ports.Index("one-more"), std::nullopt);
    EXPECT_EQ(ports.Index("m7"), 7);
    EXPECT_EQ(ports.Name(65535), "m65535");
    const report::ParsedLine line = report::ParseLogLine("2026-12-17T09:41:07.112+01:00,65.4,654,COM9", ports);
    EXPECT_EQ(line.kind, report::LineKind::Bad);
    EXPECT_STREQ(line.reason, "more than 65536 ports and meters");
}

TEST(ReadingRecord, MeterNames) {
    const std::vector<std::pair<std::string, bool>> cases{
        {"COM1", true},
        {"COM9", true},
        {"COM16", true},
        {"COM0", false},
        {"COM17", false},
        {"COM09", false},
        {"COM100", false},
        {"COM", true},  // no digits: a name like any other
        {"COMx", true},
        {"hall_2-east", true},
        {"H", true},
        {std::string(32, 'm'), true},
        {std::string(33, 'm'), false},
        {"", false},
        {"-hall", false},
        {"_hall", true},
        {"hall 2", false},
        {"hall/2", false},
        {"hall+2", false},
        {"sal\xC3\xA9", false},
        {"/dev/ttyUSB0", false},
    };
    for (const auto& [name, valid] : cases)
        EXPECT_EQ(records::IsMeterName(name), valid) << '"' << name << '"';
}

}  // namespace
