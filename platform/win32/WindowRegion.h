// Private to the layer: what a region handle stands for.
#pragma once

#include <QRegion>

#include "Win32Types.h"

struct HRGN__ {
    QRegion region;
};
