// JPEG pictures decoded with libjpeg (whole-file decompression), for the
// picture command.  Nothing above the platform layer includes libjpeg.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A decoded picture: rows top to bottom, 3 bytes a pixel (red, green, blue)
// or 1 (grey).
struct JpegPicture {
    int width = 0, height = 0;
    int components = 0;  // 3 or 1
    std::vector<uint8_t> samples;
};

// The largest picture taken: wider or taller than kJpegMaxSide pixels, or
// more than kJpegMaxPixels in all, is refused before its data is read; so
// is a header giving more 8x8 blocks than the file has bits.
constexpr int kJpegMaxSide = 16384;
constexpr uint64_t kJpegMaxPixels = uint64_t(64) << 20;

// False for bytes that are not a whole, sound JPEG: damaged or cut data
// (libjpeg's warnings about the data count as failures), a colour space it cannot give as
// RGB or grey, a picture over the limits.  CMYK and YCCK pictures come back
// as RGB; progressive ones decode like the others.
bool decodeJpeg(const std::vector<uint8_t>& bytes, JpegPicture& picture);
