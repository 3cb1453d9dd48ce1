// The file format of every embedded picture, read from its markers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "decoded_picture.h"

namespace {

// Splits each embedded JPEG into its marker segments and checks the header fields, restart markers
// and metadata. Parse copies the segments up to the start of the scan and then counts restart
// markers in the remaining bytes. Find picks a segment by marker and payload prefix, and Be16
// reads two-byte fields from it. Pointers from Find lead into the Parsed object, which must
// therefore outlive them.
struct Segment {
    int marker;
    std::vector<std::uint8_t> payload;

    bool StartsWith(const std::string& prefix) const {
        return payload.size() >= prefix.size() && std::memcmp(payload.data(), prefix.data(), prefix.size()) == 0;
    }
};

struct Parsed {
    std::vector<Segment> segments;  // from SOI up to and including SOS
    int restartMarkers = 0;         // RSTn markers in the entropy-coded data
    bool endsWithEoi = false;
};

Parsed Parse(const EmbeddedPicture& picture) {
    const std::uint8_t* data = picture.data;
    const std::size_t size = picture.size;
    Parsed parsed;
    // Data without the start marker gives no segments, which the test's first assertion catches.
    // The minimum size also keeps the look at the last two bytes in range.
    if (size < 4 || data[0] != 0xFF || data[1] != 0xD8)
        return parsed;
    std::size_t at = 2;
    while (at + 4 <= size && data[at] == 0xFF) {
        const int marker = data[at + 1];
        // The length counts its own two bytes but not the marker. With length 4 the payload is 2
        // bytes from at + 4, and the next marker is at + 6.
        const std::size_t length = data[at + 2] * 256u + data[at + 3];
        if (at + 2 + length > size)
            return parsed;
        parsed.segments.push_back({marker, {data + at + 4, data + at + 2 + length}});
        at += 2 + length;
        // Entropy-coded data follows the scan header without a length, so the walk from segment to
        // segment has to end here.
        if (marker == 0xDA)
            break;
    }
    // In the coded data a literal FF is followed by 00, so FF with D0 to D7 is a real restart
    // marker.
    for (; at + 1 < size; ++at) {
        if (data[at] == 0xFF && data[at + 1] >= 0xD0 && data[at + 1] <= 0xD7)
            ++parsed.restartMarkers;
    }
    parsed.endsWithEoi = data[size - 2] == 0xFF && data[size - 1] == 0xD9;
    return parsed;
}

// Segments can share a marker, as the Exif and XMP ones share 0xE1; the prefix tells them apart.
const Segment* Find(const Parsed& parsed, int marker, const std::string& prefix = "") {
    for (const Segment& segment : parsed.segments) {
        if (segment.marker == marker && segment.StartsWith(prefix))
            return &segment;
    }
    return nullptr;
}

// The checked at() makes a payload that is too short throw and fail the test instead of reading
// past its end.
int Be16(const std::vector<std::uint8_t>& bytes, std::size_t at) { return bytes.at(at) * 256 + bytes.at(at + 1); }

class PictureFormat : public testing::TestWithParam<NamedPicture> {};

TEST_P(PictureFormat, IsBaselineYCbCrWithRowRestartsAndMetadata) {
    const bool power = GetParam().name == "power";
    const int width = power ? 245 : 1950;
    const int height = power ? 270 : 2509;
    const Parsed parsed = Parse(GetParam().picture);
    ASSERT_FALSE(parsed.segments.empty());
    EXPECT_TRUE(parsed.endsWithEoi);

    for (const Segment& segment : parsed.segments) {
        // C0 to CF are frame types except C4, C8 and CC, so this catches any frame other than
        // baseline.
        const bool otherFrame = segment.marker > 0xC0 && segment.marker <= 0xCF && segment.marker != 0xC4 &&
                                segment.marker != 0xC8 && segment.marker != 0xCC;
        EXPECT_FALSE(otherFrame) << "frame marker " << std::hex << segment.marker;
    }
    const Segment* frame = Find(parsed, 0xC0);
    ASSERT_NE(frame, nullptr);
    const std::vector<std::uint8_t>& sof = frame->payload;
    ASSERT_EQ(sof.size(), 6u + 3 * 3);
    EXPECT_EQ(sof[0], 8);
    EXPECT_EQ(Be16(sof, 1), height);
    EXPECT_EQ(Be16(sof, 3), width);
    EXPECT_EQ(sof[5], 3);
    // The first component is sampled 2 by 2 and the others 1 by 1, which makes a coded unit 16 by
    // 16 pixels.
    EXPECT_EQ(sof[6 + 1], 0x22);
    EXPECT_EQ(sof[9 + 1], 0x11);
    EXPECT_EQ(sof[12 + 1], 0x11);

    // Rounds up for a partly filled last unit: 1950 pixels take 122 units, 245 take 16.
    const int unitsPerRow = (width + 15) / 16;
    const Segment* restart = Find(parsed, 0xDD);
    ASSERT_NE(restart, nullptr);
    EXPECT_EQ(Be16(restart->payload, 0), unitsPerRow);
    // Markers stand between unit rows, with none after the last: 2509 lines make 157 rows and 156
    // markers.
    EXPECT_EQ(parsed.restartMarkers, (height + 15) / 16 - 1);

    // The explicit length keeps the zero bytes in the prefix, where a plain literal would end at
    // the first one.
    EXPECT_NE(Find(parsed, 0xE1, std::string("Exif\0\0", 6)), nullptr);
    EXPECT_NE(Find(parsed, 0xE1, std::string("http://ns.adobe.com/xap/1.0/\0", 29)), nullptr);
    EXPECT_NE(Find(parsed, 0xED,
                   std::string("Photoshop 3.0\0"
                               "8BIM",
                               18)),
              nullptr);
    const Segment* adobe = Find(parsed, 0xEE, "Adobe");
    ASSERT_NE(adobe, nullptr);
    ASSERT_GE(adobe->payload.size(), 12u);
    EXPECT_EQ(adobe->payload[11], 1) << "transform: YCbCr";
}

INSTANTIATE_TEST_SUITE_P(AllPictures, PictureFormat, testing::ValuesIn(AllPictures()),
                         [](const testing::TestParamInfo<NamedPicture>& info) { return info.param.name; });

}  // namespace
