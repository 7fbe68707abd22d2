// Writing the voice database, and opening it in place: the file is mapped
// read-only and only its header, names, pair table and index are read at
// open (a few tens of kilobytes); the samples and marks are paged in as
// the diphones that use them are spoken.  Every count and offset is checked
// against the file's size first, every index entry against the tables, so
// a truncated or hostile file is refused instead of read out of bounds.
#include "voice_db.h"

#include <bit>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mbr {

static_assert(std::endian::native == std::endian::little, "the voice file is read in place");
static_assert(sizeof(Diphone) == 24 && offsetof(Diphone, start) == 4 && offsetof(Diphone, markCount) == 20,
              "Diphone is the index entry as stored");

namespace {

const char kMagic[8] = {'F', 'G', 'D', 'I', 'P', 'H', '0', '2'};
constexpr size_t kHeaderBytes = 32;

uint64_t aligned4(uint64_t at) { return (at + 3) & ~uint64_t(3); }

void put(std::string& out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(char((v >> (8 * i)) & 0xff));
}

uint32_t u32At(const uint8_t* at) {
  uint32_t v;
  std::memcpy(&v, at, 4);
  return v;
}

struct Header {
  uint32_t rate, phonemes, diphones, samples, marks;
  float meanPitch;
};

// The file mapped one page past a 2 MB boundary.  Mapped on the boundary,
// the page cache's huge pieces are mapped whole: one touched diphone would
// bring 2 MB of the voice into the process.  Off it, a touch maps the pages
// around it only.  The place is chosen inside a reservation of our own.
void* mapOffHugeBoundary(int fd, size_t bytes) {
  const uintptr_t huge = uintptr_t(2) << 20, page = uintptr_t(sysconf(_SC_PAGESIZE));
  const uintptr_t length = (bytes + page - 1) / page * page, span = length + huge + page;
  void* area = mmap(nullptr, span, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (area == MAP_FAILED) return MAP_FAILED;
  uintptr_t from = uintptr_t(area), at = ((from + huge - 1) & ~(huge - 1)) + page;
  void* file = mmap(reinterpret_cast<void*>(at), bytes, PROT_READ, MAP_PRIVATE | MAP_FIXED, fd, 0);
  if (file == MAP_FAILED) {
    munmap(area, span);
    return MAP_FAILED;
  }
  if (at > from) munmap(area, at - from);
  if (from + span > at + length) munmap(reinterpret_cast<void*>(at + length), from + span - at - length);
  return file;
}

// The whole file read-only, or an empty pointer.
std::shared_ptr<const void> mapFile(const std::string& path, size_t& bytes) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat info;
  void* at = MAP_FAILED;
  if (fstat(fd, &info) == 0 && info.st_size > 0) {
    bytes = size_t(info.st_size);
    at = mapOffHugeBoundary(fd, bytes);
  }
  ::close(fd);
  if (at == MAP_FAILED) return nullptr;
  // A sentence touches a few diphones scattered over the file: reading
  // ahead of them would only swell the process.
  madvise(at, bytes, MADV_RANDOM);
  return std::shared_ptr<const void>(at, [bytes](const void* p) { munmap(const_cast<void*>(p), bytes); });
}

// The names, from just after the header; the offset just past them, or 0.
uint64_t readNames(const uint8_t* file, size_t size, uint32_t count, Voice& v) {
  uint64_t at = kHeaderBytes;
  v.phonemes.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    if (at >= size || at + 1 + file[at] > size) return 0;
    v.phonemes.emplace_back(reinterpret_cast<const char*>(file + at + 1), file[at]);
    at += 1 + file[at];
  }
  return aligned4(at);
}

bool diphoneFits(const Diphone& d, const Voice& v) {
  return d.left < v.phonemes.size() && d.right < v.phonemes.size() &&
         uint64_t(d.start) + d.count <= v.sampleCount && d.boundary <= d.count &&
         uint64_t(d.markStart) + d.markCount <= v.markCount;
}

// Every pair entry names a diphone of that very pair.
bool pairsFit(const Voice& v) {
  size_t n = v.phonemes.size();
  for (size_t i = 0; i < n * n; ++i) {
    uint32_t k = v.pairs[i];
    if (k == kNoDiphone) continue;
    if (k >= v.diphoneCount || v.diphones[k].left != i / n || v.diphones[k].right != i % n) return false;
  }
  return true;
}

bool placeTables(const uint8_t* file, size_t size, const Header& h, Voice& v) {
  uint64_t pairs = readNames(file, size, h.phonemes, v);
  if (pairs == 0) return false;
  uint64_t index = pairs + 4ull * h.phonemes * h.phonemes;
  uint64_t marks = index + uint64_t(sizeof(Diphone)) * h.diphones;
  uint64_t samples = marks + 4ull * h.marks;
  if (samples + 2ull * h.samples != size) return false;
  v.pairs = reinterpret_cast<const uint32_t*>(file + pairs);
  v.diphones = reinterpret_cast<const Diphone*>(file + index);
  v.marks = reinterpret_cast<const uint32_t*>(file + marks);
  v.samples = reinterpret_cast<const int16_t*>(file + samples);
  v.diphoneCount = h.diphones;
  v.markCount = h.marks;
  v.sampleCount = h.samples;
  for (uint32_t i = 0; i < v.diphoneCount; ++i)
    if (!diphoneFits(v.diphones[i], v)) return false;
  return pairsFit(v);
}

Header readHeader(const uint8_t* file) {
  Header h;
  uint32_t* fields[] = {&h.rate, &h.phonemes, &h.diphones, &h.samples, &h.marks};
  for (int i = 0; i < 5; ++i) *fields[i] = u32At(file + 8 + 4 * i);
  std::memcpy(&h.meanPitch, file + 28, 4);
  return h;
}

}  // namespace

bool openVoice(const std::string& path, Voice& voice, std::string& error) {
  voice = Voice();
  size_t size = 0;
  std::shared_ptr<const void> mapping = mapFile(path, size);
  if (!mapping) { error = "cannot open database " + path; return false; }
  const uint8_t* file = static_cast<const uint8_t*>(mapping.get());
  if (size < kHeaderBytes || std::memcmp(file, kMagic, 8) != 0) { error = "not a voice database: " + path; return false; }
  Header h = readHeader(file);
  Voice v;
  v.meanPitch = h.meanPitch;
  if (h.rate != kVoiceRate || h.phonemes > 65535 || !(h.meanPitch > 40 && h.meanPitch < 1000) ||
      !placeTables(file, size, h, v)) {
    error = "damaged voice database: " + path;
    return false;
  }
  for (size_t i = 0; i < v.phonemes.size(); ++i) v.phonemeIds.emplace(v.phonemes[i], int(i));
  v.mapping = std::move(mapping);
  voice = std::move(v);
  return true;
}

bool saveVoiceDb(const std::string& path, const VoiceDb& db) {
  std::string out(kMagic, 8);
  uint32_t pitchBits;
  std::memcpy(&pitchBits, &db.meanPitch, 4);
  for (uint32_t v : {kVoiceRate, uint32_t(db.phonemes.size()), uint32_t(db.diphones.size()),
                     uint32_t(db.samples.size()), uint32_t(db.marks.size()), pitchBits})
    put(out, v, 4);
  for (const auto& p : db.phonemes) { put(out, uint32_t(p.size()), 1); out += p; }
  out.resize(aligned4(out.size()), '\0');
  size_t n = db.phonemes.size();
  std::vector<uint32_t> pairs(n * n, kNoDiphone);
  for (size_t i = db.diphones.size(); i-- > 0;)  // the first entry of a pair wins
    pairs[size_t(db.diphones[i].left) * n + db.diphones[i].right] = uint32_t(i);
  for (uint32_t k : pairs) put(out, k, 4);
  for (const auto& d : db.diphones) {
    put(out, d.left, 2); put(out, d.right, 2);
    for (uint32_t v : {d.start, d.count, d.boundary, d.markStart, d.markCount}) put(out, v, 4);
  }
  for (uint32_t m : db.marks) put(out, m, 4);
  for (int16_t s : db.samples) put(out, uint16_t(s), 2);
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(out.data(), std::streamsize(out.size()));
  return bool(f.flush());
}

void indexVoiceDb(VoiceDb& db) {
  db.phonemeIds.clear();
  db.diphoneIds.clear();
  for (size_t i = 0; i < db.phonemes.size(); ++i) db.phonemeIds.emplace(db.phonemes[i], int(i));
  for (size_t i = 0; i < db.diphones.size(); ++i)
    db.diphoneIds.emplace(uint32_t(db.diphones[i].left) << 16 | db.diphones[i].right, int(i));
}

int findPhoneme(const VoiceDb& db, const std::string& name) {
  auto it = db.phonemeIds.find(name);
  return it == db.phonemeIds.end() ? -1 : it->second;
}

const Diphone* findDiphone(const VoiceDb& db, int left, int right) {
  if (left < 0 || right < 0) return nullptr;
  auto it = db.diphoneIds.find(uint32_t(left) << 16 | uint32_t(right));
  return it == db.diphoneIds.end() ? nullptr : &db.diphones[it->second];
}

int findPhoneme(const Voice& voice, const std::string& name) {
  auto it = voice.phonemeIds.find(name);
  return it == voice.phonemeIds.end() ? -1 : it->second;
}

const Diphone* findDiphone(const Voice& voice, int left, int right) {
  size_t n = voice.phonemes.size();
  if (left < 0 || right < 0 || size_t(left) >= n || size_t(right) >= n) return nullptr;
  uint32_t k = voice.pairs[size_t(left) * n + size_t(right)];
  return k == kNoDiphone ? nullptr : &voice.diphones[k];
}

}  // namespace mbr
