// Private to the layer: the Qt side of colours, fonts, texts and handler calls.
#pragma once

#include <QColor>
#include <QFont>
#include <QMouseEvent>
#include <QString>

#include <optional>

#include "platform/vcl/Forms.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/System.h"

// Creates the Qt application object on first use: X11 whenever a display
// exists, and the font substitutes for the Windows font names.
void EnsureGuiApplication();

// Ends every modal box that is up, as if it had been closed without a button.
void CloseOpenBoxes();

// Qt's messages about the desktop that is not there are dropped: with a
// display, that there is no runtime folder; in a run without a display, also
// a window feature the offscreen platform lacks. The rest reach standard
// error as before. DropHarmlessMessages keeps the choice of a run without a
// display when that was made first.
void DropHarmlessMessagesWithoutDisplay();
void DropHarmlessMessages();
bool HarmlessWithoutDisplay(QtMsgType type, const QString& text);
bool HarmlessWithDisplay(QtMsgType type, const QString& text);

QColor ToQColor(TColor color);
QFont ToQFont(const TFont& font);
// Left, right and middle are the system's buttons; the others (back,
// forward, ...) are none of its buttons and give nothing.
std::optional<TMouseButton> ToMouseButton(Qt::MouseButton button);
TShiftState ToShiftState(const QMouseEvent& event);
inline QString ToQString(const AnsiString& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Runs an event handler; an exception that leaves it is shown in the standard
// error box and the loop goes on.
template <class Handler>
void RunGuarded(Handler&& handler) {
    try {
        handler();
    } catch (const Exception& e) {
        Application->ShowException(e);
    } catch (const std::exception& e) {
        Application->ShowException(Exception(e.what()));
    }
}
