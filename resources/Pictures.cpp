// TEMPORARY STUB: replaced by the pictures made at build time.
#include "Pictures.h"
EmbeddedPicture BackgroundPicture() { return {nullptr, 0}; }
EmbeddedPicture PowerPicture() { return {nullptr, 0}; }
EmbeddedPicture DigitPicture(int) { return {nullptr, 0}; }
EmbeddedPicture PointPicture(int) { return {nullptr, 0}; }
