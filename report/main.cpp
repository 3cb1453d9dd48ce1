// krx45d-report: noise figures and a time-history picture from reading logs.
#include <QGuiApplication>

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "report/Plotter.h"
#include "report/Report.h"
#include "report/ReportOptions.h"

#ifndef KRX45D_VERSION
#define KRX45D_VERSION "unknown"
#endif

int main(int argc, char** argv) {
    std::ios::sync_with_stdio(false);
    // Past a file size limit a write fails and is reported, rather than
    // ending the program without a word.
    std::signal(SIGXFSZ, SIG_IGN);
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const report::ParsedOptions parsed = report::ParseOptions(arguments);
    if (!parsed.error.empty()) {
        std::cerr << "krx45d-report: " << parsed.error << " (see krx45d-report --help)\n";
        return 2;
    }
    if (parsed.options.help) {
        std::cout << report::UsageText;
        return 0;
    }
    if (parsed.options.version) {
        std::cout << "krx45d-report " << KRX45D_VERSION << '\n';
        return 0;
    }
    // The picture's fonts need a GUI application; it runs without a display.
    std::unique_ptr<QGuiApplication> application;
    if (!parsed.options.plot.empty()) {
        // Standard error is for the report's own findings; the toolkit's
        // notices (no runtime folder, ...) would drown them.
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
            if (type == QtCriticalMsg || type == QtFatalMsg)
                std::cerr << "krx45d-report: " << message.toStdString() << '\n';
        });
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        application = std::make_unique<QGuiApplication>(argc, argv);
    }
    try {
        return report::RunReport(parsed.options, std::cout, std::cerr, report::SavePlot);
    } catch (const std::bad_alloc&) {
        std::cout.flush();
        std::cerr << "krx45d-report: out of memory; report fewer logs, ports or meters at once\n";
        return 1;
    }
}
