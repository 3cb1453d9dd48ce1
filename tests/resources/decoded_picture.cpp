/*
 * Turns embedded JPEG data into plain RGB bytes and measures where the lit pixels lie, as
 * reference values for the picture tests. Decode yields the pixels that At and Red look up; the
 * run and box functions scan them through Red.
 */
#include "decoded_picture.h"

#include <jpeglib.h>
#include <algorithm>

// Three bytes per pixel, row after row: at width 10, x 2 and y 1 start at byte 36. Neither
// coordinate is checked, so callers stay inside the picture.
Rgb DecodedPicture::At(int x, int y) const {
    const std::size_t offset = (static_cast<std::size_t>(y) * width + x) * 3;
    return {pixels[offset], pixels[offset + 1], pixels[offset + 2]};
}

DecodedPicture Decode(const EmbeddedPicture& picture) {
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    // The error handler has to be in place before the decoder is created. The standard one ends
    // the process on a fatal error, so broken data does not return from here.
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, picture.data, static_cast<unsigned long>(picture.size));
    jpeg_read_header(&info, TRUE);
    // Set between reading the header and starting, when libjpeg takes such settings; the three
    // bytes per pixel below depend on it.
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);

    DecodedPicture decoded;
    decoded.width = static_cast<int>(info.output_width);
    decoded.height = static_cast<int>(info.output_height);
    decoded.pixels.resize(static_cast<std::size_t>(decoded.width) * decoded.height * 3);
    // jpeg_read_scanlines advances output_scanline itself, so the loop needs no counter and the
    // row pointer follows it.
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = decoded.pixels.data() + static_cast<std::size_t>(info.output_scanline) * decoded.width * 3;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return decoded;
}

std::vector<NamedPicture> AllPictures() {
    std::vector<NamedPicture> pictures{{"background", BackgroundPicture()}, {"power", PowerPicture()}};
    for (int digit = 0; digit <= 9; ++digit)
        pictures.push_back({"digit" + std::to_string(digit), DigitPicture(digit)});
    for (int digit = 0; digit <= 9; ++digit)
        pictures.push_back({"point" + std::to_string(digit), PointPicture(digit)});
    return pictures;
}

namespace {

// Neighbouring lit indexes are joined: 2, 3 and 6 lit give {2, 3} and {6, 6}; none lit gives an
// empty list.
template <class IsRed>
std::vector<Run> Runs(int length, IsRed isRed) {
    std::vector<Run> runs;
    for (int i = 0; i < length; ++i) {
        if (!isRed(i))
            continue;
        if (!runs.empty() && runs.back().last == i - 1)
            runs.back().last = i;
        else
            runs.push_back({i, i});
    }
    return runs;
}

}  // namespace

std::vector<Run> RedRunsInColumn(const DecodedPicture& picture, int x) {
    return Runs(picture.height, [&](int y) { return picture.Red(x, y); });
}

std::vector<Run> RedRunsInRow(const DecodedPicture& picture, int y) {
    return Runs(picture.width, [&](int x) { return picture.Red(x, y); });
}

Box RedBox(const DecodedPicture& picture, int left, int top, int right, int bottom) {
    // Starts inside out, so the first lit pixel sets all four sides. A region without any returns
    // it unchanged, with left greater than right.
    Box box{right + 1, bottom + 1, left - 1, top - 1};
    for (int y = top; y <= bottom; ++y) {
        for (int x = left; x <= right; ++x) {
            if (!picture.Red(x, y))
                continue;
            box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x), std::max(box.bottom, y)};
        }
    }
    return box;
}
