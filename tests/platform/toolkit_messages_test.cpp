// Qt's messages: those about the missing desktop go nowhere, every other one
// reaches the handler that was there before.
#include <gtest/gtest.h>

#include <QString>
#include <QtGlobal>

#include <string>
#include <vector>

#include "platform/vcl/QtBridge.h"

namespace {

// Global because Qt takes a message handler as a plain function pointer, which cannot carry a
// test's locals.
std::vector<std::string> Passed;

void Record(QtMsgType, const QMessageLogContext&, const QString& text) { Passed.push_back(text.toStdString()); }

// Pairs of near-equal cases pin the rule: the window mask text is dropped as a warning but passes
// as a critical message, and passes again with "Note: " before it. So both the type and the start
// of the text count.
TEST(ToolkitMessages, WithoutADisplayOnlyTheDesktopsAbsenceIsDropped) {
    const struct {
        QtMsgType type;
        const char* text;
        bool passed;
    } cases[] = {
        {QtWarningMsg, "QStandardPaths: XDG_RUNTIME_DIR not set, defaulting to '/tmp/runtime-meter'", false},
        {QtWarningMsg, "This plugin does not support setting window masks", false},
        {QtWarningMsg, "This plugin does not support propagateSizeHints()", false},
        {QtWarningMsg,
         "QStandardPaths: wrong permissions on runtime directory /tmp/runtime-meter, 0755 instead of 0700", true},
        {QtWarningMsg, "QPainter::begin: Paint device returned engine == 0, type: 3", true},
        {QtCriticalMsg, "This plugin does not support setting window masks", true},
        {QtWarningMsg, "Note: This plugin does not support setting window masks", true},
    };
    // Must come before the filter is installed, since the filter hands on to the handler it finds
    // in place. The other way round, Record would replace it and see every message.
    const QtMessageHandler before = qInstallMessageHandler(Record);
    DropHarmlessMessagesWithoutDisplay();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Passed.clear();
        const QMessageLogger logger;
        if (c.type == QtCriticalMsg)
            logger.critical("%s", c.text);
        else
            logger.warning("%s", c.text);
        // A passed message must arrive exactly once with its text unchanged; a dropped one leaves
        // the list empty.
        EXPECT_EQ(Passed, c.passed ? std::vector<std::string>{c.text} : std::vector<std::string>{});
    }
    // Puts back the handler from before the test, which takes out the filter and Record together.
    qInstallMessageHandler(before);
}

// With a display, a window feature that is missing is news: only the
// runtime folder that no desktop session gave is dropped.
TEST(ToolkitMessages, WithADisplayOnlyTheMissingRuntimeFolderIsDropped) {
    const struct {
        QtMsgType type;
        const char* text;
        bool harmless;
    } cases[] = {
        {QtWarningMsg, "QStandardPaths: XDG_RUNTIME_DIR not set, defaulting to '/tmp/runtime-root'", true},
        {QtCriticalMsg, "QStandardPaths: XDG_RUNTIME_DIR not set, defaulting to '/tmp/runtime-root'", false},
        {QtWarningMsg, "This plugin does not support setting window masks", false},
        {QtWarningMsg, "QStandardPaths: wrong permissions on runtime directory /tmp/runtime-root, 0755 instead of 0700",
         false},
    };
    // Asks the deciding function directly, so no handler is installed and nothing needs restoring.
    for (const auto& c : cases)
        EXPECT_EQ(HarmlessWithDisplay(c.type, c.text), c.harmless) << c.text;
}

}  // namespace
