// JPEG pictures decoded with libjpeg, for the picture command: whole into
// memory, or row by row straight into rows the caller gives (a bitmap file
// being written), so a large picture is never held twice.  Nothing above
// the platform layer includes libjpeg, which is a module of its own
// (libouvino_jpeg.so) loaded at the first decoding: without it no picture
// decodes.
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

// Where decoded rows go: begin is told the picture's size once its header
// is known and sound (false refuses it); rowAt gives the place of row y,
// width x components bytes, asked for top to bottom, each once.
struct JpegRowSink {
  bool (*begin)(void* context, int width, int height, int components);
  uint8_t* (*rowAt)(void* context, int y);
  void* context;
};

// The JPEG file at hostFile, decoded into the sink with the same checks as
// decodeJpeg; colour rows come blue, green, red when bgr (a bitmap's order).
// False for the same pictures as decodeJpeg, and for a file that cannot be
// read; rows already given may then hold part of the picture.
bool decodeJpegFile(const std::string& hostFile, bool bgr, const JpegRowSink& sink);

// What the module gives through its entry: the two above.
struct JpegDecoderOps {
  bool (*decode)(const std::vector<uint8_t>& bytes, JpegPicture& picture);
  bool (*decodeFile)(const std::string& hostFile, bool bgr, const JpegRowSink& sink);
};
