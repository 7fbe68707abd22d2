// JPEG decoding over libjpeg's IJG interface.  Owns no state.  libjpeg's
// errors come back to us through setjmp instead of ending the process, and
// its warnings about cut or damaged data make the decoding fail there.
#include "platform/jpeg/jpeg.h"
#include "platform/library/library.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>

#include <sys/stat.h>

#include <jpeglib.h>
#include <jerror.h>

#ifndef JCS_EXTENSIONS
#error "libjpeg-turbo is needed: colour rows are asked for in a bitmap's order"
#endif

namespace {

struct ErrorTrap {
    jpeg_error_mgr manager;
    jmp_buf back;
};

void onError(j_common_ptr info) { longjmp(reinterpret_cast<ErrorTrap*>(info->err)->back, 1); }

// Replacing emit_message also replaces libjpeg's own warning count, so the
// verdict is taken here: a warning about the data (cut, bad codes, lost
// markers) ends the decoding at once, before the rest of a cut picture is
// made up as grey rows.  Warnings about the header's metadata only (an
// unknown JFIF revision or Adobe transform) leave a sound picture.  Nothing
// is printed.
void onMessage(j_common_ptr info, int level) {
    if (level >= 0) return;  // trace messages
    int code = info->err->msg_code;
    if (code == JWRN_JFIF_MAJOR || code == JWRN_ADOBE_XFORM) return;
    info->err->num_warnings++;
    longjmp(reinterpret_cast<ErrorTrap*>(info->err)->back, 1);
}

// Huffman-coded data spends at least one bit on each block of every
// component (its DC code), so a header whose largest component has more
// 8x8 blocks than the file has bits lies about the size: refused before any
// sample is allocated.  Arithmetic coding has no such floor and keeps only
// the plain limits.  The block counts are known once the header is read.
bool backedByData(const jpeg_decompress_struct& info, size_t fileBytes) {
    if (info.arith_code) return true;
    uint64_t blocks = 0;
    for (int c = 0; c < info.num_components; c++)
        blocks = std::max(blocks, uint64_t(info.comp_info[c].width_in_blocks) * info.comp_info[c].height_in_blocks);
    return blocks / 8 <= fileBytes;
}

bool withinLimits(const jpeg_decompress_struct& info, size_t fileBytes) {
    return info.image_width > 0 && info.image_height > 0 && info.image_width <= kJpegMaxSide &&
           info.image_height <= kJpegMaxSide &&
           uint64_t(info.image_width) * info.image_height <= kJpegMaxPixels && backedByData(info, fileBytes);
}

// CMYK and YCCK are read as CMYK (Adobe's files store it inverted, as
// libjpeg gives it) and turned into RGB here: libjpeg converts no further.
// Colour comes straight in the order the caller wants.
void chooseOutput(jpeg_decompress_struct& info, bool bgr) {
  bool inks = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
  info.out_color_space = inks ? JCS_CMYK : info.num_components == 1 ? JCS_GRAYSCALE : bgr ? JCS_EXT_BGR : JCS_RGB;
}

void inksToRgb(const uint8_t* inks, uint8_t* rgb, int width, bool inverted, bool bgr) {
  const int red = bgr ? 2 : 0, blue = 2 - red;
  for (int x = 0; x < width; x++, inks += 4, rgb += 3) {
    unsigned c = inks[0], m = inks[1], y = inks[2], k = inks[3];
    if (!inverted) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
    rgb[red] = uint8_t(c * k / 255), rgb[1] = uint8_t(m * k / 255), rgb[blue] = uint8_t(y * k / 255);
  }
}

void readRows(jpeg_decompress_struct& info, const JpegRowSink& sink, bool bgr, std::vector<uint8_t>& row) {
  bool inks = info.out_color_space == JCS_CMYK;
  while (info.output_scanline < info.output_height) {
    uint8_t* target = sink.rowAt(sink.context, int(info.output_scanline));
    JSAMPROW rows[1] = {inks ? row.data() : target};
    jpeg_read_scanlines(&info, rows, 1);
    if (inks) inksToRgb(row.data(), target, int(info.output_width), info.saw_Adobe_marker, bgr);
  }
}

// The data source is set by the caller.  All C++ objects live in the
// caller, so a jump back from libjpeg skips no destructor.
bool decodeInto(jpeg_decompress_struct& info, ErrorTrap& trap, size_t fileBytes, bool bgr, const JpegRowSink& sink,
                std::vector<uint8_t>& row) {
  if (setjmp(trap.back)) return false;
  if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK || !withinLimits(info, fileBytes)) return false;
  chooseOutput(info, bgr);
  jpeg_start_decompress(&info);
  int components = info.out_color_space == JCS_GRAYSCALE ? 1 : 3;
  if (!sink.begin(sink.context, int(info.output_width), int(info.output_height), components)) return false;
  row.resize(size_t(info.output_width) * 4);
  readRows(info, sink, bgr, row);
  jpeg_finish_decompress(&info);
  return info.err->num_warnings == 0;
}

// One decoding from its source set up (setSource) to its end, libjpeg's
// records made and destroyed here.
template <typename SetSource>
bool decode(SetSource setSource, size_t fileBytes, bool bgr, const JpegRowSink& sink) {
  jpeg_decompress_struct info{};
  ErrorTrap trap{};
  info.err = jpeg_std_error(&trap.manager);
  trap.manager.error_exit = onError;
  trap.manager.emit_message = onMessage;
  std::vector<uint8_t> row;
  bool ok = false;
  if (!setjmp(trap.back)) {
    jpeg_create_decompress(&info);
    setSource(info);
    ok = decodeInto(info, trap, fileBytes, bgr, sink, row);
  }
  jpeg_destroy_decompress(&info);
  return ok;
}

bool beginPicture(void* context, int width, int height, int components) {
  JpegPicture& picture = *static_cast<JpegPicture*>(context);
  picture.width = width, picture.height = height, picture.components = components;
  picture.samples.resize(size_t(width) * height * components);
  return true;
}

uint8_t* pictureRow(void* context, int y) {
  JpegPicture& picture = *static_cast<JpegPicture*>(context);
  return picture.samples.data() + size_t(y) * picture.width * picture.components;
}


bool decodeWhole(const std::vector<uint8_t>& bytes, JpegPicture& picture) {
  if (bytes.empty()) return false;
  auto fromMemory = [&](jpeg_decompress_struct& info) {
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
  };
  bool ok = decode(fromMemory, bytes.size(), false, JpegRowSink{beginPicture, pictureRow, &picture});
  if (!ok) picture = JpegPicture();
  return ok;
}

// libjpeg reads the file 4 KB at a time; a larger stdio buffer makes that
// a few large reads.
bool decodeFile(const std::string& hostFile, bool bgr, const JpegRowSink& sink) {
  FILE* file = fopen(hostFile.c_str(), "rb");
  if (!file) return false;
  setvbuf(file, nullptr, _IOFBF, 1 << 16);
  struct stat about {};
  bool ok = fstat(fileno(file), &about) == 0 && about.st_size > 0 &&
            decode([&](jpeg_decompress_struct& info) { jpeg_stdio_src(&info, file); }, size_t(about.st_size), bgr,
                   sink);
  fclose(file);
  return ok;
}

const JpegDecoderOps libjpegOps = {decodeWhole, decodeFile};

}  // namespace

OUVINO_BACKEND_ENTRY { return &libjpegOps; }
