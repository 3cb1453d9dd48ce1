// The entry point: answers --help, --version and a mistaken command line,
// makes sure there is a display, opens the reading log when asked, creates the one form and runs
// the message loop.
#include "app/CommandLine.h"
#include "app/F_main.h"
#include "app/ReadingLog.h"
#include "platform/win32/LineFile.h"

namespace {

void SayNoDisplay() { WriteStandardError("krx45d: no X display; set DISPLAY or run it from a desktop session\n"); }

}  // namespace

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
    if (line.action == TCommandLine::caMisused) {
        WriteStandardError(line.mistake + "\n");
        return 2;
    }
    if (!DisplayNamed()) {
        SayNoDisplay();
        return 1;
    }
    WhenDisplayUnreachable(SayNoDisplay);
    try {
        Application->Initialize();
        if (line.logReadings)
            OpenReadingLog(line.logPath);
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
