// Overlap-add over the tiny pulse-train voice: the lengths and pitch asked
// for come out, measured on the signal.
#include <gtest/gtest.h>

#include "mbrola_test_voice.h"
#include "synth.h"

namespace {

std::vector<float> speak(const std::vector<std::string>& lines) {
  mbr::synthOpen(testvoice::opened());
  for (const auto& l : lines) {
    mbr::Phone p;
    EXPECT_EQ(mbr::parsePhoneLine(l, p), mbr::LineKind::Phone) << l;
    std::string what;
    mbr::synthPhone(p, what);
  }
  mbr::synthFlush();
  std::vector<float> out(200000);
  out.resize(mbr::synthRead(out.data(), out.size()));
  mbr::synthClose();
  return out;
}

}  // namespace

TEST(MbrolaPsola, DurationAndLevelPitch) {
  // Each case checks a different level pitch and length, including 70 Hz, which is below the
  // voice's own 100 Hz.
  struct Case { double hz; double ms; } cases[] = {{100, 300}, {150, 300}, {70, 500}, {220, 130}};
  for (const auto& c : cases) {
    std::string hz = std::to_string(c.hz);
    // After the duration, each pair gives a percent of the phone and a pitch in Hz, so 0% and 100%
    // at the same value keep the pitch level.
    auto out = speak({"_ 50", "a " + std::to_string(c.ms) + " 0 " + hz + " 100 " + hz, "_ 50"});
    // At 16 samples per ms, the two 50 ms silences add 1600 samples, e.g. 300 ms gives 400 * 16 =
    // 6400.
    EXPECT_EQ(out.size(), size_t((100 + c.ms) * 16)) << c.hz;
    // The window skips the 800 silent samples and a further 200 at each end of the vowel, e.g. 130
    // ms measures from 1000 to 2680.
    size_t from = 800 + 200, to = 800 + size_t(c.ms * 16) - 200;
    EXPECT_NEAR(testvoice::pitchOf(out, from, to), c.hz, c.hz * 0.03) << c.hz;
  }
}

TEST(MbrolaPsola, RisingContourAndSteadyPower) {
  auto out = speak({"a 400 0 100 100 200"});
  ASSERT_EQ(out.size(), 6400u);
  for (size_t from : {400, 2000, 3600, 5200}) {  // short frames: the pitch moves fast
    // The expected pitch is the line's value at the window's centre, e.g. from 2000, the centre is
    // 2200, giving 100 + 100 * 2200 / 6400 = 134.4 Hz.
    double expected = 100 + 100 * (from + 200) / 6400.0;
    // A largest period of 200 samples restricts the search to 80 Hz and above.
    EXPECT_NEAR(testvoice::pitchOf(out, from, from + 400, 200), expected, expected * 0.05) << from;
  }
  double low = testvoice::rmsOf(out, 400, 1600), high = testvoice::rmsOf(out, 4800, 6000);
  // Doubling the pulse rate by overlap-add should leave the power within 20%.
  EXPECT_NEAR(high / low, 1.0, 0.2);
}

TEST(MbrolaPsola, DurationsAddUpOverManyPhones) {
  std::vector<std::string> lines;
  double total = 0;
  for (int i = 0; i < 40; ++i) {
    // Lengths such as 34.3 ms give fractional sample counts, and the total must still land within
    // one sample, so rounding errors cannot pile up.
    double ms = 33.3 + (i * 7) % 90;
    total += ms;
    // Every third phone puts "i" before "s", a pair with no diphone in the test voice.
    lines.push_back(std::string(i % 3 == 0 ? "s " : i % 3 == 1 ? "a " : "i ") + std::to_string(ms) + " 50 120");
  }
  auto out = speak(lines);
  EXPECT_NEAR(double(out.size()), total * 16, 1.0);
}

TEST(MbrolaPsola, SilenceIsSilentAndVoicelessStaysNoisy) {
  auto out = speak({"_ 100", "s 200", "_ 100"});
  ASSERT_EQ(out.size(), 6400u);
  // The first 1200 samples lie inside the 1600 samples of leading silence and must be exactly
  // zero.
  EXPECT_EQ(testvoice::rmsOf(out, 0, 1200), 0);
  EXPECT_GT(testvoice::rmsOf(out, 2000, 4000), 1000);
  EXPECT_EQ(testvoice::pitchOf(out, 2000, 4000), 0);
}

TEST(MbrolaPsola, PhonesWithoutPointsLieOnTheLineBetweenPoints) {
  // 100 Hz at 100 ms, 200 Hz at 700 ms: at 250 ms the line is at 125 Hz,
  // though the point after it comes two phones later.
  auto out = speak({"a 200 50 100", "a 200", "a 200", "a 200 50 200"});
  ASSERT_EQ(out.size(), 12800u);
  // The window is centred on sample 4000, which is 250 ms into the signal.
  EXPECT_NEAR(testvoice::pitchOf(out, 4000 - 200, 4000 + 200, 200), 125, 125 * 0.05);
}
