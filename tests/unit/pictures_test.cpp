// IMAGEM over the headless console's overlay: JPEG pictures made here with
// libjpeg (colour, grey, CMYK, progressive), BMP files, the argument forms,
// and bad pictures that must fail without leaving the temporary bitmap.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

#include <jpeglib.h>

#include "console/overlay.h"
#include "interpreter/command_handlers.h"
#include "platform/jpeg/jpeg.h"
#include "base/paths.h"
#include "commands/pictures.h"
#include "temp_folder.h"

namespace {

struct JpegShape {
  int width = 32, height = 16;
  J_COLOR_SPACE space = JCS_RGB;
  bool progressive = false;
  bool detailed = false;  // noise instead of two flat halves: data that fills the file
  bool optimize = false;  // Huffman tables fitted to the picture: the smallest files
};

// Left half red, right half blue (grey: dark and light; CMYK: the inks
// that print those, stored inverted as Adobe's files store them).
std::vector<uint8_t> samplesFor(const JpegShape& s, int components) {
  std::vector<uint8_t> out;
  if (s.detailed) {
    uint32_t seed = 12345;
    out.resize(size_t(s.width) * s.height * components);
    for (uint8_t& sample : out) sample = uint8_t((seed = seed * 1103515245 + 12345) >> 24);
    return out;
  }
  for (int y = 0; y < s.height; y++)
    for (int x = 0; x < s.width; x++) {
      bool left = x < s.width / 2;
      if (components == 1) out.push_back(left ? 40 : 220);
      else if (components == 3) out.insert(out.end(), {uint8_t(left ? 255 : 0), 0, uint8_t(left ? 0 : 255)});
      else out.insert(out.end(), {uint8_t(left ? 255 : 0), 0, uint8_t(left ? 0 : 255), 255});
    }
  return out;
}

std::string makeJpeg(const JpegShape& s) {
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
  info.optimize_coding = s.optimize;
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

// Sets the picture's size in its frame header (SOF0 or SOF2).
std::string withSize(std::string jpeg, int width, int height) {
  size_t sof = jpeg.find("\xFF\xC0");
  if (sof == std::string::npos) sof = jpeg.find("\xFF\xC2");
  if (sof == std::string::npos) return "";
  jpeg[sof + 5] = char(height >> 8), jpeg[sof + 6] = char(height);
  jpeg[sof + 7] = char(width >> 8), jpeg[sof + 8] = char(width);
  return jpeg;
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
    JpegShape shape;
    uint32_t left, right;
  };
  const Case cases[] = {{{}, 0xFF0000, 0x0000FF},
                        {{40, 24, JCS_GRAYSCALE}, 0x282828, 0xDCDCDC},
                        {{32, 16, JCS_CMYK}, 0xFF0000, 0x0000FF},
                        {{32, 16, JCS_RGB, true}, 0xFF0000, 0x0000FF}};
  for (const Case& c : cases) {
    writeFile("foto.jpeg", makeJpeg(c.shape));
    ASSERT_TRUE(cmdImagem("\"foto.jpeg\" 10 20")) << c.shape.space;
    int x = -1, y = -1;
    const OverlayImage* image = shown(x, y);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 20);
    EXPECT_EQ(image->width, c.shape.width);
    EXPECT_EQ(image->height, c.shape.height);
    int row = c.shape.height / 2;
    EXPECT_TRUE(near(image->pixel(row * image->width + 2), c.left)) << std::hex << image->pixel(row * image->width + 2);
    EXPECT_TRUE(near(image->pixel(row * image->width + image->width - 3), c.right)) << c.shape.space;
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
  EXPECT_TRUE(near(image.pixel(0), 0x282828));
}

// The conversion writes the bitmap band by band as the picture decodes; a
// picture of several bands (the last one cut short) must give the very
// file its decoded samples give, row for row.
TEST_F(Pictures, ALargePictureConvertsToTheSameBitmapAsWhenDecodedWhole) {
  for (J_COLOR_SPACE space : {JCS_RGB, JCS_GRAYSCALE, JCS_CMYK}) {
    std::string jpeg = makeJpeg({1201, 1500, space, false, true});
    writeFile("grande.jpg", jpeg);
    ASSERT_TRUE(jpegToBitmap("grande.jpg", "grande.bmp")) << space;
    JpegPicture picture;
    ASSERT_TRUE(decodeJpeg(std::vector<uint8_t>(jpeg.begin(), jpeg.end()), picture));
    EXPECT_TRUE(readFile("grande.bmp") ==
                bitmapFile(picture.width, picture.height, picture.components, picture.samples.data()))
        << space;
  }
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
  // Cut well inside its scan data: libjpeg warns and would make up the rest.
  std::string large = makeJpeg({320, 240, JCS_RGB, false, true});
  std::string largeProgressive = makeJpeg({320, 240, JCS_RGB, true, true});
  const std::pair<const char*, std::string> cases[] = {
      {"cortada.jpg", good.substr(0, good.size() / 2)},
      {"grande_cortada.jpg", large.substr(0, large.size() * 3 / 4)},
      {"grande_cortada_no_fim.jpg", large.substr(0, large.size() - 100)},
      {"progressiva_cortada.jpg", largeProgressive.substr(0, largeProgressive.size() * 3 / 4)},
      {"enorme.jpg", withSize(good, 60000, 60000)},
      {"mentirosa.jpg", withSize(makeJpeg({64, 64, JCS_RGB, false, true}), 16384, 4096)},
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

// A 12 KB file whose header claims 16384 x 4096 pixels is refused before
// anything the size of the picture is allocated (it would take 192 MB of
// samples and as much again of bitmap): the decoding runs in a child whose
// peak memory is read back.
TEST_F(Pictures, ALyingHeaderIsRefusedBeforeThePictureIsAllocated) {
  std::string lying = withSize(makeJpeg({64, 64, JCS_RGB, false, true}), 16384, 4096);
  ASSERT_LT(lying.size(), 16384u);
  std::vector<uint8_t> bytes(lying.begin(), lying.end());
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    JpegPicture picture;
    _exit(decodeJpeg(bytes, picture) ? 1 : 0);
  }
  int status = 0;
  rusage usage{};
  ASSERT_EQ(wait4(child, &status, 0, &usage), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the picture was decoded";
  rusage mine{};
  getrusage(RUSAGE_SELF, &mine);
  // The child starts as a copy of this process: only its growth counts.
  EXPECT_LT(usage.ru_maxrss - mine.ru_maxrss, 64 * 1024) << "kB";
}

// The smallest honest files: a flat grey picture, progressive, with tables
// fitted to it, spends little more than a bit on each block; it is not
// mistaken for a lying header.  An unknown JFIF revision is metadata only.
TEST_F(Pictures, SparseButWholePicturesAreShown) {
  std::string flat = makeJpeg({2048, 1024, JCS_GRAYSCALE, true, false, true});
  std::string revision = makeJpeg({});
  size_t jfif = revision.find("JFIF");
  ASSERT_NE(jfif, std::string::npos);
  revision[jfif + 5] = 3;
  for (const auto& [name, bytes] : {std::pair<std::string, std::string>{"plana.jpg", flat}, {"revisao.jpg", revision}}) {
    writeFile(name, bytes);
    EXPECT_TRUE(cmdImagem("\"" + name + "\"")) << name << ", " << bytes.size() << " bytes";
    int x, y;
    EXPECT_NE(shown(x, y), nullptr) << name;
    EXPECT_FALSE(temporaryLeft()) << name;
  }
}

}  // namespace
