// The colours of the form's pictures.
#pragma once

#include <QColor>

inline const QColor BackgroundColor(37, 37, 37);
inline const QColor SegmentColor(237, 27, 36);
inline const QColor PowerColor(44, 169, 236);
