// The program's icon: a level meter on a dark display, drawn for one size.
#pragma once

#include <QColor>
#include <QImage>

// The display tile and the bars of the meter, in the readout's colours: the
// lit bars in the red of its digits, the unlit ones dimmed.
inline const QColor IconTileColor(37, 37, 37);
inline const QColor IconLitColor(237, 27, 36);
inline const QColor IconUnlitColor(96, 30, 32);

// How many bars the meter has, and how many of them are lit.
inline constexpr int IconBars = 5;
inline constexpr int IconLitBars = 3;

// The icon size × size pixels: outside the tile's rounded corners it is
// transparent. Every edge falls on a whole pixel, so that the bars stay apart
// and sharp down to 16 pixels.
QImage LevelIcon(int size);
