// A JPEG picture held in memory and decoded with libjpeg when it is drawn.
// Private to the component layer: TPicture and TImage use it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include <QImage>
#include <QSize>

class JpegPicture {
public:
    // The picture for these bytes. Identical bytes give the same object while
    // any picture holds it, so they are decoded once. The bytes are not
    // copied: they must outlive the picture (the form's pictures are part of
    // the program). Throws Exception when they do not start a JPEG file.
    static std::shared_ptr<JpegPicture> FromData(const std::uint8_t* data, std::size_t size);

    // From the header; nothing is decoded for these.
    int Width() const { return width_; }
    int Height() const { return height_; }

    // The whole picture scaled to Size. Decoded at the smallest DCT scale
    // that is not below Size, then scaled smoothly; kept until another size
    // is asked for. Null when the data cannot be decoded.
    const QImage& Scaled(QSize size);
    // The top-left part at natural size, at least Size where the picture
    // reaches (it may be wider, up to the next 16 pixels). Only the rows and
    // columns needed are decoded.
    const QImage& TopLeft(QSize size);

    // Bytes held by the decoded bitmap kept.
    std::size_t DecodedBytes() const { return static_cast<std::size_t>(decoded_.sizeInBytes()); }

    JpegPicture(const JpegPicture&) = delete;
    JpegPicture& operator=(const JpegPicture&) = delete;

private:
    JpegPicture(const std::uint8_t* data, std::size_t size, int width, int height);

    enum class Kind { None, Scaled, TopLeft };
    bool Holds(Kind kind, QSize size) const { return decodedKind_ == kind && decodedSize_ == size; }
    void Keep(Kind kind, QSize size, QImage image);

    const std::uint8_t* data_;
    std::size_t size_;
    int width_;
    int height_;
    Kind decodedKind_ = Kind::None;
    QSize decodedSize_;
    QImage decoded_;
};
