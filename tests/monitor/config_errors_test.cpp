// A configuration mistake stops the monitor before it opens anything: one
// line on standard error naming the file, the line and the field, and exit
// status 2.
#include <gtest/gtest.h>

#include <string>

#include "MonitorProgram.h"
#include "ScratchFolder.h"
#include "TextFile.h"

namespace {

// Runs the monitor once for each faulty configuration in a table and checks its exit status and
// the start of its one error line. Each row holds the whole text of a file and the place the error
// must name, so the line numbers in the rows depend on the exact line breaks of the text. A
// separate test at the end covers a configuration file that does not exist, where there is no line
// or field to name.
struct ConfigMistake {
    const char* name;
    // Written to the file unchanged; the line numbers expected count from 1 at its first
    // character.
    std::string text;
    // "LINE: FIELD:" expected after the file's path.
    std::string place;
    // What the line must not show: a password.
    std::string hidden = "";
};

const std::string GoodLine = "[line bus]\ndevice = /dev/null\nrate = 19200\n";

const ConfigMistake Mistakes[] = {
    {"StationAbove247", GoodLine + "[meter a]\nline = bus\nstation = 248\n", "6: station:"},
    {"StationZero", GoodLine + "[meter a]\nline = bus\nstation = 0\n", "6: station:"},
    {"StationNotANumber", GoodLine + "[meter a]\nline = bus\nstation = 1x\n", "6: station:"},
    {"NegativeCycle", GoodLine + "[meter a]\nline = bus\nstation = 1\ncycle = -5\n", "7: cycle:"},
    {"RateNotANumber", "[line bus]\ndevice = /dev/null\nrate = fast\n", "3: rate:"},
    {"UnknownLineField", "[line bus]\ndevice = /dev/null\nspeed = 9600\n", "3: speed:"},
    {"UnknownMeterField", GoodLine + "[meter a]\nline = bus\nstation = 1\naddress = 3\n", "7: address:"},
    {"UnknownSection", GoodLine + "[gateway g]\nhost = x\n", "4: [gateway g]:"},
    {"FieldTwice", GoodLine + "[meter a]\nline = bus\nstation = 1\nstation = 2\n", "7: station:"},
    {"MeterOnAMissingLine", GoodLine + "[meter a]\nline = bush\nstation = 1\n", "5: line:"},
    {"MeterWithoutStation", GoodLine + "[meter a]\nline = bus\n", "4: station:"},
    {"MeterWithoutLine", GoodLine + "[meter a]\nstation = 1\n", "4: line:"},
    {"LineWithoutDevice", "[line bus]\nrate = 9600\n[meter a]\nline = bus\nstation = 1\n", "1: device:"},
    {"TwoMetersOnOneStation", GoodLine + "[meter a]\nline = bus\nstation = 4\n[meter b]\nline = bus\nstation = 4\n",
     "9: station:"},
    {"TwoLinesOnOneDevice", GoodLine + "[line other]\ndevice = /dev/null\n[meter a]\nline = bus\nstation = 1\n",
     "5: device:"},
    {"NameStartingWithADash", GoodLine + "[meter -a]\nline = bus\nstation = 1\n", "4: [meter -a]:"},
    {"NameWithADot", GoodLine + "[meter hall.1]\nline = bus\nstation = 1\n", "4: [meter hall.1]:"},
    {"NameOf33Characters", GoodLine + "[meter " + std::string(33, 'm') + "]\nline = bus\nstation = 1\n",
     "4: [meter " + std::string(33, 'm') + "]:"},
    {"NameLikeAPortTheReadoutHasNot", GoodLine + "[meter COM17]\nline = bus\nstation = 1\n", "4: [meter COM17]:"},
    {"GatewayWithoutPort", "[line gw]\ndevice = tcp://127.0.0.1\n", "2: device:"},
    {"ModbusTcpPortTooHigh", "[line gw]\ndevice = modbus-tcp://127.0.0.1:70000\n", "2: device:"},
    {"UnknownScheme", "[line gw]\ndevice = udp://127.0.0.1:502\n", "2: device:"},
    {"NoMeters", GoodLine, "3: meter:"},
    {"EmptyFile", "", "1: meter:"},
    {"NotIni", GoodLine + "this is no field\n[meter a]\nline = bus\nstation = 1\n", "4: syntax:"},
    {"FieldBeforeAnySection", "rate = 9600\n" + GoodLine, "1: rate:"},
    {"BrokerUrlNotMqtt", GoodLine + "[meter a]\nline = bus\nstation = 1\n[mqtt]\nurl = http://127.0.0.1\n", "8: url:"},
    {"DiscoveryNeitherYesNoNorAPrefix",
     GoodLine + "[meter a]\nline = bus\nstation = 1\n[mqtt]\nurl = mqtt://127.0.0.1\n"
                "discovery = home/+\n",
     "9: discovery:"},
    {"DiscoveryPrefixOfTheBroker",
     GoodLine + "[meter a]\nline = bus\nstation = 1\n[mqtt]\nurl = mqtt://127.0.0.1\n"
                "discovery = $SYS\n",
     "9: discovery:"},
    {"EveryNotDividingADay",
     GoodLine + "[meter a]\nline = bus\nstation = 1\n[mqtt]\nurl = mqtt://127.0.0.1\nevery = 7\n", "9: every:"},
    {"EveryZero", GoodLine + "[meter a]\nline = bus\nstation = 1\n[mqtt]\nurl = mqtt://127.0.0.1\nevery = 0\n",
     "9: every:"},
    {"MeterLogEmpty", GoodLine + "[meter a]\nline = bus\nstation = 1\nlog =\n", "7: log:"},
    {"PasswordInTheBrokerUrl",
     GoodLine + "[meter a]\nline = bus\nstation = 1\n[mqtt]\nurl = mqtt://meter:pa/ss-word@127.0.0.1\n",
     "8: url:", "ss-word"},
    {"MqttWithoutUrl", GoodLine + "[meter a]\nline = bus\nstation = 1\n[mqtt]\nnode = here\n", "7: url:"},
};

void PrintTo(const ConfigMistake& mistake, std::ostream* out) { *out << mistake.name; }

class ConfigErrors : public testing::TestWithParam<ConfigMistake> {};

TEST_P(ConfigErrors, StopTheMonitorWithOneLineNamingFileLineAndFieldAndStatusTwo) {
    const ScratchFolder folder("monitor-config");
    const auto [code, errors] = RunMonitorToEnd(folder.Path(), GetParam().text);
    // The code is an optional, so a monitor ended by a signal, or still running at the bound,
    // gives nullopt and fails here too.
    EXPECT_EQ(code, 2);
    // For StationZero this ends in "bad.ini:6: station:"; the wording after it is left free.
    const std::string prefix = "krx45d-monitor: " + (folder.Path() / "bad.ini").string() + ":" + GetParam().place;
    // Searching backwards from position 0 can match only at the very start, so anything printed
    // before the message fails the test.
    EXPECT_EQ(errors.rfind(prefix, 0), 0u) << errors;
    EXPECT_EQ(Lines(errors).size(), 1u) << errors;
    // Most rows hide nothing, and an empty string would be found in any text, so the check is made
    // only where a row names one.
    if (!GetParam().hidden.empty()) {
        EXPECT_EQ(errors.find(GetParam().hidden), std::string::npos) << errors;
    }
}

// GoogleTest takes only letters, digits and underscores in these names and wants each one unique,
// so a new row needs such a name.
INSTANTIATE_TEST_SUITE_P(Mistakes, ConfigErrors, testing::ValuesIn(Mistakes),
                         [](const auto& info) { return std::string(info.param.name); });

// The table's cases run under Mistakes/ConfigErrors, so this plain test can share the name without
// sharing the fixture.
TEST(ConfigErrors, AMissingFileIsNamedWithTheSystemsReason) {
    const ScratchFolder folder("monitor-config");
    const std::string path = (folder.Path() / "none.ini").string();
    // RunMonitorOn is used directly because RunMonitorToEnd would create the file.
    const auto [code, errors] = RunMonitorOn(folder.Path(), path);
    EXPECT_EQ(code, 2);
    // The whole text is compared here, the system's wording for ENOENT included.
    EXPECT_EQ(errors, "krx45d-monitor: " + path + ": No such file or directory\n");
}

}  // namespace
