/*
 * Encodes a QImage with libjpeg into a colour JPEG carrying the payloads built by the metadata
 * functions. The image is first brought to packed RGB; then the format is set, compression
 * started, the markers written and the rows fed in. A unique_ptr holds the file, so it is closed
 * on return and on an exception.
 */
#include "jpeg_file.h"

#include <jpeglib.h>
#include <cstdio>
#include <memory>
#include <stdexcept>

#include "jpeg_metadata.h"

namespace {

// High enough that the flat colours decode to their own values away from the
// edges; the pictures are mostly flat, so the files stay small.
constexpr int Quality = 92;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

void WriteMarker(jpeg_compress_struct& info, int marker, const std::vector<unsigned char>& payload) {
    jpeg_write_marker(&info, marker, payload.data(), static_cast<unsigned>(payload.size()));
}

void SetFormat(jpeg_compress_struct& info, const QImage& image) {
    info.image_width = static_cast<JDIMENSION>(image.width());
    info.image_height = static_cast<JDIMENSION>(image.height());
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    // Has to come before the sampling factors and header flags below, as this call sets its own
    // values for both.
    jpeg_set_colorspace(&info, JCS_YCbCr);
    jpeg_set_quality(&info, Quality, TRUE);
    info.optimize_coding = TRUE;
    info.comp_info[0].h_samp_factor = 2;
    info.comp_info[0].v_samp_factor = 2;
    for (int component = 1; component < 3; ++component) {
        info.comp_info[component].h_samp_factor = 1;
        info.comp_info[component].v_samp_factor = 1;
    }
    // Counted in 16 x 16 units and rounded up to span a full row: 1950 pixels give 1965 / 16 =
    // 122.
    info.restart_interval = (info.image_width + 15) / 16;
    info.write_JFIF_header = FALSE;
    info.write_Adobe_marker = TRUE;
}

}  // namespace

void WriteJpegFile(const QImage& image, const std::string& path) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
    if (!file)
        throw std::runtime_error("cannot write " + path);

    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file.get());
    SetFormat(info, rgb);

    jpeg_start_compress(&info, TRUE);
    // libjpeg takes extra markers only between the start of compression and the first scanline.
    WriteMarker(info, JPEG_APP0 + 1, ExifPayload());
    WriteMarker(info, JPEG_APP0 + 1, XmpPayload());
    WriteMarker(info, JPEG_APP0 + 13, ImageResourcePayload());
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(rgb.constScanLine(static_cast<int>(info.next_scanline)));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // The closer drops fclose's result, so a failed flush is reported here.
    if (std::fflush(file.get()) != 0)
        throw std::runtime_error("cannot write " + path);
}
