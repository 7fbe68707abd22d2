// The picture drawn over the console's text: our own reader of BMP files
// (a 40-byte info header, 1, 4, 8, 24 or 32 bits, no compression) and the
// one overlay with its position.  Owns those records; the window backend
// draws the overlay from currentOverlay after the text on every repaint.
// Must not touch the grid.
#include "console/overlay.h"

#include <algorithm>
#include <cstdio>

#include "console/backend.h"
#include "console/console.h"
#include "base/paths.h"

namespace {

constexpr size_t kFileHeader = 14;
constexpr size_t kInfoHeader = 40;
constexpr uint32_t kMaxColoursUsed = 256;
constexpr int32_t kMaxSide = 0xFFFF;                  // the window takes 16-bit sizes
constexpr uint64_t kMaxPixels = uint64_t(1) << 26;    // 192 MiB of pixels
constexpr long kMaxFileBytes = 512L << 20;
constexpr size_t kMostHeadBytes = kFileHeader + kInfoHeader + 4 * kMaxColoursUsed;  // with the largest palette
constexpr uint64_t kBandBytes = 1 << 20;

OverlayImage overlay;
bool overlayLoaded = false;
int overlayX = 0, overlayY = 0;

uint32_t le16(const uint8_t* b, size_t at) { return b[at] | b[at + 1] << 8; }
uint32_t le32(const uint8_t* b, size_t at) { return le16(b, at) | le16(b, at + 2) << 16; }

// Blue, green, red in the file; palette entries and 24/32-bit pixels alike.
uint32_t rgbAt(const uint8_t* p) { return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]; }

bool supportedBits(unsigned bits) { return bits == 1 || bits == 4 || bits == 8 || bits == 24 || bits == 32; }

uint32_t pixelAt(const uint8_t* row, int x, unsigned bits, const std::vector<uint32_t>& palette) {
  if (bits > 8) return rgbAt(row + x * (bits / 8));
  const unsigned perByte = 8 / bits;
  const unsigned shift = 8 - bits * (x % perByte + 1);  // the leftmost pixel is the high bits
  const unsigned index = (row[x / perByte] >> shift) & ((1u << bits) - 1);
  return index < palette.size() ? palette[index] : 0;  // past the palette: black
}

// The palette follows the info header: colours-used entries, or all 2^bits
// when the count is 0.  False when the file ends before it does.
bool readPalette(const uint8_t* head, uint64_t fileBytes, unsigned bits, std::vector<uint32_t>& palette) {
  if (bits > 8) return true;
  const size_t used = le32(head, 46);
  const size_t entries = used ? used : size_t(1) << bits;
  if (kFileHeader + kInfoHeader + 4 * entries > fileBytes) return false;
  for (size_t i = 0; i < entries; ++i) palette.push_back(rgbAt(&head[kFileHeader + kInfoHeader + 4 * i]));
  return true;
}

// Where the pixels lie in the file and how to read them.
struct Layout {
  uint32_t offset = 0;
  int width = 0, rows = 0;
  bool bottomUp = true;
  unsigned bits = 0;
  uint64_t stride = 0;
  std::vector<uint32_t> palette;
};

// Everything the header promises is checked against the file's length
// before a byte is taken.  head holds the file's first bytes: all of it,
// or at least kMostHeadBytes.
bool readLayout(const uint8_t* head, size_t headBytes, uint64_t fileBytes, Layout& layout) {
  if (headBytes < kFileHeader + kInfoHeader || le32(head, 14) != kInfoHeader) return false;
  const uint32_t offset = le32(head, 10);
  const int64_t width = int32_t(le32(head, 18)), height = int32_t(le32(head, 22));
  const unsigned bits = le16(head, 28);
  const uint64_t rows = height < 0 ? -height : height;
  if (!supportedBits(bits) || le32(head, 30) != 0 || le32(head, 46) > kMaxColoursUsed) return false;
  if (width <= 0 || width > kMaxSide || rows == 0 || rows > uint64_t(kMaxSide) || width * rows > kMaxPixels)
    return false;
  const uint64_t stride = (width * bits + 31) / 32 * 4;
  if (offset > fileBytes || stride * rows > fileBytes - offset) return false;
  layout = Layout{offset, int(width), int(rows), height > 0, bits, stride, {}};
  return readPalette(head, std::min<uint64_t>(headBytes, fileBytes), bits, layout.palette);
}

void putRgb(uint8_t* out, uint32_t colour) {
  out[0] = uint8_t(colour >> 16), out[1] = uint8_t(colour >> 8), out[2] = uint8_t(colour);
}

// Rows first to first + count - 1 of the picture, from the file's rows
// as they lie in band (bottom-up unless the height was negative), added
// at the end of rgb.
void appendRows(const Layout& l, const uint8_t* band, int count, std::vector<uint8_t>& rgb) {
  for (int k = 0; k < count; ++k) {
    const uint8_t* row = band + l.stride * (l.bottomUp ? count - 1 - k : k);
    size_t at = rgb.size();
    rgb.resize(at + 3 * size_t(l.width));
    uint8_t* out = rgb.data() + at;
    if (l.bits == 24 || l.bits == 32)
      for (int x = 0, step = int(l.bits / 8); x < l.width; ++x, row += step, out += 3)
        out[0] = row[2], out[1] = row[1], out[2] = row[0];
    else
      for (int x = 0; x < l.width; ++x, out += 3) putRgb(out, pixelAt(row, x, l.bits, l.palette));
  }
}

// The file's bytes of rows first to first + count - 1 of the picture.
uint64_t bandOffset(const Layout& l, int first, int count) {
  return l.offset + l.stride * uint64_t(l.bottomUp ? l.rows - first - count : first);
}

// The pixels are read a band at a time straight into the picture: a large
// file is never held whole beside its pixels.
bool readPixels(FILE* in, const Layout& l, std::vector<uint8_t>& rgb) {
  const int bandRows = int(std::max<uint64_t>(1, kBandBytes / l.stride));
  std::vector<uint8_t> band(std::min<uint64_t>(bandRows, l.rows) * l.stride);
  rgb.reserve(3 * uint64_t(l.width) * l.rows);
  for (int first = 0; first < l.rows; first += bandRows) {
    int count = std::min(bandRows, l.rows - first);
    size_t bytes = count * l.stride;
    if (fseek(in, long(bandOffset(l, first, count)), SEEK_SET) != 0 || fread(band.data(), 1, bytes, in) != bytes)
      return false;
    appendRows(l, band.data(), count, rgb);
  }
  return true;
}

bool readFile(const std::string& hostName, OverlayImage& image) {
  FILE* in = fopen(hostName.c_str(), "rb");
  if (!in) return false;
  uint8_t head[kMostHeadBytes];
  Layout layout;
  bool read = fseek(in, 0, SEEK_END) == 0;
  long size = read ? ftell(in) : -1;
  read = size >= 0 && size <= kMaxFileBytes && fseek(in, 0, SEEK_SET) == 0;
  size_t headBytes = read ? fread(head, 1, sizeof head, in) : 0;
  read = read && readLayout(head, headBytes, uint64_t(size), layout);
  image.width = layout.width, image.height = layout.rows;
  read = read && readPixels(in, layout, image.rgb);
  fclose(in);
  return read;
}

void repaint() {
  const ConsoleBackend& b = consoleBackend();
  if (b.repaintAll) b.repaintAll();
}

}  // namespace

// A damaged file can only answer false.
bool decodeBmp(const std::vector<uint8_t>& file, OverlayImage& image) {
  Layout layout;
  if (!readLayout(file.data(), file.size(), file.size(), layout)) return false;
  OverlayImage decoded;
  decoded.width = layout.width, decoded.height = layout.rows;
  decoded.rgb.reserve(3 * uint64_t(layout.width) * layout.rows);
  appendRows(layout, &file[bandOffset(layout, 0, layout.rows)], layout.rows, decoded.rgb);
  image = std::move(decoded);
  return true;
}

// A file that cannot be read or decoded leaves the previous overlay as it was.
bool loadOverlayImage(const std::string& fileName) {
  OverlayImage image;
  if (!readFile(hostPath(fileName), image)) return false;
  overlay = std::move(image);
  overlayLoaded = true;
  overlayX = overlayY = 0;
  return true;
}

void removeOverlayImage() {
  overlay = OverlayImage();
  overlayLoaded = false;
  repaint();
  pumpAllMessages();
}

void drawOverlayImage(int x, int y) {
  if (!overlayLoaded) return;
  overlayX = x, overlayY = y;
  repaint();
}

const OverlayImage* currentOverlay(int& x, int& y) {
  if (!overlayLoaded) return nullptr;
  x = overlayX, y = overlayY;
  return &overlay;
}
