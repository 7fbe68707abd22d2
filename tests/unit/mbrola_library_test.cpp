// The library as a program binds it: by name, at run time, with a voice file.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include "mbrola.h"
#include "mbrola_test_voice.h"
#include "temp_folder.h"

namespace {

const char* const kNames[] = {
    "init_MBR", "init_rename_MBR", "write_MBR", "flush_MBR", "read_MBR", "readtype_MBR",
    "close_MBR", "reset_MBR", "lastError_MBR", "lastErrorStr_MBR", "setNoError_MBR",
    "getNoError_MBR", "setFreq_MBR", "getFreq_MBR", "setVolumeRatio_MBR", "getVolumeRatio_MBR",
    "getVersion_MBR", "getDatabaseInfo_MBR", "setParser_MBR", "init_Phone", "reset_Phone",
    "close_Phone", "appendf0_Phone"};

struct Lib {
  void* handle = dlopen(MBROLA_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ~Lib() { if (handle) dlclose(handle); }
  template <typename F> F* get(const char* name) { return reinterpret_cast<F*>(dlsym(handle, name)); }
};

class MbrolaLibrary : public ::testing::Test {
 protected:
  Lib lib;
  TempFolder dir;
  decltype(&write_MBR) write = nullptr;
  decltype(&read_MBR) read = nullptr;
  decltype(&lastError_MBR) lastError = nullptr;
  void SetUp() override {
    ASSERT_TRUE(lib.handle) << dlerror();
    ASSERT_TRUE(dir.enter("mbrola_lib"));
    ASSERT_TRUE(mbr::saveVoiceDb("tiny.db", testvoice::make()));
    write = lib.get<int(const char*)>("write_MBR");
    read = lib.get<int(short*, int)>("read_MBR");
    lastError = lib.get<int()>("lastError_MBR");
    ASSERT_EQ(lib.get<int(const char*)>("init_MBR")("tiny.db"), 0);
    lib.get<void(int)>("setNoError_MBR")(1);
  }
  void TearDown() override {
    lib.get<void()>("close_MBR")();
    dir.leave();
  }
  std::vector<short> drain() {
    std::vector<short> all;
    short block[1000];
    while (int n = read(block, 1000)) all.insert(all.end(), block, block + n);
    return all;
  }
  void flush() { lib.get<int()>("flush_MBR")(); }
};

double peak(const std::vector<short>& x) {
  double m = 0;
  for (short s : x) m = std::max(m, std::abs(double(s)));
  return m;
}

// The voice file's tables, found from its header the way the library finds them.
struct Layout {
  uint32_t phonemes, diphones, samples, marks;
  size_t names, pairs, index, markTable, sampleTable;
};

uint32_t le32(const std::string& b, size_t at) {
  return uint8_t(b[at]) | uint8_t(b[at + 1]) << 8 | uint8_t(b[at + 2]) << 16 | uint32_t(uint8_t(b[at + 3])) << 24;
}

void setLe32(std::string& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = char(v >> (8 * i));
}

Layout layoutOf(const std::string& file) {
  Layout l{le32(file, 12), le32(file, 16), le32(file, 20), le32(file, 24), 32, 32, 0, 0, 0};
  for (uint32_t i = 0; i < l.phonemes; ++i) l.pairs += 1 + uint8_t(file[l.pairs]);
  l.pairs = (l.pairs + 3) / 4 * 4;
  l.index = l.pairs + 4 * l.phonemes * l.phonemes;
  l.markTable = l.index + 24 * l.diphones;
  l.sampleTable = l.markTable + 4 * l.marks;
  return l;
}

}  // namespace

TEST_F(MbrolaLibrary, ExportsAllNames) {
  for (const char* name : kNames) EXPECT_NE(dlsym(lib.handle, name), nullptr) << name;
}

TEST_F(MbrolaLibrary, StartFailsWithoutAVoice) {
  auto init = lib.get<int(const char*)>("init_MBR");
  writeFile("junk.db", "not a voice at all, just some text");
  EXPECT_LT(init("missing.db"), 0);
  EXPECT_NE(lastError(), 0);
  EXPECT_LT(init("junk.db"), 0);
  std::string voice = readFile("tiny.db");
  writeFile("cut.db", voice.substr(0, voice.size() / 2));
  EXPECT_LT(init("cut.db"), 0);
  EXPECT_LT(write("a 100\r\n"), 0);
  char text[100];
  EXPECT_GT(lib.get<int(char*, int)>("lastErrorStr_MBR")(text, sizeof text), 0);
}

// Every damage is refused when the voice is opened, before anything is read
// from where the file does not reach; the undamaged file opens.
TEST_F(MbrolaLibrary, DamagedVoiceFilesAreRefusedAtOpen) {
  const std::string good = readFile("tiny.db");
  const Layout l = layoutOf(good);
  ASSERT_EQ(l.sampleTable + 2 * l.samples, good.size());
  auto cut = [&](size_t size) { return good.substr(0, size); };
  auto field = [&](size_t at, uint32_t value) {
    std::string bytes = good;
    setLe32(bytes, at, value);
    return bytes;
  };
  auto entry = [&](int diphone, int offset, uint32_t value) { return field(l.index + 24 * diphone + offset, value); };
  uint32_t lastDiphone = l.diphones - 1;
  struct Case { const char* what; std::string bytes; } cases[] = {
      {"empty", ""},
      {"cut in the header", cut(20)},
      {"cut in the names", cut(l.names + 3)},
      {"cut in the pair table", cut(l.pairs + 10)},
      {"cut in the index", cut(l.index + 24 * 3 + 5)},
      {"cut in the marks", cut(l.markTable + 6)},
      {"cut by one byte", cut(good.size() - 1)},
      {"a byte too many", good + '\0'},
      {"another kind of file", "FGDIPH01" + good.substr(8)},
      {"samples past the end", field(20, l.samples + 1)},
      {"marks past the end", field(24, l.marks + 100)},
      {"diphones past the end", field(16, 0x0FFFFFFF)},
      {"phonemes past the end", field(12, 60000)},
      {"a name past the end", [&] { std::string b = good; b[l.names] = char(250); return b; }()},
      {"rate", field(8, 22050)},
      {"pitch", field(28, 0)},
      {"left phoneme out of range", entry(2, 0, l.phonemes)},
      {"right phoneme out of range", entry(2, 0, 1 | l.phonemes << 16)},
      {"samples out of range", entry(int(lastDiphone), 8, l.samples)},
      {"first sample out of range", entry(int(lastDiphone), 4, 0xFFFFFFF0u)},
      {"boundary past the diphone", entry(0, 12, le32(good, l.index + 8) + 1)},
      {"marks out of range", entry(int(lastDiphone), 20, l.marks)},
      {"first mark out of range", entry(0, 16, 0xFFFFFFF0u)},
      {"pair naming no diphone", field(l.pairs + 4, l.diphones)},
      {"pair naming another pair", field(l.pairs + 4, le32(good, l.pairs + 8))},
  };
  auto init = lib.get<int(const char*)>("init_MBR");
  for (const Case& c : cases) {
    writeFile("damaged.db", c.bytes);
    EXPECT_LT(init("damaged.db"), 0) << c.what;
    EXPECT_EQ(lastError(), MBR_ERR_DATABASE) << c.what;
  }
  EXPECT_EQ(init("tiny.db"), 0);
  write("a 100\r\n");
  flush();
  EXPECT_EQ(drain().size(), 1600u);
}

TEST_F(MbrolaLibrary, LastPhonesWaitForFlushThenAllAudioComes) {
  write("_ 50\r\n");
  write("a 100 50 120\r\n");
  write("i 100 50 120\r\n");
  size_t before = drain().size();
  EXPECT_LT(before, size_t(250 * 16));
  write("a 50\r\n");
  EXPECT_EQ(lastError(), 0);
  flush();
  EXPECT_EQ(before + drain().size(), size_t(300 * 16));
  EXPECT_EQ(read(nullptr, 10), 0);
}

TEST_F(MbrolaLibrary, PiecesOfLinesSoundLikeWholeLines) {
  write("_ 20\r\na 120 0 110 100 140\r\ni 80\r\n_ 20\r\n");
  flush();
  auto whole = drain();
  for (const char* piece : {"_ 2", "0\r", "\na 120 0 110", " 100 140\r\ni", " 80\n_ 20\r\n"}) write(piece);
  flush();
  EXPECT_EQ(drain(), whole);
}

// Every sample of a short melody, pinned: how the voice file is stored and
// read must never change what is heard.
TEST_F(MbrolaLibrary, OutputIsPinnedToTheSample) {
  write("_ 40\r\na 120 0 110 50 150 100 90\r\ni 90 50 130\r\ns 60\r\na 100 100 80\r\n_ 40\r\n");
  flush();
  auto out = drain();
  uint64_t hash = 14695981039346656037ull;  // FNV-1a over the little-endian bytes
  for (short s : out)
    for (int shift : {0, 8}) hash = (hash ^ ((uint16_t(s) >> shift) & 0xff)) * 1099511628211ull;
  EXPECT_EQ(out.size(), size_t(450 * 16));
  EXPECT_EQ(hash, 0xa01dc1bdd89d80c9ull) << std::hex << "0x" << hash;
}

TEST_F(MbrolaLibrary, HashFlushesLikeTheCall) {
  write("a 100\r\n#\r\n");
  EXPECT_EQ(drain().size(), 1600u);
}

TEST_F(MbrolaLibrary, ResetDropsPendingInputAndOutput) {
  write("a 100\r\ni 100\r\na 100\r\ns 10");  // the last line unfinished
  lib.get<int()>("reset_MBR")();
  write("0\r\n");  // would have finished "s 10"
  flush();
  EXPECT_TRUE(drain().empty());
  EXPECT_EQ(lastError(), MBR_ERR_SYNTAX);  // "0" alone is no phone line
}

TEST_F(MbrolaLibrary, UnknownsAreSilentAndErrorsOnlyWhenAsked) {
  struct Case { const char* text; int noError; int error; } cases[] = {
      {"_ 50\r\ni 100\r\ns 100\r\n_ 50\r\n", 1, 0},
      {"_ 50\r\ni 100\r\ns 100\r\n_ 50\r\n", 0, MBR_ERR_PHONEME},
      {"_ 50\r\nq 100\r\n_ 50\r\n", 0, MBR_ERR_PHONEME},
      {"_ 50\r\nq 100\r\n_ 50\r\n", 1, 0},
      {"a 1x0\r\n", 1, MBR_ERR_SYNTAX},
  };
  for (const auto& c : cases) {
    lib.get<int()>("reset_MBR")();
    lib.get<void(int)>("setNoError_MBR")(c.noError);
    write(c.text);
    EXPECT_EQ(lastError(), c.error) << c.text << c.noError;
    flush();
    drain();
  }
  lib.get<void(int)>("setNoError_MBR")(1);
  write("_ 50\r\ni 100\r\ns 100\r\n_ 50\r\n");  // i-s missing: from mid i to mid s
  flush();
  auto out = drain();
  ASSERT_EQ(out.size(), 4800u);
  EXPECT_EQ(peak(std::vector<short>(out.begin() + 1900, out.begin() + 2500)), 0);
  EXPECT_GT(peak(std::vector<short>(out.begin() + 900, out.begin() + 1300)), 1000);
}

TEST_F(MbrolaLibrary, VolumeRateAndInformation) {
  EXPECT_EQ(lib.get<int()>("getFreq_MBR")(), 16000);
  write("a 200\r\n");
  flush();
  double full = peak(drain());
  lib.get<void(float)>("setVolumeRatio_MBR")(0.5f);
  EXPECT_FLOAT_EQ(lib.get<float()>("getVolumeRatio_MBR")(), 0.5f);
  write("a 200\r\n");
  flush();
  EXPECT_NEAR(peak(drain()), full / 2, 2);
  ASSERT_EQ(lib.get<int(int)>("setFreq_MBR")(8000), 0);
  write("a 200\r\n");
  flush();
  EXPECT_NEAR(double(drain().size()), 1600, 2);
  char text[64];
  EXPECT_GT(lib.get<int(char*, int)>("getVersion_MBR")(text, sizeof text), 0);
  EXPECT_GT(lib.get<int(char*, int, int)>("getDatabaseInfo_MBR")(text, sizeof text, 1), 0);
  EXPECT_STREQ(text, "diphones 15");
  lib.get<int(int)>("setFreq_MBR")(16000);
  lib.get<void(float)>("setVolumeRatio_MBR")(1.0f);
}

TEST_F(MbrolaLibrary, RenamesAndPhoneCalls) {
  auto initRename = lib.get<int(const char*, const char*, const char*)>("init_rename_MBR");
  ASSERT_EQ(initRename("tiny.db", "a A", "i I"), 0);
  lib.get<void(int)>("setNoError_MBR")(0);
  write("A 100\r\nI 100\r\ni 100\r\n");
  EXPECT_EQ(lastError(), 0);
  write("a 100\r\n");
  EXPECT_EQ(lastError(), MBR_ERR_PHONEME);
  auto* phone = lib.get<mbr_phone*(const char*, float)>("init_Phone")("a", 100);
  ASSERT_NE(phone, nullptr);
  EXPECT_EQ(lib.get<int(mbr_phone*, float, float)>("appendf0_Phone")(phone, 50, 120), 1);
  EXPECT_EQ(lib.get<int(mbr_phone*, float, float)>("appendf0_Phone")(phone, 50, -1), -1);
  lib.get<void(mbr_phone*)>("reset_Phone")(phone);
  EXPECT_EQ(lib.get<int(mbr_phone*, float, float)>("appendf0_Phone")(phone, 10, 120), 1);
  lib.get<void(mbr_phone*)>("close_Phone")(phone);
}

TEST_F(MbrolaLibrary, UserParser) {
  auto parser = [](const char* line, char* name, int size, float* duration, float*, int) -> int {
    if (line[0] == '!') return -1;
    snprintf(name, size_t(size), "%c", line[0]);
    *duration = 100;
    return 0;
  };
  lib.get<void(mbr_parser_fn)>("setParser_MBR")(parser);
  write("!skipped\r\na\r\ni\r\n");
  flush();
  EXPECT_EQ(drain().size(), 3200u);
  lib.get<void(mbr_parser_fn)>("setParser_MBR")(nullptr);
}
