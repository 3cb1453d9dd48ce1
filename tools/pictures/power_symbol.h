// The power symbol picture.
#pragma once

#include <QImage>

// 245 x 270: a light blue power symbol on the background grey.
QImage PowerSymbolPicture();
