// Places in the main window as the whole-program tests point at them and look
// at them, all from the display's own numbers, so that a change of the layout
// moves product and tests at once.
#pragma once

#include <QPoint>
#include <QRect>

#include "app/Display.h"
#include "app/F_main.h"

namespace e2e {

// The middle of the power symbol at the initial size.
constexpr QPoint PowerSymbolCentre(PowerBoundsInitial.left + PowerBoundsInitial.width / 2,
                                   PowerBoundsInitial.top + PowerBoundsInitial.height / 2);

// A place on the background, between the middle digit's segments, where a
// press reaches the window itself.
constexpr QPoint Background(450, 300);

// The status row's top in a window this high.
constexpr int StatusRowTop(int windowHeight = InitialClientHeight) { return windowHeight - StatusRowFromBottom; }

// The left of a status label (&TForm_main::Label_comport, ...) in a window
// this wide; -1 for a label the row does not place.
constexpr int StatusLabelLeft(TLabel* TForm_main::*label, int windowWidth = InitialClientWidth) {
    int left = windowWidth;
    for (const StatusRowStep& entry : StatusRowFromRight) {
        left -= entry.step;
        if (entry.label == label)
            return left;
    }
    return -1;
}

// Where the port and rate labels and the maximum-hold reading start at the
// initial size.
constexpr QPoint PortLabel(StatusLabelLeft(&TForm_main::Label_comport), StatusRowTop());
constexpr QPoint BaudLabel(StatusLabelLeft(&TForm_main::Label_baudrate), StatusRowTop());
constexpr QPoint HoldLabel(MaxHoldReadingLeft, StatusRowTop());

// The three positions' digit controls in a window this wide, at this top and
// this high; at the initial size, and in a window maximized to a screen this
// wide.
constexpr QRect DigitsAreaIn(int windowWidth, int top, int height) {
    return {QPoint(FirstDigitLeft, top),
            QPoint(DigitLeft(3, DigitWidthFor(windowWidth)) + DigitWidthFor(windowWidth) - 1, top + height - 1)};
}
constexpr QRect DigitsArea = DigitsAreaIn(InitialClientWidth, DigitTopInitial, DigitHeightInitial);
constexpr int MaximizedHeight(int screenWidth) {
    return screenWidth * InitialSizeCommandHeight / InitialSizeCommandWidth;
}
constexpr QRect MaximizedDigitsArea(int screenWidth) {
    const int height = MaximizedHeight(screenWidth) * DigitHeightInitial / InitialSizeCommandHeight;
    return DigitsAreaIn(screenWidth, (MaximizedHeight(screenWidth) - height) / 2, height);
}

// The menus' tops in a window this high, and the middle of a row's height.
constexpr int DisplayMenuTop(int windowHeight = InitialClientHeight) { return windowHeight - DisplayMenuBounds.height; }
constexpr int PortMenuTop(int windowHeight = InitialClientHeight) { return windowHeight - PortMenuAboveBottom; }
constexpr int MenuRowMiddle(int menuTop, int row) { return menuTop + row * MenuRowHeight + MenuRowHeight / 2; }
// The display menu, open, in a window this high.
constexpr QRect DisplayMenuArea(int windowHeight = InitialClientHeight) {
    return {DisplayMenuBounds.left, DisplayMenuTop(windowHeight), DisplayMenuBounds.width, DisplayMenuBounds.height};
}

}  // namespace e2e
