/*
 * Builds the bodies of three JPEG metadata segments as byte vectors, without the marker and length
 * that the JPEG writer puts in front. Small helpers append text and integers to the end of a
 * vector, so the order of the calls is the byte layout. The Exif block is little-endian, the image
 * resource big-endian.
 */
#include "jpeg_metadata.h"

#include <cstdint>

namespace {

using Bytes = std::vector<unsigned char>;

void Append(Bytes& out, const std::string& text) { out.insert(out.end(), text.begin(), text.end()); }

void AppendLe16(Bytes& out, std::uint16_t value) {
    out.push_back(static_cast<unsigned char>(value));
    out.push_back(static_cast<unsigned char>(value >> 8));
}

void AppendLe32(Bytes& out, std::uint32_t value) {
    AppendLe16(out, static_cast<std::uint16_t>(value));
    AppendLe16(out, static_cast<std::uint16_t>(value >> 16));
}

void AppendBe16(Bytes& out, std::uint16_t value) {
    out.push_back(static_cast<unsigned char>(value >> 8));
    out.push_back(static_cast<unsigned char>(value));
}

void AppendBe32(Bytes& out, std::uint32_t value) {
    AppendBe16(out, static_cast<std::uint16_t>(value >> 16));
    AppendBe16(out, static_cast<std::uint16_t>(value));
}

enum TiffType : std::uint16_t { TiffAscii = 2, TiffShort = 3, TiffRational = 5 };

// One 12-byte directory entry; Value is the value itself or an offset.
void AppendTiffEntry(Bytes& out, std::uint16_t tag, TiffType type, std::uint32_t count, std::uint32_t value) {
    AppendLe16(out, tag);
    AppendLe16(out, type);
    AppendLe32(out, count);
    AppendLe32(out, value);
}

}  // namespace

Bytes ExifPayload() {
    constexpr std::uint16_t EntryCount = 5;
    // Header (8), count (2), entries, next-directory offset (4), then the data.
    constexpr std::uint32_t DataOffset = 8 + 2 + EntryCount * 12 + 4;
    // Offsets count from the "II" below, not from the six identifier bytes before it. With five
    // entries the data starts at 8 + 2 + 60 + 4 = 74, so the resolutions lie at 74 and 82 and the
    // name at 90.
    constexpr std::uint32_t XResolutionOffset = DataOffset;
    constexpr std::uint32_t YResolutionOffset = DataOffset + 8;
    constexpr std::uint32_t SoftwareOffset = DataOffset + 16;
    // The terminating zero belongs to the text and is included in the entry's count.
    const std::string software = CreatorTool + '\0';

    Bytes out;
    Append(out, std::string("Exif\0\0", 6));
    Append(out, "II");
    AppendLe16(out, 42);
    AppendLe32(out, 8);
    AppendLe16(out, EntryCount);
    // TIFF wants entries in ascending tag order; a new one must also raise EntryCount, or every
    // offset is wrong.
    AppendTiffEntry(out, 0x0112, TiffShort, 1, 1);  // orientation: top-left
    AppendTiffEntry(out, 0x011A, TiffRational, 1, XResolutionOffset);
    AppendTiffEntry(out, 0x011B, TiffRational, 1, YResolutionOffset);
    AppendTiffEntry(out, 0x0128, TiffShort, 1, 2);  // resolution unit: inch
    AppendTiffEntry(out, 0x0131, TiffAscii, static_cast<std::uint32_t>(software.size()), SoftwareOffset);
    // Zero says that no further directory follows.
    AppendLe32(out, 0);
    // Each resolution is a numerator and a denominator, 72 / 1, eight bytes in all, X before Y as
    // the offsets expect.
    for (int axis = 0; axis < 2; ++axis) {
        AppendLe32(out, 72);
        AppendLe32(out, 1);
    }
    Append(out, software);
    return out;
}

Bytes XmpPayload() {
    Bytes out;
    // The length is given because the identifier ends in a zero byte, which a plain literal would
    // lose.
    Append(out, std::string("http://ns.adobe.com/xap/1.0/\0", 29));
    // CreatorTool goes into the XML attribute unescaped, so it must hold no quote, ampersand or
    // angle bracket.
    Append(out,
           "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>"
           "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">"
           "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
           "<rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" xmp:CreatorTool=\"" +
               CreatorTool +
               "\"/>"
               "</rdf:RDF></x:xmpmeta>"
               "<?xpacket end=\"w\"?>");
    return out;
}

Bytes ImageResourcePayload() {
    Bytes out;
    Append(out, std::string("Photoshop 3.0\0", 14));
    Append(out, "8BIM");
    AppendBe16(out, 0x03ED);  // resolution info
    AppendBe16(out, 0);       // empty name, padded to an even length
    // The size of the data after it: two axes of 4 + 2 + 2 bytes.
    AppendBe32(out, 16);
    for (int axis = 0; axis < 2; ++axis) {
        AppendBe32(out, 72u << 16);  // 72 dpi, fixed point 16.16
        AppendBe16(out, 1);          // shown in pixels per inch
        AppendBe16(out, 1);          // sizes shown in inches
    }
    return out;
}
