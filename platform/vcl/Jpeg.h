// A JPEG picture held in memory and decoded with libjpeg when it is drawn.
// Private to the component layer: TPicture and TImage use it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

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

    // What a control draws: the whole picture scaled to Size (decoded at the
    // smallest DCT scale that is not below Size and averaged by area to Size
    // while it decodes), or its top-left part at natural size, at least Size
    // where the picture reaches (up to the next 16 pixels wider; only the
    // rows and columns needed are decoded).
    enum class Kind { Scaled, TopLeft };
    struct Request {
        Kind kind;
        QSize size;
        bool operator==(const Request&) const = default;
    };

    // The bitmap for the request, decoded now unless it is the one kept. One
    // bitmap is kept: asking for another drops it first. Null when the data
    // cannot be decoded.
    const QImage& Decoded(const Request& request);
    const QImage& Scaled(QSize size) { return Decoded({Kind::Scaled, size}); }
    const QImage& TopLeft(QSize size) { return Decoded({Kind::TopLeft, size}); }
    bool Holds(const Request& request) const { return kept_ && *kept_ == request; }

    bool KeepsAny() const { return kept_.has_value(); }

    using Batch = std::vector<std::pair<std::shared_ptr<JpegPicture>, Request>>;
    // Decodes the requests of several pictures side by side, a thread per
    // core, and keeps each result.
    static void DecodeAll(const Batch& requests);
    // Decodes the requests one after the other on a helper thread of low
    // priority, and keeps each result, once the UI thread's loop gets to it,
    // for a picture that has kept nothing meanwhile. Returns at once; does
    // nothing while an earlier batch is still being decoded.
    static void DecodeInBackground(Batch requests);

    // Bytes held by the decoded bitmap kept.
    std::size_t DecodedBytes() const { return static_cast<std::size_t>(decoded_.sizeInBytes()); }

    JpegPicture(const JpegPicture&) = delete;
    JpegPicture& operator=(const JpegPicture&) = delete;

private:
    JpegPicture(const std::uint8_t* data, std::size_t size, int width, int height);

    // Touches nothing but the bytes: safe on any thread.
    QImage Decode(const Request& request) const;
    QImage DecodeTopLeft(QSize size) const;
    QImage DecodeScaled(QSize size) const;
    void Drop();
    void Keep(const Request& request, QImage image);

    const std::uint8_t* data_;
    std::size_t size_;
    int width_;
    int height_;
    std::optional<Request> kept_;
    QImage decoded_;
};
