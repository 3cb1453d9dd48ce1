// TPicture and the drawing of TImage.
#include <QPainter>
#include <algorithm>
#include <utility>
#include <vector>

#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Jpeg.h"
#include "platform/vcl/PictureDecoding.h"

void TPicture::LoadFromJpegData(const std::uint8_t* data, std::size_t size) {
    jpeg_ = JpegPicture::FromData(data, size);
}

int TPicture::Width() const { return jpeg_ ? jpeg_->Width() : 0; }

int TPicture::Height() const { return jpeg_ ? jpeg_->Height() : 0; }

namespace {

// A colour at two thirds of full opacity over a picture leaves a third of
// each pixel's difference from that colour.
constexpr int DimmingAlpha = 170;

// The picture scaled down (or, when Stretch is set too, up) to fit the box
// with its proportion kept; products are formed before they are divided.
QSize FittedSize(int pictureWidth, int pictureHeight, int boxWidth, int boxHeight, bool enlarge) {
    if (!enlarge && pictureWidth <= boxWidth && pictureHeight <= boxHeight)
        return QSize(pictureWidth, pictureHeight);
    if (static_cast<long long>(boxWidth) * pictureHeight > static_cast<long long>(boxHeight) * pictureWidth)
        return QSize(static_cast<int>(static_cast<long long>(pictureWidth) * boxHeight / pictureHeight), boxHeight);
    return QSize(boxWidth, static_cast<int>(static_cast<long long>(pictureHeight) * boxWidth / pictureWidth));
}

// What the control shows of its picture.
JpegPicture::Request RequestOf(const TImage& image, const JpegPicture& jpeg) {
    if (image.Proportional)
        return {JpegPicture::Kind::Scaled,
                FittedSize(jpeg.Width(), jpeg.Height(), image.Width(), image.Height(), image.Stretch)};
    if (image.Stretch)
        return {JpegPicture::Kind::Scaled, QSize(image.Width(), image.Height())};
    // Natural size from the top-left corner, clipped to the control.
    return {JpegPicture::Kind::TopLeft,
            QSize(std::min(image.Width(), jpeg.Width()), std::min(image.Height(), jpeg.Height()))};
}

// The pictures of the form's shown (or hidden) controls, each once with what
// its first such control draws, leaving out those that Done says need no
// decoding.
template <class Done>
JpegPicture::Batch PicturesToDecode(const TForm& form, bool shown, Done done) {
    JpegPicture::Batch requests;
    for (TControl* control : form.Controls()) {
        auto* image = dynamic_cast<TImage*>(control);
        if (!image || image->Visible() != shown || image->Picture.Empty() || image->Width() <= 0 ||
            image->Height() <= 0)
            continue;
        const std::shared_ptr<JpegPicture>& jpeg = image->Picture.Jpeg();
        const JpegPicture::Request request = RequestOf(*image, *jpeg);
        const bool listed =
            std::any_of(requests.begin(), requests.end(), [&](const auto& entry) { return entry.first == jpeg; });
        if (!listed && !done(*jpeg, request))
            requests.emplace_back(jpeg, request);
    }
    return requests;
}

bool Holds(const JpegPicture& jpeg, const JpegPicture::Request& request) { return jpeg.Holds(request); }

// When a picture is drawn that is not decoded yet, every visible picture of
// the form that waits for decoding is decoded with it, side by side on the
// machine's cores: a form's first paint waits for the busiest core rather
// than for all of its pictures one after the other.
void DecodeVisiblePictures(const TForm& form) { JpegPicture::DecodeAll(PicturesToDecode(form, true, Holds)); }

}  // namespace

void TImage::Paint(QPainter& painter) {
    const std::shared_ptr<JpegPicture>& jpeg = Picture.Jpeg();
    if (!jpeg || Width() <= 0 || Height() <= 0)
        return;
    const JpegPicture::Request request = RequestOf(*this, *jpeg);
    // Pictures that started decoding as the window was made are taken first.
    if (!jpeg->Holds(request))
        JpegPicture::FinishDecoding();
    if (!jpeg->Holds(request) && Parent())
        DecodeVisiblePictures(*Parent());
    const QImage& image = jpeg->Decoded(request);
    // Only the exposed part is handed to the painter: the kept bitmap is
    // converted for the screen on every draw, so a digit that changes must
    // not cost a conversion of the whole background.
    QRect shown(QPoint(0, 0), request.size);
    if (painter.hasClipping())
        shown &= painter.clipBoundingRect().toAlignedRect();
    if (shown.isEmpty())
        return;
    if (image.size() == QSize(1, 1)) {
        painter.fillRect(shown, image.pixelColor(0, 0));
    } else {
        const QImage part(image.constScanLine(shown.y()) + static_cast<std::ptrdiff_t>(shown.x()) * (image.depth() / 8),
                          shown.width(), shown.height(), image.bytesPerLine(), image.format());
        painter.drawImage(shown.topLeft(), part);
    }
    if (dimmed_) {
        // Towards the picture's own background, taken from its top-left
        // corner, so that only what stands out of it fades.
        QColor background = image.pixelColor(0, 0);
        background.setAlpha(DimmingAlpha);
        painter.fillRect(shown, background);
    }
}

void TImage::SetDimmed(bool value) {
    if (value == dimmed_)
        return;
    dimmed_ = value;
    if (Visible())
        Invalidate();
}

// A JPEG has no transparency: a picture stretched over the control, or one
// at natural size that reaches past it, covers all of it.
bool TImage::Opaque() const {
    if (Picture.Empty() || Width() <= 0 || Height() <= 0)
        return false;
    if (Stretch && !Proportional)
        return true;
    return !Proportional && Picture.Width() >= Width() && Picture.Height() >= Height();
}

void StartDecodingVisiblePictures(const TForm& form) {
    JpegPicture::StartDecoding(PicturesToDecode(form, true, Holds));
}

namespace {

JpegPicture::Batch HiddenPicturesNeverDecoded(const TForm& form) {
    return PicturesToDecode(form, false, [](const JpegPicture& jpeg, const auto&) { return jpeg.KeepsAny(); });
}

}  // namespace

void DecodeHiddenPicturesAhead(const TForm& form) { JpegPicture::DecodeInBackground(HiddenPicturesNeverDecoded(form)); }

bool HiddenPicturesWaitForDecoding(const TForm& form) { return !HiddenPicturesNeverDecoded(form).empty(); }
