// The metadata segments every picture file carries. They play no part in
// display; their content is our own and kept small.
#pragma once

#include <string>
#include <vector>

// APP1 "Exif": a little-endian TIFF block with one directory (orientation,
// resolution 72 dpi, software name).
std::vector<unsigned char> ExifPayload();

// APP1 XMP: the namespace identifier and a minimal packet naming the tool.
std::vector<unsigned char> XmpPayload();

// APP13: "Photoshop 3.0" and one 8BIM resource, the resolution info.
std::vector<unsigned char> ImageResourcePayload();

// The name that the metadata gives as the creating software.
inline const std::string CreatorTool = "krx45d picture generator";
