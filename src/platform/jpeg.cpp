// JPEG decoding over libjpeg's IJG interface.  Owns no state.  libjpeg's
// errors come back to us through setjmp instead of ending the process, and
// every one of its warnings (cut or damaged data) makes the decoding fail.
#include "platform/jpeg.h"

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace {

struct ErrorTrap {
    jpeg_error_mgr manager;
    jmp_buf back;
};

void onError(j_common_ptr info) { longjmp(reinterpret_cast<ErrorTrap*>(info->err)->back, 1); }

// Warnings are counted by libjpeg (num_warnings); nothing is printed.
void onMessage(j_common_ptr, int) {}

bool withinLimits(const jpeg_decompress_struct& info) {
    return info.image_width > 0 && info.image_height > 0 && info.image_width <= kJpegMaxSide &&
           info.image_height <= kJpegMaxSide &&
           uint64_t(info.image_width) * info.image_height <= kJpegMaxPixels;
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
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK || !withinLimits(info)) return false;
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
