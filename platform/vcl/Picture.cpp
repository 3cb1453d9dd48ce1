// TPicture and the drawing of TImage.
#include <QPainter>
#include <algorithm>

#include "ExtCtrls.h"
#include "Graphics.h"
#include "Jpeg.h"

void TPicture::LoadFromJpegData(const std::uint8_t* data, std::size_t size) {
    jpeg_ = JpegPicture::FromData(data, size);
}

int TPicture::Width() const {
    return jpeg_ ? jpeg_->Width() : 0;
}

int TPicture::Height() const {
    return jpeg_ ? jpeg_->Height() : 0;
}

namespace {

// The picture scaled down (or, when Stretch is set too, up) to fit the box
// with its proportion kept; products are formed before they are divided.
QSize FittedSize(int pictureWidth, int pictureHeight, int boxWidth, int boxHeight, bool enlarge) {
    if (!enlarge && pictureWidth <= boxWidth && pictureHeight <= boxHeight)
        return QSize(pictureWidth, pictureHeight);
    if (static_cast<long long>(boxWidth) * pictureHeight > static_cast<long long>(boxHeight) * pictureWidth)
        return QSize(static_cast<int>(static_cast<long long>(pictureWidth) * boxHeight / pictureHeight), boxHeight);
    return QSize(boxWidth, static_cast<int>(static_cast<long long>(pictureHeight) * boxWidth / pictureWidth));
}

}  // namespace

void TImage::Paint(QPainter& painter) {
    const std::shared_ptr<JpegPicture>& jpeg = Picture.Jpeg();
    if (!jpeg || Width() <= 0 || Height() <= 0)
        return;
    if (Proportional) {
        const QSize size = FittedSize(jpeg->Width(), jpeg->Height(), Width(), Height(), Stretch);
        painter.drawImage(QPoint(0, 0), jpeg->Scaled(size));
    } else if (Stretch) {
        painter.drawImage(QPoint(0, 0), jpeg->Scaled(QSize(Width(), Height())));
    } else {
        // Natural size from the top-left corner, clipped to the control.
        const QSize shown(std::min(Width(), jpeg->Width()), std::min(Height(), jpeg->Height()));
        painter.drawImage(QPoint(0, 0), jpeg->TopLeft(shown), QRect(QPoint(0, 0), shown));
    }
}
