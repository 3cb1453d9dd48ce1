// The display's shared numbers and rules: the window's sizes, where the power
// symbol, the digits, the status row and the menus sit, how wide a digit is,
// and which digit control a position shows. The form's definition, its
// layout, its mouse commands, its readout and the tests that look at the
// screen all take them from here.
#pragma once

#include <array>
#include <cstddef>

#include "app/F_main.h"

struct ControlBounds {
    int left;
    int top;
    int width;
    int height;
};

// The window's client area as the form defines it, and the size the display
// menu's initial-size command gives the window.
constexpr int InitialClientWidth = 910;
constexpr int InitialClientHeight = 524;
constexpr int InitialSizeCommandWidth = 918;
constexpr int InitialSizeCommandHeight = 536;

// The power symbol at the form's initial size, top right.
constexpr ControlBounds PowerBoundsInitial{864, 8, 33, 33};

// The three positions share the window's width less 9 pixels of margins and
// gaps; every digit control of every position is this wide.
constexpr int DigitWidthFor(int windowWidth) { return (windowWidth - 9) / 3; }
// The first position's left, and the gap after each position. The second
// position is counted from 0, not from the first one's left.
constexpr int FirstDigitLeft = 1;
constexpr int DigitGap = 5;
constexpr int DigitLeft(int position, int digitWidth) {
    return position == 1 ? FirstDigitLeft : (position - 1) * (digitWidth + DigitGap);
}
// The digits' top and height at the initial size.
constexpr int DigitTopInitial = 56;
constexpr int DigitHeightInitial = 400;

// The status row's labels from the window's right edge leftwards: each one's
// left is this many pixels left of the one before (of the right edge for the
// first); the row's top is StatusRowFromBottom above the window's bottom.
struct StatusRowStep {
    TLabel* TForm_main::*label;
    int step;
};
constexpr std::array<StatusRowStep, 6> StatusRowFromRight{{{&TForm_main::Label_ms, 25},
                                                           {&TForm_main::Label_Cycle, 30},
                                                           {&TForm_main::Label_ID, 25},
                                                           {&TForm_main::Label_SID, 15},
                                                           {&TForm_main::Label_baudrate, 40},
                                                           {&TForm_main::Label_comport, 40}}};
constexpr int StatusRowFromBottom = 20;
// The maximum-hold reading and its unit keep fixed lefts at the row's left.
constexpr int MaxHoldReadingLeft = 136;
constexpr int MaxHoldUnitLeft = 176;

// The menus' rows are this high. The display menu opens at this left with
// its bottom on the window's; the port menu opens this far above the
// window's bottom, at the port label's left.
constexpr int MenuRowHeight = 16;
constexpr ControlBounds DisplayMenuBounds{2, 416, 127, 150};
constexpr ControlBounds PortMenuBounds{848, 256, 57, 265};
constexpr int PortMenuAboveBottom = 270;

// The readout has three positions, 1 (left) to 3 (right); the middle one has
// a second set of controls, numbers PointPictureOffset and up, that show the
// digit with the decimal point.
constexpr int ReadoutPositions = 3;
constexpr int MiddlePosition = 2;
constexpr int PointPictureOffset = 10;

// The ShownDigit entry of a position: the entries run right to left.
inline int& ShownEntry(int position) { return ShownDigit[static_cast<std::size_t>(ReadoutPositions - position)]; }

// The digit a ShownDigit entry records, and the number of the digit control
// (DigitControl(position, number)) that shows it.
constexpr int DigitOfEntry(int entry) { return entry % MiddlePointVariant; }
constexpr bool EntryShowsPoint(int entry) { return entry >= MiddlePointVariant; }
constexpr int ControlNumberOfEntry(int entry) {
    return DigitOfEntry(entry) + (EntryShowsPoint(entry) ? PointPictureOffset : 0);
}
