// Qt's messages: what the toolkit says about the missing desktop is dropped,
// everything else goes where it always went.
#include <QString>
#include <QtGlobal>

#include <cstdio>

#include "platform/vcl/QtBridge.h"

namespace {

QtMessageHandler PassOnTo = nullptr;
bool (*Harmless)(QtMsgType, const QString&) = nullptr;

void PassOnUnlessHarmless(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (Harmless(type, text))
        return;
    if (PassOnTo) {
        PassOnTo(type, context, text);
        return;
    }
    const QByteArray line = qFormatLogMessage(type, context, text).toLocal8Bit() + '\n';
    std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stderr);
}

}  // namespace

// No desktop session gives a runtime folder (a start from ssh, su or a
// service): Qt then makes one of its own, and the run goes on exactly as it
// would with one. A wrongly owned runtime folder stays visible.
bool HarmlessWithDisplay(QtMsgType type, const QString& text) {
    return (type == QtWarningMsg || type == QtDebugMsg || type == QtInfoMsg) &&
           text.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set, defaulting to "));
}

// Besides, the offscreen platform has no window system to apply a mask, a
// size hint or a grab to. A missing font and every error stay visible.
bool HarmlessWithoutDisplay(QtMsgType type, const QString& text) {
    if (type != QtWarningMsg && type != QtDebugMsg && type != QtInfoMsg)
        return false;
    return HarmlessWithDisplay(type, text) || text.startsWith(QLatin1String("This plugin does not support "));
}

void DropHarmlessMessagesWithoutDisplay() {
    Harmless = HarmlessWithoutDisplay;
    PassOnTo = qInstallMessageHandler(PassOnUnlessHarmless);
}

void DropHarmlessMessages() {
    if (Harmless)
        return;
    Harmless = HarmlessWithDisplay;
    PassOnTo = qInstallMessageHandler(PassOnUnlessHarmless);
}
