// Private to the layer: what a region handle stands for.
#pragma once

#include <QRegion>

#include "platform/win32/Win32Types.h"

struct HRGN__ {
    QRegion region;
};
