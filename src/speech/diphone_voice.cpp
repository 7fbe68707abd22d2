// The built-in diphone voice.  Owns the index (whole, in memory), the data
// file (open while the voice is), the 64000-byte output buffer, the folders
// the last open read and the state of one diphoneSpeak.  The notation comes
// from the transcription, whose rule and alias tables it loads and releases
// but never reads; sound leaves only through the waits below the voices
// (or the player a caller set), so nothing here touches the wave device or
// the grid.
#include "speech/diphone_voice.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "console/keys.h"
#include "base/paths.h"
#include "base/random.h"
#include "base/codepage.h"
#include "base/config.h"
#include "speech/speaking.h"
#include "speech/synth.h"
#include "speech/transcription.h"
#include "audio/wave_output.h"

namespace {

constexpr size_t kBufferBytes = 64000;
constexpr size_t kRecordBytes = 15;
constexpr size_t kRecordNameChars = 8;
constexpr size_t kFolderChars = 80;
constexpr size_t kTokenChars = 40;
constexpr size_t kNameChars = 12;   // groups and unit names alike
constexpr int kRate = 11025;
constexpr uint8_t kSilence = 128;
constexpr int kSilenceBlock = 100;
constexpr size_t kNoiseSamples = 300;

struct IndexRecord {
  std::string name;
  uint32_t samples;
  uint32_t offset;
};

struct Voice {
  bool open = false;
  bool foldersRead = false;
  std::string letters, diphones;
  std::vector<IndexRecord> index;
  std::FILE* data = nullptr;
  std::vector<uint8_t> buffer;
  size_t writeAt = kWaveHeaderBytes;
};

// One diphoneSpeak: the stress mode of the word being spoken, and whether a
// key has stopped the sound (then the rest of the text is not spoken).
struct Speaking {
  int stressMode = 1;
  bool stopped = false;
};

Voice voice;
Speaking speaking;
DiphoneStats stats;
DiphonePlayer player = nullptr;
DiphoneNameWatcher nameWatcher = nullptr;

// ---- Folders and files

std::string folderSetting(const std::string& key, const std::string& fallback) {
  std::string folder = readIniString("TRADUTOR", key, "", configFolder() + "\\Ouvino.ini");
  folder = folder.substr(0, kFolderChars);
  if (folder.empty()) folder = fallback;
  if (folder.back() != '\\') folder += '\\';
  return folder;
}

// An empty dirLetras takes the letters folder the front end defaults to, so
// both look for the character recordings in the same place.
std::string lettersSetting() { return folderSetting("dirLetras", "c:\\lumio\\som\\letras\\"); }
std::string diphonesSetting() { return folderSetting("DIRDIFONES", "c:\\lumio\\som\\difones"); }

void readFolders() {
  voice.letters = lettersSetting();
  voice.diphones = diphonesSetting();
  voice.foldersRead = true;
}

// Only regular files: a folder of that name would open and read as empty.
std::FILE* openForReading(const std::string& name) {
  return fileExists(name) ? std::fopen(hostPath(name).c_str(), "rb") : nullptr;
}

bool readWholeFile(const std::string& name, std::string& bytes) {
  std::FILE* file = openForReading(name);
  if (!file) return false;
  char chunk[65536];
  bytes.clear();
  while (size_t count = std::fread(chunk, 1, sizeof chunk, file)) bytes.append(chunk, count);
  std::fclose(file);
  return true;
}

uint32_t littleEndian(const std::string& bytes, size_t at, int count) {
  uint32_t value = 0;
  for (int i = count - 1; i >= 0; --i) value = value << 8 | static_cast<uint8_t>(bytes[at + i]);
  return value;
}

// A length byte above 8 would name bytes of the next record: it is taken
// as 8.  A tail shorter than a record is no record.
IndexRecord decodeRecord(const std::string& bytes, size_t at) {
  size_t length = std::min<size_t>(static_cast<uint8_t>(bytes[at]), kRecordNameChars);
  return {bytes.substr(at + 1, length), littleEndian(bytes, at + 9, 2), littleEndian(bytes, at + 11, 4)};
}

bool loadIndex(const std::string& fileName) {
  std::string bytes;
  if (!readWholeFile(fileName, bytes)) return false;
  voice.index.clear();
  for (size_t at = 0; at + kRecordBytes <= bytes.size(); at += kRecordBytes)
    voice.index.push_back(decodeRecord(bytes, at));
  return true;
}

// 0, or 1 when a folder, the index or the data file is missing.
int openUnits() {
  readFolders();
  if (!folderExists(voice.letters) || !folderExists(voice.diphones)) return 1;
  std::string base = voice.diphones + kDiphoneDatabase;
  if (!loadIndex(base + ".IND")) return 1;
  voice.data = openForReading(base + ".DIF");
  return voice.data ? 0 : 1;
}

void startVoice() {
  voice.buffer.assign(kBufferBytes, 0);
  voice.writeAt = kWaveHeaderBytes;
  voice.open = true;
}

// ---- The output buffer

void playBuffer() {
  size_t samples = voice.writeAt - kWaveHeaderBytes;
  if (samples == 0) return;
  uint8_t* image = voice.buffer.data();
  if (player) {
    player(image + kWaveHeaderBytes, samples);
  } else {
    waveWriteHeader(image, static_cast<uint32_t>(samples), kRate, 1, 8);
    playWaveImage(image, voice.writeAt);
  }
  voice.writeAt = kWaveHeaderBytes;
  // The wait ends at a key and leaves it waiting; the key is
  // meant for the whole text, not for this buffer only.
  if (keyPressed()) speaking.stopped = true;
}

// Plays what is collected when n more would reach the end of the buffer;
// answers how many of the n fit (none once a key has stopped the sound).
size_t makeRoom(size_t n) {
  if (speaking.stopped || n == 0) return 0;
  if (voice.writeAt + n >= kBufferBytes) playBuffer();
  if (speaking.stopped) return 0;
  return std::min(n, kBufferBytes - voice.writeAt);
}

void appendBytes(const uint8_t* samples, size_t n) {
  n = makeRoom(n);
  std::memcpy(voice.buffer.data() + voice.writeAt, samples, n);
  voice.writeAt += n;
  stats.samples += static_cast<long>(n);
}

void appendSilence(int samples) {
  static const std::vector<uint8_t> block(kSilenceBlock, kSilence);
  for (int i = 0; i < samples / kSilenceBlock; ++i) appendBytes(block.data(), block.size());
}

void appendNoise() {
  uint8_t noise[kNoiseSamples];
  for (uint8_t& sample : noise) sample = static_cast<uint8_t>(88 + randomNext(80));
  appendBytes(noise, kNoiseSamples);
}

// A read past the end of the data file takes what is there.
void appendFromData(uint32_t offset, size_t n) {
  n = makeRoom(n);
  if (n == 0 || std::fseek(voice.data, offset, SEEK_SET) != 0) return;
  size_t got = std::fread(voice.buffer.data() + voice.writeAt, 1, n, voice.data);
  voice.writeAt += got;
  stats.samples += static_cast<long>(got);
}

// ---- Recordings

bool tagIs(const std::string& bytes, size_t at, const char* tag) {
  for (int i = 0; i < 4; ++i)
    if (upperAnsiChar(static_cast<uint8_t>(bytes[at + i])) != static_cast<uint8_t>(tag[i])) return false;
  return true;
}

// The body of the "data" chunk: after "RIFF" and the "fmt " chunk, the
// chunks are skipped up to it.  False when the image is not of that form or
// a chunk's length runs past the end.
bool findDataChunk(const std::string& image, size_t& body, size_t& length) {
  if (image.size() < 20 || !tagIs(image, 0, "RIFF") || !tagIs(image, 12, "FMT ")) return false;
  size_t at = 20 + static_cast<size_t>(littleEndian(image, 16, 4));
  while (at + 8 <= image.size()) {
    length = littleEndian(image, at + 4, 4);
    body = at + 8;
    if (length > image.size() - body) return false;
    if (tagIs(image, at, "DATA")) return true;
    at = body + length;
  }
  return false;
}

void appendRecording(const std::string& name) {
  std::string image;
  size_t body = 0, length = 0;
  if (!readWholeFile(voice.letters + name + ".wav", image) || !findDataChunk(image, body, length)) {
    ++stats.missingRecordings;
    return;
  }
  ++stats.recordings;
  appendBytes(reinterpret_cast<const uint8_t*>(image.data()) + body, length);
}

// ---- Units of the index

// The index is sorted as length-prefixed strings: byte by byte (unsigned),
// the shorter first when one is the start of the other, which is the
// order of std::string.
const IndexRecord* findRecord(const std::string& name) {
  size_t low = 0, high = voice.index.size();
  while (low < high) {
    size_t middle = low + (high - low) / 2;
    const std::string& here = voice.index[middle].name;
    if (here == name) return &voice.index[middle];
    if (here < name) low = middle + 1;
    else high = middle;
  }
  return nullptr;
}

// Unstressed units lose their tail (cut), but never below what the profile
// keeps, nor more than they have; single sounds ("$a") keep all.
long keptSamples(const IndexRecord& unit, size_t nameChars, int stressMode) {
  long length = unit.samples;
  if (stressMode >= 2 || nameChars <= 2) return length;
  const SpeechProfile& profile = speechProfile();
  long kept = length - profile.cut;
  if (kept < profile.keep) kept = std::min<long>(length, profile.keep);
  return std::max(kept, 0L);
}

bool appendUnit(const std::string& name, int stressMode, double factor) {
  const IndexRecord* unit = findRecord(upperAnsi(name));
  if (!unit) return false;
  ++stats.found;
  appendFromData(unit->offset, static_cast<size_t>(keptSamples(*unit, name.size(), stressMode) * factor));
  return true;
}

// ---- Names, groups and tokens

bool isVowel(char c) { return c != '\0' && std::strchr("AEIOUaeiouwy", c); }
bool isConsonant(char c) { return c != '\0' && std::strchr("bcdfgjklmnpqrstvxz", c); }
bool isSemivowel(char c) { return c == 'w' || c == 'y'; }
bool isNasalMark(char c) { return c == '^' || c == '~'; }
bool isStressedVowel(char c) { return c != '\0' && std::strchr("AEIOU", c); }

bool endsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

std::string capped(const std::string& text, size_t capacity) { return text.substr(0, capacity); }

void speakName(const std::string& name, int stressMode, double factor);

// A unit missing from the index is tried as smaller units: without its
// final vowel, without a circumflex's vowel, or a tilde as the circumflex
// and a nasal tail.  What none of these fits is dropped.
void splitName(const std::string& name, int stressMode, double factor) {
  size_t n = name.size();
  if (isVowel(name.back())) {
    speakName(name.substr(0, n - 1), stressMode, 0.9 * factor);
    speakName(std::string("$") + name.back(), stressMode, factor);
  } else if (endsWith(name, "CIRC") && n > 6) {
    speakName(name.substr(0, n - 5), stressMode, 0.9 * factor);
    speakName("$" + name.substr(n - 5), stressMode, factor);
  } else if (endsWith(name, "TIL")) {
    std::string rest = name.substr(0, n - 3);
    char last = static_cast<char>(upperAnsiChar(static_cast<uint8_t>(rest.back())));
    if (last == 'I' || last == 'U') speakName(rest, stressMode, 0.9 * factor);
    else speakName(capped(rest + "CIRC", kNameChars), 2, 0.9 * factor);
    speakName("$nn", 1, 0.9);
  } else {
    ++stats.dropped;
  }
}

// Every name ends in exactly one of: a recording played or missing, a unit
// found, noise, a split into smaller names, or dropped.
void speakName(const std::string& name, int stressMode, double factor) {
  if (speaking.stopped) return;
  if (name[0] == '_') return appendRecording(name);
  if (appendUnit(name, stressMode, factor)) return;
  if (name.size() > 2) return splitName(name, stressMode, factor);
  ++stats.noise;
  appendNoise();
}

// A name as a group asks for it: the watcher hears it before any split.
void speakGroupName(const std::string& name, double factor) {
  if (nameWatcher) nameWatcher(name);
  speakName(name, speaking.stressMode, factor);
}

void addCapped(std::string& text, char c, size_t capacity) {
  if (text.size() < capacity) text += c;
}

// "_x" is the recording of the character x.  A lone "_" names no character
// and says nothing.
void speakGroup(const std::string& fullGroup, double factor) {
  std::string group = capped(fullGroup, kNameChars);
  if (group[0] == '_') {
    if (group.size() < 2) return;
    speakGroupName("_" + std::to_string(static_cast<uint8_t>(group[1])), factor);
    return;
  }
  std::string name = "$";
  bool stressed = false;
  for (char c : group) {
    if (isStressedVowel(c)) {
      stressed = true;
      speaking.stressMode = 2;
    }
    if (isNasalMark(c)) {
      speakGroupName(capped(name + (c == '^' ? "CIRC" : "TIL"), kNameChars), factor);
      name = "$";
    } else {
      addCapped(name, c, kNameChars);
    }
  }
  if (name.size() > 1) speakGroupName(name, factor);
  if (stressed) speaking.stressMode = 0;
}

void speakToken(const std::string& token, double factor);

bool splitsOffFirstConsonant(const std::string& t) {
  if (t.size() <= 2 || !isConsonant(t[0]) || !isConsonant(t[1])) return false;
  std::string pair = t.substr(0, 2);
  return pair != "dj" && pair != "nh" && pair != "rr" && pair != "ks" && t.compare(0, 3, "tch") != 0;
}

// A semivowel after a nasal mark is sung with the vowel before the mark:
// "a~w" is the group "aw~".  With nothing before the mark the group is the
// mark and the semivowel.
void speakNasalDiphthong(const std::string& t, double factor) {
  size_t n = t.size();
  char mark = t[n - 2];
  if (n > 3) {
    speakToken(mark == '~' ? t.substr(0, n - 2) + "^" : t.substr(0, n - 1), 0.6);
    speakGroup(std::string{t[n - 3], t[n - 1], mark}, factor);
  } else if (n == 3) {
    speakGroup(std::string{t[0], t[2], t[1]}, factor);
  } else {
    speakGroup(t, factor);
  }
}

// True when the token ended with a semivowel that made its own group.
bool speakSemivowelEnding(const std::string& t, double factor) {
  size_t n = t.size();
  if (!isSemivowel(t[n - 1])) return false;
  if (isVowel(t[n - 2]) && n > 2) {
    speakToken(t.substr(0, n - 1), 0.6);
    speakGroup(t.substr(n - 2), factor);
    return true;
  }
  if (!isNasalMark(t[n - 2])) return false;
  speakNasalDiphthong(t, factor);
  return true;
}

// A token becomes groups: consonant clusters split off at the front, final
// consonants and "rr" at the back, diphthongs and a final "s" spoken
// shorter before their ending.
void speakToken(const std::string& t, double factor) {
  size_t n = t.size();
  if (n == 0 || speaking.stopped) return;
  if (n == 1) return speakGroup(t, factor);
  if (splitsOffFirstConsonant(t)) {
    speakGroup(t.substr(0, 1), 1.0);
    return speakToken(t.substr(1), factor);
  }
  if (n > 2 && endsWith(t, "rr")) {
    speakToken(t.substr(0, n - 2), factor);
    return speakGroup("rr", factor);
  }
  if (n > 2 && isConsonant(t[n - 1])) {
    speakToken(t.substr(0, n - 1), factor);
    return speakToken(t.substr(n - 1), factor);
  }
  if (speakSemivowelEnding(t, factor)) return;
  if (t[n - 1] == 's' && t != "_s") {
    speakToken(t.substr(0, n - 1), 0.7);
    return speakGroup("s", factor);
  }
  speakGroup(t, factor);
}

// ---- Tokens of the notation

int pauseFor(const std::string& token) {
  if (token.size() != 2 || token[0] != '_') return 0;
  switch (token[1]) {
    case ',': return 4000;
    case '.': return 8000;
    case ';': return 6000;
    case ':': return 8000;
    default: return 0;
  }
}

// Characters past the 40 a token holds are read and dropped.  "|" (a hyphen
// in the notation) becomes "_TRACO", which speaks as the recording of its
// "T", "_84"; kept so, as the notation's own files expect.
std::string nextToken(const std::string& text, size_t& at, char& ender) {
  if (text[at] == '[') {
    speaking.stressMode = 1;
    ++at;
  }
  std::string token;
  ender = '\0';
  while (at < text.size()) {
    char c = text[at++];
    if (c == ' ' || c == ']' || (c == '/' && token.size() > 8)) {
      ender = c;
      break;
    }
    if (c == '/') continue;
    if (c == '|') token = "_TRACO";
    else addCapped(token, c, kTokenChars);
    if (c == '_' && at < text.size()) addCapped(token, text[at++], kTokenChars);
  }
  return token;
}

}  // namespace

int diphoneOpen() {
  diphoneClose();
  if (int error = openUnits()) return error;
  const std::string& folder = voice.diphones;
  if (!loadRecordedVoiceRules(folder + "regras.rgr")) return 2;
  if (!loadRecordedVoiceAliases(folder + "portug.exc")) return 2;
  startVoice();
  return 0;
}

int diphoneOpenWithoutRules() {
  diphoneClose();
  if (int error = openUnits()) return error;
  startVoice();
  return 0;
}

void diphoneClose() {
  voice.open = false;
  voice.buffer.clear();
  voice.buffer.shrink_to_fit();
  releaseRecordedVoiceRules();
  releaseRecordedVoiceAliases();
  if (voice.data) std::fclose(voice.data);
  voice.data = nullptr;
  voice.index.clear();
}

void diphoneSpeak(const std::string& text) {
  if (!voice.open) return;
  voice.writeAt = kWaveHeaderBytes;
  speaking = Speaking{};
  size_t at = 0;
  while (at < text.size() && !speaking.stopped) {
    char ender;
    std::string token = nextToken(text, at, ender);
    if (int pause = pauseFor(token)) {
      appendSilence(pause);
      token.clear();
    }
    speakToken(token, 1.0);
    if (at < text.size() && ender != ' ') appendSilence(speechProfile().wordGap);
  }
  playBuffer();
}

std::string diphoneLettersFolder() { return voice.foldersRead ? voice.letters : lettersSetting(); }
std::string diphoneFolder() { return voice.foldersRead ? voice.diphones : diphonesSetting(); }

DiphoneStats diphoneStats() { return stats; }
void diphoneResetStats() { stats = {}; }
void diphoneSetPlayer(DiphonePlayer newPlayer) { player = newPlayer; }
void diphoneSetNameWatcher(DiphoneNameWatcher watcher) { nameWatcher = watcher; }
