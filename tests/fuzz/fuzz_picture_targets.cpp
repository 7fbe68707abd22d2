// Fuzz target body for pictures: the input is a JPEG file image given to
// the decoder and, when it decodes, written as a bitmap; the same bytes go
// to the BMP reader too.
#include <vector>

#include "console/overlay.h"
#include "fuzz_targets.h"
#include "platform/jpeg/jpeg.h"
#include "commands/pictures.h"

void fuzzPicture(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  JpegPicture picture;
  if (decodeJpeg(bytes, picture)) bitmapFile(picture.width, picture.height, picture.components, picture.samples.data());
  OverlayImage image;
  decodeBmp(bytes, image);
}
