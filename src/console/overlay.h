// The picture drawn over the console's text: loaded from a BMP file, kept as
// pixels, drawn after the text on every repaint.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Three bytes a pixel (red, green, blue), as the picture's own colours
// need: a 4000x3000 photo holds 36 MB, not the 48 of four bytes a pixel.
struct OverlayImage {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;  // rows top to bottom
  // Pixel i (row by row) as 0x00RRGGBB.
  uint32_t pixel(size_t i) const {
    return uint32_t(rgb[3 * i]) << 16 | uint32_t(rgb[3 * i + 1]) << 8 | rgb[3 * i + 2];
  }
};

// Decodes a BMP file image (BITMAPINFOHEADER only, 1/4/8/24/32 bits).
bool decodeBmp(const std::vector<uint8_t>& file, OverlayImage& image);
bool loadOverlayImage(const std::string& fileName);  // through the path layer
void removeOverlayImage();
void drawOverlayImage(int x, int y);
// The overlay to draw, or null; x, y its top-left pixel.
const OverlayImage* currentOverlay(int& x, int& y);
