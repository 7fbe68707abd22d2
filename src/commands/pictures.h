// Pictures over the console: IMAGEM and the JPEG-to-bitmap conversion
// beneath it.  Owns no state (the overlay is the console's); writes only the
// temporary bitmap, which it never leaves behind.
#pragma once

#include <string>

// The temporary bitmap a JPEG becomes before it is shown.
extern const char* const kTemporaryBitmap;  // "c:\$$$.bmp"

// Decodes the JPEG file source and writes it to target (both names for the
// path layer) as a BMP: 24 bits, or 8 bits with a grey palette for a grey
// picture.  On any failure nothing stays at target.
bool jpegToBitmap(const std::string& source, const std::string& target);
// The BMP file image of a decoded picture (rows bottom-up, 4-byte aligned).
std::string bitmapFile(int width, int height, int components, const unsigned char* samples);
