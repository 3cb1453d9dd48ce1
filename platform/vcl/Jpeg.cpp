#include "Jpeg.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include <jpeglib.h>

#include "System.h"

namespace {

// libjpeg reports fatal errors through error_exit, which must not return:
// it jumps back to the decoding call that failed.
struct ErrorManager {
    jpeg_error_mgr manager;
    std::jmp_buf resume;
};

void JumpBack(j_common_ptr info) {
    std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->resume, 1);
}

void Silent(j_common_ptr) {}

// The decompressor with its error manager; every call that may fail runs
// inside Guarded so that a failure lands in its error branch.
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

// Decodes Rows rows (all when Rows is 0) of at least CropWidth columns (all
// when 0) into Image, as Format (QImage::Format_RGB32 or Format_RGB888). A
// failure clears the image.
bool Decode(Decompressor& decoder, unsigned eighths, unsigned cropWidth, unsigned rows, QImage::Format format,
            QImage& image) {
    jpeg_decompress_struct& info = decoder.info;
    if (setjmp(decoder.errors.resume)) {
        image = QImage();
        return false;
    }
    jpeg_read_header(&info, TRUE);
    info.out_color_space = format == QImage::Format_RGB888 ? JCS_RGB : JCS_EXT_BGRX;
    info.scale_num = eighths;
    info.scale_denom = 8;
    jpeg_start_decompress(&info);
    if (cropWidth > 0 && cropWidth < info.output_width) {
        JDIMENSION offset = 0;
        JDIMENSION width = cropWidth;
        jpeg_crop_scanline(&info, &offset, &width);
    }
    const unsigned height = rows > 0 ? std::min(rows, info.output_height) : info.output_height;
    image = QImage(static_cast<int>(info.output_width), static_cast<int>(height), format);
    while (info.output_scanline < height) {
        JSAMPROW row = image.scanLine(static_cast<int>(info.output_scanline));
        jpeg_read_scanlines(&info, &row, 1);
    }
    if (height < info.output_height)
        jpeg_abort_decompress(&info);
    else
        jpeg_finish_decompress(&info);
    return true;
}

// Three bytes a pixel: the bitmaps kept take a quarter less memory than in
// the 32-bit layout, for a conversion while they are drawn.
constexpr QImage::Format KeptFormat = QImage::Format_RGB888;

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

}  // namespace

JpegPicture::JpegPicture(const std::uint8_t* data, std::size_t size, int width, int height)
    : data_(data), size_(size), width_(width), height_(height) {}

std::shared_ptr<JpegPicture> JpegPicture::FromData(const std::uint8_t* data, std::size_t size) {
    std::vector<Registered>& registry = Registry();
    std::erase_if(registry, [](const Registered& entry) { return entry.picture.expired(); });
    for (const Registered& entry : registry) {
        if (entry.Same(data, size))
            return entry.picture.lock();
    }

    Decompressor decoder(data, size);
    if (data == nullptr || size == 0 || !ReadHeader(decoder))
        throw Exception("JPEG error: not a JPEG picture");
    const int width = static_cast<int>(decoder.info.image_width);
    const int height = static_cast<int>(decoder.info.image_height);
    std::shared_ptr<JpegPicture> picture(new JpegPicture(data, size, width, height));
    registry.push_back({data, size, picture});
    return picture;
}

void JpegPicture::Keep(Kind kind, QSize size, QImage image) {
    decodedKind_ = kind;
    decodedSize_ = size;
    decoded_ = std::move(image);
}

const QImage& JpegPicture::Scaled(QSize size) {
    if (Holds(Kind::Scaled, size))
        return decoded_;
    // Drop the bitmap of the old size before the new one is decoded.
    Keep(Kind::None, QSize(), QImage());
    QImage image;
    Decompressor decoder(data_, size_);
    if (size.width() > 0 && size.height() > 0 &&
        Decode(decoder, ScaleEighths(width_, height_, size), 0, 0, QImage::Format_RGB32, image) &&
        image.size() != size)
        image = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    Keep(Kind::Scaled, size, image.convertToFormat(KeptFormat));
    return decoded_;
}

const QImage& JpegPicture::TopLeft(QSize size) {
    if (Holds(Kind::TopLeft, size))
        return decoded_;
    Keep(Kind::None, QSize(), QImage());
    QImage image;
    Decompressor decoder(data_, size_);
    if (size.width() > 0 && size.height() > 0) {
        const unsigned columns = static_cast<unsigned>(std::min(size.width(), width_));
        const unsigned rows = static_cast<unsigned>(std::min(size.height(), height_));
        Decode(decoder, 8, columns, rows, KeptFormat, image);
    }
    Keep(Kind::TopLeft, size, std::move(image));
    return decoded_;
}
