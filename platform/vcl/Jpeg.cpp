#include "platform/vcl/Jpeg.h"

#include <algorithm>
#include <atomic>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#include <jpeglib.h>
#include <QCoreApplication>
#include <QMetaObject>

#include "platform/vcl/AreaScaler.h"
#include "platform/vcl/System.h"

namespace {

// libjpeg reports fatal errors through error_exit, which must not return:
// it jumps back to the decoding call that failed.
struct ErrorManager {
    jpeg_error_mgr manager;
    std::jmp_buf resume;
};

void JumpBack(j_common_ptr info) { std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->resume, 1); }

void Silent(j_common_ptr) {}

// The decompressor with its error manager. Every function below that calls
// into libjpeg sets the jump point first and answers false when it is taken.
struct Decompressor {
    jpeg_decompress_struct info;
    ErrorManager errors;

    Decompressor(const std::uint8_t* data, std::size_t size) {
        info.err = jpeg_std_error(&errors.manager);
        errors.manager.error_exit = JumpBack;
        errors.manager.output_message = Silent;
        jpeg_create_decompress(&info);
        jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    }
    ~Decompressor() { jpeg_destroy_decompress(&info); }
    Decompressor(const Decompressor&) = delete;
    Decompressor& operator=(const Decompressor&) = delete;
};

bool ReadHeader(Decompressor& decoder) {
    if (setjmp(decoder.errors.resume))
        return false;
    return jpeg_read_header(&decoder.info, TRUE) == JPEG_HEADER_OK;
}

// The smallest scale n / 8 at which the decoded picture covers the size.
unsigned ScaleEighths(int width, int height, QSize size) {
    for (unsigned eighths = 1; eighths < 8; ++eighths) {
        const long long scaledWidth = (static_cast<long long>(width) * eighths + 7) / 8;
        const long long scaledHeight = (static_cast<long long>(height) * eighths + 7) / 8;
        if (scaledWidth >= size.width() && scaledHeight >= size.height())
            return eighths;
    }
    return 8;
}

// Reads the header and starts decompressing at Eighths / 8 of the size, in
// the layout of the bitmap the rows go to.
bool Start(Decompressor& decoder, unsigned eighths, J_COLOR_SPACE layout) {
    if (setjmp(decoder.errors.resume))
        return false;
    jpeg_read_header(&decoder.info, TRUE);
    decoder.info.out_color_space = layout;
    decoder.info.scale_num = eighths;
    decoder.info.scale_denom = 8;
    // A picture scaled down is averaged by area afterwards, which smooths its
    // colours anyway: interpolating them first would cost a fifth more time.
    decoder.info.do_fancy_upsampling = eighths == 8 ? TRUE : FALSE;
    jpeg_start_decompress(&decoder.info);
    return true;
}

// Narrows the rows read to the leftmost Columns (widened to whole units).
bool CropLeft(Decompressor& decoder, unsigned columns) {
    if (setjmp(decoder.errors.resume))
        return false;
    if (columns < decoder.info.output_width) {
        JDIMENSION offset = 0;
        JDIMENSION width = columns;
        jpeg_crop_scanline(&decoder.info, &offset, &width);
    }
    return true;
}

// Reads the first Rows rows: Into(row) says where each row goes, Done(row,
// pixels) is told when it is there. Stops decoding after the last of them.
template <class Into, class Done>
bool ReadRows(Decompressor& decoder, unsigned rows, Into into, Done done) {
    jpeg_decompress_struct& info = decoder.info;
    if (setjmp(decoder.errors.resume))
        return false;
    while (info.output_scanline < rows) {
        const unsigned row = info.output_scanline;
        JSAMPROW pixels = into(row);
        jpeg_read_scanlines(&info, &pixels, 1);
        done(row, pixels);
    }
    if (rows < info.output_height)
        jpeg_abort_decompress(&info);
    else
        jpeg_finish_decompress(&info);
    return true;
}

// A picture scaled to its control is made at three bytes a pixel, the
// layout the scaler writes, and kept in the screen's own: converted while
// drawn, a changed digit would cost a conversion on the toolkit's worker
// threads at every reading, waking three threads instead of one.
constexpr QImage::Format ScaledFormat = QImage::Format_RGB888;
// A picture at natural size is the background, drawn in parts behind
// every change: it is kept in the screen's own layout (libjpeg writes it
// so), which draws without a conversion and without its temporary copy.
constexpr QImage::Format NaturalFormat = QImage::Format_RGB32;
static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN,
              "Format_RGB32 is B, G, R, 0xFF in memory only on little-endian machines");

struct Registered {
    const std::uint8_t* data;
    std::size_t size;
    std::weak_ptr<JpegPicture> picture;

    bool Same(const std::uint8_t* otherData, std::size_t otherSize) const {
        return size == otherSize && (data == otherData || std::memcmp(data, otherData, size) == 0);
    }
};

// The pictures alive, so that identical bytes share one picture.
std::vector<Registered>& Registry() {
    static std::vector<Registered> registry;
    return registry;
}

// The helper thread that decodes pictures ahead of their first showing. As
// the program ends it stops after the picture at hand.
struct BackgroundHelper {
    std::thread thread;
    std::atomic<bool> busy{false};
    std::atomic<bool> stopping{false};

    ~BackgroundHelper() {
        stopping = true;
        if (thread.joinable())
            thread.join();
    }
};

BackgroundHelper& Helper() {
    static BackgroundHelper helper;
    return helper;
}

// Below the UI thread, so that a frame or a poll cycle is not kept waiting.
constexpr int BackgroundNiceness = 10;

}  // namespace

JpegPicture::JpegPicture(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

const QSize& JpegPicture::Header() const {
    std::call_once(headerRead_, [this] {
        Decompressor decoder(data_, size_);
        if (ReadHeader(decoder))
            header_ = QSize(static_cast<int>(decoder.info.image_width), static_cast<int>(decoder.info.image_height));
        else
            header_ = QSize(0, 0);
    });
    return header_;
}

std::shared_ptr<JpegPicture> JpegPicture::FromData(const std::uint8_t* data, std::size_t size) {
    std::vector<Registered>& registry = Registry();
    std::erase_if(registry, [](const Registered& entry) { return entry.picture.expired(); });
    for (const Registered& entry : registry) {
        if (entry.Same(data, size))
            return entry.picture.lock();
    }

    if (data == nullptr || size == 0)
        throw Exception("JPEG error: not a JPEG picture");
    std::shared_ptr<JpegPicture> picture(new JpegPicture(data, size));
    registry.push_back({data, size, picture});
    return picture;
}

QImage JpegPicture::Decode(const Request& request) const {
    if (request.size.width() <= 0 || request.size.height() <= 0)
        return QImage();
    return request.kind == Kind::TopLeft ? DecodeTopLeft(request.size) : DecodeScaled(request.size);
}

QImage JpegPicture::DecodeTopLeft(QSize size) const {
    Decompressor decoder(data_, size_);
    const unsigned columns = static_cast<unsigned>(std::min(size.width(), Width()));
    const unsigned rows = static_cast<unsigned>(std::min(size.height(), Height()));
    if (!Start(decoder, 8, JCS_EXT_BGRX) || !CropLeft(decoder, columns))
        return QImage();
    const int width = static_cast<int>(decoder.info.output_width);
    // Rows go to one row's room while every pixel so far has the first
    // one's colour; the bitmap is made only once a pixel differs.
    std::vector<std::uint32_t> row(static_cast<std::size_t>(width));
    QImage image;
    bool uniform = true;
    std::uint32_t colour = 0;
    const bool read = ReadRows(
        decoder, rows,
        [&](unsigned y) {
            return uniform ? reinterpret_cast<JSAMPROW>(row.data()) : image.scanLine(static_cast<int>(y));
        },
        [&](unsigned y, JSAMPROW) {
            if (!uniform)
                return;
            if (y == 0)
                colour = row[0];
            if (std::all_of(row.begin(), row.end(), [&](std::uint32_t pixel) { return pixel == colour; }))
                return;
            uniform = false;
            image = QImage(width, static_cast<int>(rows), NaturalFormat);
            for (unsigned above = 0; above < y; ++above)
                std::fill_n(reinterpret_cast<std::uint32_t*>(image.scanLine(static_cast<int>(above))), width, colour);
            std::copy(row.begin(), row.end(), reinterpret_cast<std::uint32_t*>(image.scanLine(static_cast<int>(y))));
        });
    if (!read || rows == 0)
        return QImage();
    if (!uniform)
        return image;
    QImage pixel(1, 1, NaturalFormat);
    *reinterpret_cast<std::uint32_t*>(pixel.scanLine(0)) = colour;
    return pixel;
}

QImage JpegPicture::DecodeScaled(QSize size) const {
    Decompressor decoder(data_, size_);
    if (!Start(decoder, ScaleEighths(Width(), Height(), size), JCS_RGB))
        return QImage();
    QImage image(size, ScaledFormat);
    AreaScaler scaler(static_cast<int>(decoder.info.output_width), static_cast<int>(decoder.info.output_height), image);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(decoder.info.output_width) * 3);
    const bool read = ReadRows(
        decoder, decoder.info.output_height, [&](unsigned) { return row.data(); },
        [&](unsigned, JSAMPROW pixels) { scaler.AddRow(pixels); });
    return read ? image.convertToFormat(NaturalFormat) : QImage();
}

void JpegPicture::Drop() {
    kept_.reset();
    decoded_ = QImage();
}

void JpegPicture::Keep(const Request& request, QImage image) {
    kept_ = request;
    decoded_ = std::move(image);
}

const QImage& JpegPicture::Decoded(const Request& request) {
    if (!Holds(request)) {
        // The old bitmap goes before the new one is made.
        Drop();
        Keep(request, Decode(request));
    }
    return decoded_;
}

// Helper threads and whoever calls Work take the batch's requests one at a
// time; Finish takes those left, then keeps the results on the UI thread.
struct JpegPicture::BatchDecoding {
    Batch requests;
    std::vector<QImage> results;
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> helpers;

    explicit BatchDecoding(Batch batch) : requests(std::move(batch)), results(requests.size()) {
        for (const auto& [picture, request] : requests)
            picture->Drop();
    }
    ~BatchDecoding() { Join(); }

    void Work() {
        for (std::size_t i = next++; i < requests.size(); i = next++)
            results[i] = requests[i].first->Decode(requests[i].second);
    }
    void StartHelpers(std::size_t count) {
        for (std::size_t i = 0; i < std::min(count, requests.size()); ++i)
            helpers.emplace_back([this] { Work(); });
    }
    void Join() {
        for (std::thread& helper : helpers)
            helper.join();
        helpers.clear();
    }
    void Finish() {
        // The UI thread would only wait here: it decodes what no helper has
        // taken yet.
        Work();
        Join();
        for (std::size_t i = 0; i < requests.size(); ++i)
            requests[i].first->Keep(requests[i].second, std::move(results[i]));
    }
};

namespace {

std::size_t Cores() { return std::max(1u, std::thread::hardware_concurrency()); }

}  // namespace

std::unique_ptr<JpegPicture::BatchDecoding>& JpegPicture::StartedDecoding() {
    static std::unique_ptr<BatchDecoding> started;
    return started;
}

void JpegPicture::DecodeAll(const Batch& requests) {
    FinishDecoding();
    BatchDecoding batch(requests);
    batch.StartHelpers(std::min(Cores() - 1, requests.empty() ? 0 : requests.size() - 1));
    batch.Finish();
}

void JpegPicture::StartDecoding(Batch requests) {
    FinishDecoding();
    if (requests.empty())
        return;
    StartedDecoding() = std::make_unique<BatchDecoding>(std::move(requests));
    // One helper: each thread costs a stack and a heap of its own, and what
    // is visible at first is little more than the background.
    StartedDecoding()->StartHelpers(1);
}

void JpegPicture::FinishDecoding() {
    if (!StartedDecoding())
        return;
    StartedDecoding()->Finish();
    StartedDecoding().reset();
}

void JpegPicture::DecodeInBackground(Batch requests) {
    BackgroundHelper& helper = Helper();
    if (requests.empty() || helper.busy)
        return;
    if (helper.thread.joinable())
        helper.thread.join();
    helper.busy = true;
    helper.thread = std::thread([&helper, requests = std::move(requests)] {
        setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), BackgroundNiceness);
        for (const auto& [picture, request] : requests) {
            if (helper.stopping)
                break;
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [picture = picture, request = request, image = picture->Decode(request)]() mutable {
                    if (!picture->KeepsAny())
                        picture->Keep(request, std::move(image));
                },
                Qt::QueuedConnection);
        }
        helper.busy = false;
    });
}
