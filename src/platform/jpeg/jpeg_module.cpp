// The JPEG decoder as the program reaches it: libjpeg's module, loaded at
// the first decoding.  Owns nothing.
#include "platform/jpeg/jpeg.h"
#include "platform/library/library.h"

namespace {

const JpegDecoderOps* libjpeg() { return static_cast<const JpegDecoderOps*>(libraryBackend("jpeg")); }

}  // namespace

bool decodeJpeg(const std::vector<uint8_t>& bytes, JpegPicture& picture) {
  return libjpeg() && libjpeg()->decode(bytes, picture);
}

bool decodeJpegFile(const std::string& hostFile, bool bgr, const JpegRowSink& sink) {
  return libjpeg() && libjpeg()->decodeFile(hostFile, bgr, sink);
}
