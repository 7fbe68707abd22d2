// IMAGEM over the headless console's overlay: JPEG pictures made here with
// libjpeg (colour, grey, CMYK, progressive), BMP files, the argument forms,
// and bad pictures that must fail without leaving the temporary bitmap.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

#include <jpeglib.h>

#include "console/overlay.h"
#include "platform/paths.h"
#include "services/pictures.h"
#include "temp_folder.h"

namespace {

struct Spec {
  int width = 32, height = 16;
  J_COLOR_SPACE space = JCS_RGB;
  bool progressive = false;
};

// Left half red, right half blue (grey: dark and light; CMYK: the inks
// that print those, stored inverted as Adobe's files store them).
std::vector<uint8_t> samplesFor(const Spec& s, int components) {
  std::vector<uint8_t> out;
  for (int y = 0; y < s.height; y++)
    for (int x = 0; x < s.width; x++) {
      bool left = x < s.width / 2;
      if (components == 1) out.push_back(left ? 40 : 220);
      else if (components == 3) out.insert(out.end(), {uint8_t(left ? 255 : 0), 0, uint8_t(left ? 0 : 255)});
      else out.insert(out.end(), {uint8_t(left ? 255 : 0), 0, uint8_t(left ? 0 : 255), 255});
    }
  return out;
}

std::string makeJpeg(const Spec& s) {
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  int components = s.space == JCS_GRAYSCALE ? 1 : s.space == JCS_CMYK ? 4 : 3;
  info.image_width = s.width, info.image_height = s.height;
  info.input_components = components, info.in_color_space = s.space;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 95, TRUE);
  if (s.progressive) jpeg_simple_progression(&info);
  jpeg_start_compress(&info, TRUE);
  std::vector<uint8_t> samples = samplesFor(s, components);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = samples.data() + size_t(info.next_scanline) * s.width * components;
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  std::string bytes(reinterpret_cast<char*>(buffer), size);
  jpeg_destroy_compress(&info);
  free(buffer);
  return bytes;
}

void writeFile(const std::string& name, const std::string& bytes) {
  std::ofstream(hostPath(name), std::ios::binary) << bytes;
}

std::string readFile(const std::string& name) {
  std::ifstream in(hostPath(name), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool near(uint32_t pixel, uint32_t wanted) {
  for (int shift : {0, 8, 16})
    if (std::abs(int(pixel >> shift & 0xFF) - int(wanted >> shift & 0xFF)) > 24) return false;
  return true;
}

class Pictures : public testing::Test {
 protected:
  TempFolder folder;
  void SetUp() override {
    ASSERT_TRUE(folder.enter("pictures", "work"));
    setenv("OUVINO_DRIVE_C", folder.root.c_str(), 1);
    setenv("OUVINO_CONSOLE", "headless", 1);
    removeOverlayImage();
  }
  void TearDown() override {
    removeOverlayImage();
    unsetenv("OUVINO_DRIVE_C");
    folder.leave();
  }
  bool temporaryLeft() { return fileExists(kTemporaryBitmap); }
  // The overlay's pixel at the picture's own (x, y), with its position.
  const OverlayImage* shown(int& x, int& y) { return currentOverlay(x, y); }
};

TEST_F(Pictures, JpegPicturesOfEveryKindShowAndLeaveNoTemporaryFile) {
  struct Case {
    Spec spec;
    uint32_t left, right;
  };
  const Case cases[] = {{{}, 0xFF0000, 0x0000FF},
                        {{40, 24, JCS_GRAYSCALE}, 0x282828, 0xDCDCDC},
                        {{32, 16, JCS_CMYK}, 0xFF0000, 0x0000FF},
                        {{32, 16, JCS_RGB, true}, 0xFF0000, 0x0000FF}};
  for (const Case& c : cases) {
    writeFile("foto.jpeg", makeJpeg(c.spec));
    ASSERT_TRUE(cmdImagem("\"foto.jpeg\" 10 20")) << c.spec.space;
    int x = -1, y = -1;
    const OverlayImage* image = shown(x, y);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 20);
    EXPECT_EQ(image->width, c.spec.width);
    EXPECT_EQ(image->height, c.spec.height);
    int row = c.spec.height / 2;
    EXPECT_TRUE(near(image->pixels[row * image->width + 2], c.left)) << std::hex << image->pixels[row * image->width + 2];
    EXPECT_TRUE(near(image->pixels[row * image->width + image->width - 3], c.right)) << c.spec.space;
    EXPECT_FALSE(temporaryLeft());
  }
}

// The conversion's bitmap: 24 bits for colour, 8 bits with 256 greys for a
// grey picture, rows bottom-up.
TEST_F(Pictures, TheBitmapIsTwentyFourBitsOrEightBitGrey) {
  writeFile("cor.jpg", makeJpeg({}));
  writeFile("cinza.JPG", makeJpeg({40, 24, JCS_GRAYSCALE}));
  ASSERT_TRUE(jpegToBitmap("cor.jpg", "cor.bmp"));
  ASSERT_TRUE(jpegToBitmap("cinza.JPG", "cinza.bmp"));
  std::string colour = readFile("cor.bmp"), grey = readFile("cinza.bmp");
  EXPECT_EQ(colour[28], 24);
  EXPECT_EQ(grey[28], 8);
  EXPECT_EQ(colour.size(), 54u + 32 * 3 * 16);
  EXPECT_EQ(grey.size(), 54u + 1024 + 40 * 24);
  OverlayImage image;
  EXPECT_TRUE(decodeBmp(std::vector<uint8_t>(grey.begin(), grey.end()), image));
  EXPECT_TRUE(near(image.pixels[0], 0x282828));
}

TEST_F(Pictures, ArgumentFormsAndMissingPictures) {
  writeFile("x.bmp", bitmapFile(2, 2, 3, std::vector<uint8_t>(12, 0x80).data()));
  int x = -1, y = -1;
  EXPECT_TRUE(cmdImagem("\"x.bmp\""));
  ASSERT_NE(shown(x, y), nullptr);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  EXPECT_TRUE(cmdImagem(""));
  EXPECT_EQ(shown(x, y), nullptr);
  EXPECT_TRUE(cmdImagem("\"falta.bmp\" &"));
  EXPECT_EQ(shown(x, y), nullptr);
  EXPECT_FALSE(cmdImagem("\"falta.bmp\""));
  EXPECT_FALSE(cmdImagem("\"x.bmp\" 10"));
  EXPECT_FALSE(cmdImagem("\"x.bmp\" 10 20 30"));
  EXPECT_FALSE(cmdImagem("\"x.bmp\" dez 20"));
  EXPECT_TRUE(cmdImagem("\"X.BMP\" 3 4 &"));
  ASSERT_NE(shown(x, y), nullptr);
  EXPECT_EQ(x, 3);
}

// A damaged picture fails the load (the quiet form goes on) and neither it
// nor the making of the bitmap leaves "c:\$$$.bmp" behind.
TEST_F(Pictures, BadJpegPicturesFailCleanly) {
  std::string good = makeJpeg({});
  std::string huge = good;
  size_t sof = huge.find("\xFF\xC0");
  ASSERT_NE(sof, std::string::npos);
  huge[sof + 5] = '\xEA', huge[sof + 6] = '\x60', huge[sof + 7] = '\xEA', huge[sof + 8] = '\x60';  // 60000 x 60000
  const std::pair<const char*, std::string> cases[] = {
      {"cortada.jpg", good.substr(0, good.size() / 2)},
      {"enorme.jpg", huge},
      {"texto.jpg", "isto não é uma imagem\n"},
      {"vazia.jpeg", ""}};
  for (const auto& [name, bytes] : cases) {
    writeFile(name, bytes);
    EXPECT_FALSE(jpegToBitmap(name, kTemporaryBitmap)) << name;
    EXPECT_FALSE(temporaryLeft()) << name;
    EXPECT_FALSE(cmdImagem(std::string("\"") + name + "\" 1 2")) << name;
    EXPECT_FALSE(temporaryLeft()) << name;
    EXPECT_TRUE(cmdImagem(std::string("\"") + name + "\" &")) << name;
    int x, y;
    EXPECT_EQ(shown(x, y), nullptr) << name;
  }
}

}  // namespace
