// IMAGEM and the JPEG conversion.  Owns no state; the temporary bitmap is
// deleted once shown or once its making failed.
#include "commands/pictures.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "console/overlay.h"
#include "base/text.h"
#include "interpreter/values.h"
#include "platform/jpeg/jpeg.h"
#include "base/paths.h"

const char* const kTemporaryBitmap = "c:\\$$$.bmp";

namespace {

void put16(std::string& out, unsigned v) { out += char(v & 0xFF), out += char(v >> 8 & 0xFF); }
void put32(std::string& out, uint32_t v) { put16(out, v & 0xFFFF), put16(out, v >> 16); }

// File header and the 40-byte info header; 8-bit pictures carry 256 greys.
std::string bitmapHeaders(int width, int height, int bits, uint32_t imageBytes) {
  uint32_t palette = bits == 8 ? 256 * 4 : 0, offset = 14 + 40 + palette;
  std::string out = "BM";
  put32(out, offset + imageBytes), put32(out, 0), put32(out, offset);
  put32(out, 40), put32(out, uint32_t(width)), put32(out, uint32_t(height));
  put16(out, 1), put16(out, unsigned(bits)), put32(out, 0), put32(out, imageBytes);
  put32(out, 2835), put32(out, 2835), put32(out, bits == 8 ? 256 : 0), put32(out, 0);
  for (uint32_t grey = 0; bits == 8 && grey < 256; grey++) put32(out, grey << 16 | grey << 8 | grey);
  return out;
}

void removeFile(const std::string& name) { std::remove(hostPath(name).c_str()); }

bool endsWithUpper(const std::string& text, std::string_view upperEnd) {
  return text.size() >= upperEnd.size() && equalsUpper(std::string_view(text).substr(text.size() - upperEnd.size()), upperEnd);
}

bool readCoordinate(std::string_view& args, int32_t& value) {
  std::string text;
  return readValue(args, text) && textToInt(text, value);
}

// The bitmap file written as the picture is decoded: its rows are stored
// bottom-up, so the decoder's rows, top to bottom, are gathered a band at a
// time in file order and each band written where it belongs.  Only a band
// is held, never the picture.
constexpr size_t kBandBytes = 1 << 20;

struct BitmapWriter {
  FILE* file = nullptr;
  int height = 0;
  size_t rowBytes = 0, stride = 0;
  long dataOffset = 0;
  std::vector<uint8_t> band;  // rows first to first + rows - 1, the last one first
  int first = 0, rows = 0;
  bool failed = false;
};

bool writeBand(BitmapWriter& w) {
  if (w.rows == 0) return true;
  long at = w.dataOffset + long((w.height - w.first - w.rows) * w.stride);
  bool ok = fseek(w.file, at, SEEK_SET) == 0 && fwrite(w.band.data(), 1, w.rows * w.stride, w.file) == w.rows * w.stride;
  w.failed = w.failed || !ok;
  return ok;
}

bool beginBitmap(void* context, int width, int height, int components) {
  BitmapWriter& w = *static_cast<BitmapWriter*>(context);
  w.height = height, w.rowBytes = size_t(width) * components, w.stride = (w.rowBytes + 3) & ~size_t(3);
  std::string headers = bitmapHeaders(width, height, components * 8, uint32_t(w.stride * height));
  w.dataOffset = long(headers.size());
  w.band.assign(std::max<size_t>(1, kBandBytes / w.stride) * w.stride, 0);  // the padding stays zero
  return fwrite(headers.data(), 1, headers.size(), w.file) == headers.size();
}

uint8_t* bitmapRow(void* context, int y) {
  BitmapWriter& w = *static_cast<BitmapWriter*>(context);
  if (y >= w.first + w.rows) {
    writeBand(w);
    w.first = y, w.rows = std::min(int(w.band.size() / w.stride), w.height - y);
  }
  return w.band.data() + size_t(w.first + w.rows - 1 - y) * w.stride;
}

// The picture named, shown at (x, y); false when it cannot be loaded.
bool showPicture(std::string name, int x, int y) {
  bool converted = false;
  if ((endsWithUpper(name, ".JPG") || endsWithUpper(name, ".JPEG")) && fileExists(name)) {
    converted = jpegToBitmap(name, kTemporaryBitmap);
    if (converted) name = kTemporaryBitmap;
  }
  bool shown = loadOverlayImage(name);
  if (shown) drawOverlayImage(x, y);
  if (converted) removeFile(kTemporaryBitmap);
  return shown;
}

}  // namespace

std::string bitmapFile(int width, int height, int components, const unsigned char* samples) {
  const size_t rowBytes = size_t(width) * components, stride = (rowBytes + 3) & ~size_t(3);
  std::string out = bitmapHeaders(width, height, components * 8, uint32_t(stride * height));
  for (int y = height - 1; y >= 0; y--) {
    const unsigned char* row = samples + size_t(y) * rowBytes;
    for (size_t x = 0; x < rowBytes; x += components)  // the file holds blue, green, red
      for (int c = components - 1; c >= 0; c--) out += char(row[x + c]);
    out.append(stride - rowBytes, '\0');
  }
  return out;
}

bool jpegToBitmap(const std::string& source, const std::string& target) {
  removeFile(target);
  BitmapWriter writer;
  writer.file = fopen(hostPath(target).c_str(), "wb");
  bool ok = writer.file && decodeJpegFile(hostPath(source), true, JpegRowSink{beginBitmap, bitmapRow, &writer}) &&
            writeBand(writer) && !writer.failed;
  if (writer.file) ok = fclose(writer.file) == 0 && ok;
  if (!ok) removeFile(target);
  return ok;
}

// The temporary bitmap never stays on disk, shown or not: a picture that
// could not be shown would otherwise leave it behind.
bool cmdImagem(std::string_view args) {
  args = trimView(args);
  if (args.empty()) {
    removeOverlayImage();
    return true;
  }
  bool quiet = args.back() == '&';
  if (quiet) args = trimView(args.substr(0, args.size() - 1));
  std::string name;
  int32_t x = 0, y = 0;
  if (!readValue(args, name)) return false;
  if (!trimView(args).empty() && (!readCoordinate(args, x) || !readCoordinate(args, y) || !trimView(args).empty()))
    return false;
  removeOverlayImage();
  name = std::string(trimView(name));
  return name.empty() || showPicture(name, x, y) || quiet;
}
