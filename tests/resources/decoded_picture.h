// Test helpers: the embedded pictures decoded in full with libjpeg.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "resources/Pictures.h"

struct Rgb {
    int r, g, b;
};

struct DecodedPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;  // RGB, row after row

    Rgb At(int x, int y) const;
    // Lit: nearer the segment red than the background grey.
    bool Red(int x, int y) const { return At(x, y).r >= 137; }
};

DecodedPicture Decode(const EmbeddedPicture& picture);

// The 22 pictures by name: "background", "power", "digit0" ... "point9".
struct NamedPicture {
    std::string name;
    EmbeddedPicture picture;
};
inline void PrintTo(const NamedPicture& p, std::ostream* os) { *os << p.name; }
std::vector<NamedPicture> AllPictures();

// Runs of lit pixels, as first and last index, along a column or a row.
struct Run {
    int first, last;
};
std::vector<Run> RedRunsInColumn(const DecodedPicture& picture, int x);
std::vector<Run> RedRunsInRow(const DecodedPicture& picture, int y);

// The box of the lit pixels inside a region, as first and last x and y.
struct Box {
    int left, top, right, bottom;
};
Box RedBox(const DecodedPicture& picture, int left, int top, int right, int bottom);
