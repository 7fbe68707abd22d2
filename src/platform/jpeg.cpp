// JPEG decoding over libjpeg's IJG interface.  Owns no state.  libjpeg's
// errors come back to us through setjmp instead of ending the process, and
// its warnings about cut or damaged data make the decoding fail there.
#include "platform/jpeg.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>
#include <jerror.h>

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
void chooseOutput(jpeg_decompress_struct& info) {
    bool inks = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    info.out_color_space = inks ? JCS_CMYK : info.num_components == 1 ? JCS_GRAYSCALE : JCS_RGB;
}

void inksToRgb(const uint8_t* inks, uint8_t* rgb, int width, bool inverted) {
    for (int x = 0; x < width; x++, inks += 4, rgb += 3) {
        unsigned c = inks[0], m = inks[1], y = inks[2], k = inks[3];
        if (!inverted) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
        rgb[0] = uint8_t(c * k / 255), rgb[1] = uint8_t(m * k / 255), rgb[2] = uint8_t(y * k / 255);
    }
}

void readRows(jpeg_decompress_struct& info, JpegPicture& picture, std::vector<uint8_t>& row) {
    bool inks = info.out_color_space == JCS_CMYK;
    size_t stride = size_t(picture.width) * picture.components;
    while (info.output_scanline < info.output_height) {
        uint8_t* target = picture.samples.data() + info.output_scanline * stride;
        JSAMPROW rows[1] = {inks ? row.data() : target};
        jpeg_read_scanlines(&info, rows, 1);
        if (inks) inksToRgb(row.data(), target, picture.width, info.saw_Adobe_marker);
    }
}

// All C++ objects live in the caller, so a jump back from libjpeg skips no
// destructor.
bool decodeInto(jpeg_decompress_struct& info, ErrorTrap& trap, const std::vector<uint8_t>& bytes,
                JpegPicture& picture, std::vector<uint8_t>& row) {
    if (setjmp(trap.back)) return false;
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK || !withinLimits(info, bytes.size())) return false;
    chooseOutput(info);
    jpeg_start_decompress(&info);
    picture.width = int(info.output_width), picture.height = int(info.output_height);
    picture.components = info.out_color_space == JCS_GRAYSCALE ? 1 : 3;
    picture.samples.resize(size_t(picture.width) * picture.height * picture.components);
    row.resize(size_t(picture.width) * 4);
    readRows(info, picture, row);
    jpeg_finish_decompress(&info);
    return info.err->num_warnings == 0;
}

}  // namespace

bool decodeJpeg(const std::vector<uint8_t>& bytes, JpegPicture& picture) {
    if (bytes.empty()) return false;
    jpeg_decompress_struct info{};
    ErrorTrap trap{};
    info.err = jpeg_std_error(&trap.manager);
    trap.manager.error_exit = onError;
    trap.manager.emit_message = onMessage;
    std::vector<uint8_t> row;
    bool ok = decodeInto(info, trap, bytes, picture, row);
    jpeg_destroy_decompress(&info);
    if (!ok) picture = JpegPicture();
    return ok;
}
