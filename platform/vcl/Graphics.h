// Colours, fonts and pictures.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/vcl/System.h"

// 0x00BBGGRR; system colours carry the high byte 0xFF.
using TColor = std::uint32_t;
constexpr TColor clWhite = 0x00FFFFFF;
constexpr TColor clBlack = 0x00000000;
constexpr TColor clBtnFace = 0xFF00000F;
constexpr TColor clWindow = 0xFF000005;
constexpr TColor clWindowText = 0xFF000008;
constexpr TColor clWindowFrame = 0xFF000006;
constexpr TColor clHighlight = 0xFF00000D;
constexpr TColor clHighlightText = 0xFF00000E;

// The RGB value a colour stands for on this platform.
std::uint32_t ColorToRGB(TColor color);

enum TFontStyle : unsigned { fsBold = 1u << 0, fsItalic = 1u << 1, fsUnderline = 1u << 2 };
using TFontStyles = unsigned;

constexpr int DEFAULT_CHARSET = 1;

// Height < 0 is the character height in pixels.
struct TFont {
    AnsiString Name = "MS Sans Serif";
    int Height = -11;
    TColor Color = clWindowText;
    int Charset = DEFAULT_CHARSET;
    TFontStyles Style = 0;
};

class JpegPicture;

// A picture as the form holds it: the bytes of a complete JPEG file that is
// compiled into the program. Pictures made from the same bytes share one
// decoder and its cache.
class TPicture {
public:
    TPicture() = default;
    void LoadFromJpegData(const std::uint8_t* data, std::size_t size);
    bool Empty() const { return !jpeg_; }
    const std::shared_ptr<JpegPicture>& Jpeg() const { return jpeg_; }
    int Width() const;
    int Height() const;

private:
    std::shared_ptr<JpegPicture> jpeg_;
};
