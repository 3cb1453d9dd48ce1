// Colours and fonts as Qt sees them.
#include <QApplication>
#include <QFont>
#include <QStringList>

#include <unistd.h>

#include <cstdlib>
#include <thread>
#include <vector>

#include <fontconfig/fontconfig.h>

#include "platform/vcl/QtBridge.h"

namespace {

// The Windows 10 values of the system colours the forms use, as 0x00BBGGRR.
std::uint32_t SystemColor(std::uint32_t index) {
    switch (index) {
    case 5:  // clWindow
        return 0x00FFFFFF;
    case 6:  // clWindowFrame
        return 0x00646464;
    case 8:  // clWindowText
        return 0x00000000;
    case 13:  // clHighlight
        return 0x00D77800;
    case 14:  // clHighlightText
        return 0x00FFFFFF;
    case 15:  // clBtnFace
        return 0x00F0F0F0;
    default: return 0x00000000;
    }
}

void (*DisplayUnreachableReport)() = nullptr;

// What Qt says while it connects to the display is held back: when the
// connection fails, the program's own line replaces Qt's warnings and its
// abort; when it succeeds, the messages go on to where they would have gone.
struct HeldMessage {
    QtMsgType type;
    const char* file;
    int line;
    const char* function;
    const char* category;
    QString text;
};
std::vector<HeldMessage> HeldMessages;
QtMessageHandler PassMessagesTo = nullptr;

void HoldMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtFatalMsg) {
        if (DisplayUnreachableReport)
            DisplayUnreachableReport();
        _exit(1);
    }
    HeldMessages.push_back({type, context.file, context.line, context.function, context.category, text});
}

void ConstructApplicationHoldingMessages(int& argc, char** argv) {
    PassMessagesTo = qInstallMessageHandler(HoldMessage);
    new QApplication(argc, argv);
    qInstallMessageHandler(PassMessagesTo);
    for (const HeldMessage& message : HeldMessages)
        PassMessagesTo(message.type, QMessageLogContext(message.file, message.line, message.function, message.category),
                       message.text);
    HeldMessages.clear();
}

}  // namespace

void WhenDisplayUnreachable(void (*report)()) { DisplayUnreachableReport = report; }

std::uint32_t ColorToRGB(TColor color) {
    if ((color & 0xFF000000u) == 0xFF000000u)
        return SystemColor(color & 0x00FFFFFFu);
    return color & 0x00FFFFFFu;
}

QColor ToQColor(TColor color) {
    const std::uint32_t rgb = ColorToRGB(color);
    return QColor(static_cast<int>(rgb & 0xFF), static_cast<int>((rgb >> 8) & 0xFF),
                  static_cast<int>((rgb >> 16) & 0xFF));
}

QFont ToQFont(const TFont& font) {
    QFont result(ToQString(font.Name));
    // A negative height is the character height in pixels; a positive one is
    // the cell height, which includes the internal leading.
    const int pixels = font.Height < 0 ? -font.Height : font.Height * 4 / 5;
    if (pixels > 0)
        result.setPixelSize(pixels);
    result.setBold((font.Style & fsBold) != 0);
    result.setItalic((font.Style & fsItalic) != 0);
    result.setUnderline((font.Style & fsUnderline) != 0);
    return result;
}

void EnsureGuiApplication() {
    if (QCoreApplication::instance())
        return;
    // The program places its own window, which Wayland does not allow.
    if (!std::getenv("QT_QPA_PLATFORM") && std::getenv("DISPLAY"))
        setenv("QT_QPA_PLATFORM", "xcb", 1);
    // Qt's own event dispatcher: the 10 ms status tick pumps messages three
    // times a tick, and each pump through GLib's main loop costs about twice
    // as much processor time.
    setenv("QT_NO_GLIB", "1", 0);
    static int argc = 1;
    static char name[] = "krx45d";
    static char* argv[] = {name, nullptr};
    // Reading the font configuration takes longer than connecting to the
    // display: the two go side by side, and the configuration is ready
    // before the first text is measured.
    std::thread fontConfiguration([] { FcInit(); });
    DropHarmlessMessages();
    ConstructApplicationHoldingMessages(argc, argv);
    fontConfiguration.join();
    // The Windows font is not on Linux: Liberation Sans has close metrics, and
    // WenQuanYi Micro Hei carries the display menu's Chinese rows.
    QFont::insertSubstitutions("MS Sans Serif", {"Liberation Sans", "WenQuanYi Micro Hei"});
}
