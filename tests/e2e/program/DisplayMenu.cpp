/*
 * Opens a menu by a click, waits until screenshots show a row's text, and only then picks the row,
 * so the choice can't come before the menu is drawn.
 */
#include "DisplayMenu.h"

#include <QImage>
#include <QPoint>

#include "ScreenPlaces.h"
#include "StatusText.h"

namespace e2e {

::testing::AssertionResult ChooseDisplayRow(WholeProgram& program, int row) {
    program.ClickAt(Background, MouseButton::Right);
    // The fourth row's text, there only while the menu is open.
    const QPoint fourthRow(DisplayMenuBounds.left + 18, DisplayMenuTop() + 4 * MenuRowHeight);
    if (!program.WaitForScreen([&](const QImage& s) { return TextPixels(s, fourthRow) > 20; }))
        return ::testing::AssertionFailure() << "the display menu did not open";
    program.ChooseMenuRow({DisplayMenuBounds.left + 38, MenuRowMiddle(DisplayMenuTop(), row)});
    // Stricter than the opening check: even one text pixel left here counts as still open.
    if (!program.WaitForScreen([&](const QImage& s) { return TextPixels(s, fourthRow) == 0; }))
        return ::testing::AssertionFailure() << "the display menu stayed open";
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult ChoosePortRow(WholeProgram& program, int row) {
    program.ClickAt(PortLabel + QPoint(5, 6), MouseButton::Left);
    // The row to be chosen is itself the sign that the menu is open.
    const QPoint rowPlace(PortLabel.x() + 5, PortMenuTop() + row * MenuRowHeight);
    if (!program.WaitForScreen([&](const QImage& shot) { return TextPixels(shot, rowPlace) > 20; }))
        return ::testing::AssertionFailure() << "the port menu did not open";
    program.ChooseMenuRow({PortLabel.x() + 15, MenuRowMiddle(PortMenuTop(), row)});
    // The menu's closing isn't awaited here, so callers wait for the effect of the choice.
    return ::testing::AssertionSuccess();
}

}  // namespace e2e
