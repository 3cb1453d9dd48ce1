// The program's icon drawn from a picture of any shape.
#pragma once

#include <QImage>

// The picture centred on a square of its own top-left colour, as wide as its
// longer side, scaled smoothly to size × size.
QImage SquareIcon(const QImage& picture, int size);
