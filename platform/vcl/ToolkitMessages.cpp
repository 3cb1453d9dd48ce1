// Qt's messages in a run without a display: what the toolkit says about the
// missing desktop is dropped, everything else goes where it always went.
#include <QString>
#include <QtGlobal>

#include <cstdio>

#include "platform/vcl/QtBridge.h"

namespace {

QtMessageHandler PassOnTo = nullptr;

void PassOnUnlessHarmless(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (HarmlessWithoutDisplay(type, text))
        return;
    if (PassOnTo) {
        PassOnTo(type, context, text);
        return;
    }
    const QByteArray line = qFormatLogMessage(type, context, text).toLocal8Bit() + '\n';
    std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stderr);
}

}  // namespace

// No desktop session gives a runtime folder, and the offscreen platform has
// no window system to apply a mask, a size hint or a grab to: the run goes
// on exactly as it would with them. A wrongly owned runtime folder, a
// missing font and every error stay visible.
bool HarmlessWithoutDisplay(QtMsgType type, const QString& text) {
    if (type != QtWarningMsg && type != QtDebugMsg && type != QtInfoMsg)
        return false;
    return text.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set, defaulting to ")) ||
           text.startsWith(QLatin1String("This plugin does not support "));
}

void DropHarmlessMessagesWithoutDisplay() { PassOnTo = qInstallMessageHandler(PassOnUnlessHarmless); }
