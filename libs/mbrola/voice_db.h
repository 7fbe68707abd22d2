// The voice database file: our own little-endian layout, every table at an
// offset aligned for its type so that an opened voice is read in place.
//   header   "FGDIPH02", u32 sample rate, u32 phonemes P, u32 diphones D,
//            u32 samples, u32 marks, f32 mean pitch (Hz)
//   names    per phoneme: u8 length + name bytes; zeros up to a multiple of 4
//   pairs    P x P u32: the diphone of left * P + right, or kNoDiphone
//   index    per diphone: u16 left, u16 right, u32 first sample, u32 samples,
//            u32 boundary (from the first sample), u32 first mark, u32 marks
//   marks    u32 each: position from the diphone's first sample, top bit set
//            when the mark is voiced
//   samples  i16 each
// A diphone runs from the middle of its left phoneme to the middle of its
// right one; the boundary is where the right phoneme begins.
// VoiceDb is the voice being built (the tools, the tests); Voice is a file
// opened for the synthesizer: mapped read-only, its tables used where they
// lie once every count, offset and index entry has been checked against
// the file.  Owns no process-wide state.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace mbr {

constexpr uint32_t kVoicedMark = 0x80000000u;
constexpr uint32_t kVoiceRate = 16000;
constexpr uint32_t kNoDiphone = 0xFFFFFFFFu;

// The index entry exactly as it lies in the file.
struct Diphone {
  uint16_t left = 0, right = 0;
  uint32_t start = 0, count = 0, boundary = 0, markStart = 0, markCount = 0;
};

struct VoiceDb {
  std::vector<std::string> phonemes;
  std::vector<Diphone> diphones;
  std::vector<int16_t> samples;
  std::vector<uint32_t> marks;
  float meanPitch = 120;
  std::unordered_map<std::string, int> phonemeIds;
  std::unordered_map<uint32_t, int> diphoneIds;  // left << 16 | right
};

struct Voice {
  std::vector<std::string> phonemes;
  std::unordered_map<std::string, int> phonemeIds;
  const uint32_t* pairs = nullptr;
  const Diphone* diphones = nullptr;
  const uint32_t* marks = nullptr;
  const int16_t* samples = nullptr;
  uint32_t diphoneCount = 0, markCount = 0, sampleCount = 0;
  float meanPitch = 120;
  std::shared_ptr<const void> mapping;  // unmapped with the last copy
};

// Refuses (false, error set, `voice` empty) a file that is missing, of
// another kind, or whose tables do not fit it exactly.
bool openVoice(const std::string& path, Voice& voice, std::string& error);
bool saveVoiceDb(const std::string& path, const VoiceDb& db);

// Fills the two look-up tables from the lists (after building by hand).
void indexVoiceDb(VoiceDb& db);
int findPhoneme(const VoiceDb& db, const std::string& name);
const Diphone* findDiphone(const VoiceDb& db, int left, int right);
int findPhoneme(const Voice& voice, const std::string& name);
const Diphone* findDiphone(const Voice& voice, int left, int right);

}  // namespace mbr
