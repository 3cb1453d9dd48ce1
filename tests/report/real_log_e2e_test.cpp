// A reading log written by the program itself (krx45d --log under Xvfb, the
// simulated meter answering 60 and 70 dB in turn), then reported on: every
// logged line is a reading, the levels are the meter's, the averaging is
// by energy, and the picture comes out.
#include <gtest/gtest.h>

#include <QImage>

#include <cmath>
#include <memory>

#include "Polling.h"
#include "SimulatedMeter.h"
#include "X11Session.h"
#include "report_fixture.h"

namespace {

namespace fs = std::filesystem;

std::size_t LineCount(const fs::path& path) {
    const std::string text = report_test::FileText(path);
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

TEST(RealLog, FromTheProgramWithTheSimulatedMeter) {
    report_test::ReportTest test;
    const fs::path root = test.Folder();
    const fs::path work = root / "work";
    const fs::path log = root / "readings.csv";
    fs::create_directories(work);
    e2e::X11Session session(1024, 768);
    SimulatedMeter meter((root / "config").string(), root / "COM9.log", {"--port", "COM9", "--values", "600,700"});
    ASSERT_TRUE(meter.Ready());
    session.Start(KRX45D_EXECUTABLE, {"--log", log.string()}, work, {{"XDG_CONFIG_HOME", (root / "config").string()}});
    // The header and at least twelve readings, then a silent meter: the
    // cycle that got the last reply has ended two requests later.
    ASSERT_TRUE(WaitUntil([&] { return LineCount(log) >= 13; }, 60000));
    const std::optional<std::size_t> silent = meter.SetMode("silent");
    ASSERT_TRUE(silent.has_value());
    ASSERT_TRUE(meter.WaitForEvents(
        *silent + 1, 2, [](const MeterEvent& e) { return e.kind == "request"; }, 10000));
    const std::size_t readings = LineCount(log) - 1;

    const std::string picture = (root / "level.png").string();
    const report_test::Outcome outcome = test.RunProgram({"--csv", "--plot", picture, log.string()});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.err.find("skipped"), std::string::npos) << outcome.err;
    const std::vector<report_test::Row> rows = report_test::CsvRows(outcome.out);
    ASSERT_EQ(rows.size(), 1u);
    const report_test::Row& row = rows[0];
    EXPECT_EQ(row.at("port"), "COM9");
    EXPECT_EQ(row.at("readings"), std::to_string(readings));
    EXPECT_EQ(row.at("Lmax"), "70.0");
    EXPECT_EQ(row.at("Lmin"), "60.0");
    EXPECT_EQ(row.at("gaps"), "0");
    // 60 and 70 dB in turn, each about one poll cycle: near 67.4 dB, far
    // from the 65 dB an arithmetic mean of decibels gives.
    EXPECT_NEAR(std::stod(row.at("Leq")), 67.4, 0.4);
    QImage image;
    ASSERT_TRUE(image.load(QString::fromStdString(picture), "PNG"));
    EXPECT_EQ(image.size(), QSize(1600, 1000));
}

}  // namespace
