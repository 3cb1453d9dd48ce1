// The entry point: answers --help, --version and a mistaken command line,
// makes sure there is a display unless told to run without one, opens the
// reading log and the publisher when asked, creates the one form and runs the
// message loop.
#include "app/CommandLine.h"
#include "app/F_main.h"
#include "app/ReadingHandOff.h"
#include "platform/win32/LineFile.h"
#include "publish/ReadingLog.h"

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
    if (line.noWindow)
        RunWithoutDisplay();
    else if (!DisplayNamed()) {
        SayNoDisplay();
        return 1;
    }
    if (AnsiString reason; !line.mqttUrl.empty() && !OpenReadingPublisher(line, KRX45D_VERSION, reason)) {
        WriteStandardError("krx45d: " + reason + "\n");
        return 2;
    }
    if (AnsiString reason; !KeepWriteFailuresFromEndingTheProcess(reason))
        WriteStandardError("krx45d: a log or pipe that cannot be written may end the program: " + reason + "\n");
    // Before the display connection or anything else can take descriptor 1.
    if (line.logReadings)
        OpenReadingLog(line.logPath);
    WhenDisplayUnreachable(SayNoDisplay);
    int status = 0;
    try {
        Application->Initialize();
        Application->CreateForm(Form_main);
        StartReadingPublisher(Form_main->Comm1->CommPort(), Form_main->StaleAfterMilliseconds());
        Application->Run();
    } catch (const Exception& e) {
        // Only start-up lets an exception out: the loop shows those of the
        // handlers and goes on.
        Application->ShowException(e);
        WriteStandardError("krx45d: cannot start: " + e.Message + "\n");
        status = 1;
    } catch (...) {
        Application->ShowException(Exception(""));
        WriteStandardError("krx45d: cannot start\n");
        status = 1;
    }
    ReleaseSerialPort();
    CloseReadingPublisher();
    CloseReadingLog();
    return status;
}
