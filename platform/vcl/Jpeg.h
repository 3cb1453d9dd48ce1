// A JPEG picture held in memory and decoded with libjpeg when it is drawn.
// Private to the component layer: TPicture and TImage use it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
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
    // the program), and they are not read before the picture is first
    // measured or drawn, so that a picture never shown costs no memory.
    // Throws Exception when there are no bytes.
    static std::shared_ptr<JpegPicture> FromData(const std::uint8_t* data, std::size_t size);

    // From the header, read the first time either is asked for; nothing is
    // decoded for these. Both are 0 when the bytes are not a JPEG picture,
    // which then draws nothing.
    int Width() const { return Header().width(); }
    int Height() const { return Header().height(); }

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
    // cannot be decoded. A top-left part that is one colour throughout (the
    // background's flat grey) is a single pixel of that colour, which stands
    // for the whole part: a flat picture costs no bitmap.
    const QImage& Decoded(const Request& request);
    const QImage& Scaled(QSize size) { return Decoded({Kind::Scaled, size}); }
    const QImage& TopLeft(QSize size) { return Decoded({Kind::TopLeft, size}); }
    bool Holds(const Request& request) const { return kept_ && *kept_ == request; }

    bool KeepsAny() const { return kept_.has_value(); }

    // The bitmap for the request, decoded now and not kept, for a use that
    // must leave the drawn one alone. Touches nothing but the bytes: safe on
    // any thread.
    QImage Decode(const Request& request) const;

    using Batch = std::vector<std::pair<std::shared_ptr<JpegPicture>, Request>>;
    // Decodes the requests of several pictures side by side, a thread per
    // core, and keeps each result.
    static void DecodeAll(const Batch& requests);
    // Starts decoding the requests on a helper thread and returns at once; FinishDecoding decodes those the helper has
    // not taken yet, waits for the helper and keeps each result. For work that can run while the UI thread does
    // something else, such as creating a window. A batch started earlier is finished first.
    static void StartDecoding(Batch requests);
    static void FinishDecoding();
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
    // The decoding of one batch by helper threads and the calling thread;
    // StartedDecoding holds the one StartDecoding began, until it is finished.
    struct BatchDecoding;
    static std::unique_ptr<BatchDecoding>& StartedDecoding();

    JpegPicture(const std::uint8_t* data, std::size_t size);

    // Safe on any thread.
    const QSize& Header() const;

    QImage DecodeTopLeft(QSize size) const;
    QImage DecodeScaled(QSize size) const;
    void Drop();
    void Keep(const Request& request, QImage image);

    const std::uint8_t* data_;
    std::size_t size_;
    mutable std::once_flag headerRead_;
    mutable QSize header_;
    std::optional<Request> kept_;
    QImage decoded_;
};
