// TEMPORARY STUB: replaced by the libjpeg pictures.
#include <QPainter>
#include "ExtCtrls.h"
#include "Graphics.h"
void TPicture::LoadFromJpegData(const std::uint8_t*, std::size_t) {}
int TPicture::Width() const { return 0; }
int TPicture::Height() const { return 0; }
void TImage::Paint(QPainter& painter) { painter.fillRect(0, 0, Width(), Height(), QColor(37, 37, 37)); }
