// The entry point: answers --help and --version, makes sure there is a
// display, opens the reading log when asked, creates the one form and runs
// the message loop.
#include "../platform/win32/LineFile.h"
#include "CommandLine.h"
#include "F_main.h"
#include "ReadingLog.h"

int main(int argc, char** argv) {
    const TCommandLine line = ParseCommandLine(argc, argv);
    if (line.action == TCommandLine::caHelp) {
        WriteStandardOutput(UsageText);
        return 0;
    }
    if (line.action == TCommandLine::caVersion) {
        WriteStandardOutput("krx45d " KRX45D_VERSION "\n");
        return 0;
    }
    if (!DisplayAvailable()) {
        WriteStandardError("krx45d: no X display; set DISPLAY or run it from a desktop session\n");
        return 1;
    }
    if (line.logReadings)
        OpenReadingLog(line.logPath);
    try {
        Application->Initialize();
        Application->CreateForm(Form_main);
        Application->Run();
    } catch (const Exception& e) {
        Application->ShowException(e);
    } catch (...) {
        Application->ShowException(Exception(""));
    }
    ReleaseSerialPort();
    return 0;
}
