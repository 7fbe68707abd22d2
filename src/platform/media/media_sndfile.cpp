// The media player's decoder over libsndfile, which reads WAV, FLAC,
// Ogg/Vorbis and MP3 a piece at a time.  Owns nothing but the handles it
// gives out.  A file libsndfile does not take, or one that tells of no
// sound (no channels, no rate), is no sound file; the length is what can be
// decoded, whatever a damaged header says.  Built as the module
// libouvino_media.so, so that libsndfile and its codecs load only when a
// script first opens a sound file.
#include <sndfile.h>

#include <algorithm>
#include <vector>

#include "platform/library/library.h"
#include "platform/media/media.h"

namespace {

// The last frame the header tells of must be there: a cut Ogg file keeps
// whatever its last page's granule says (any number at all), so its frames
// are then counted by decoding it on a handle of their own (a failed seek
// leaves libsndfile's Ogg reader unable to read on).
bool lastFrameThere(SNDFILE* file, const SF_INFO& sf) {
  std::vector<float> frame(static_cast<size_t>(sf.channels));
  return sf.frames == 0 ||
         (sf_seek(file, sf.frames - 1, SEEK_SET) == sf.frames - 1 && sf_readf_float(file, frame.data(), 1) == 1);
}

sf_count_t countFrames(const std::string& hostFile) {
  SF_INFO sf{};
  SNDFILE* file = sf_open(hostFile.c_str(), SFM_READ, &sf);
  if (!file) return 0;
  std::vector<float> frames(static_cast<size_t>(std::max(sf.channels, 1)) * 4096);
  sf_count_t count = 0;
  for (sf_count_t got; (got = sf_readf_float(file, frames.data(), 4096)) > 0;) count += got;
  sf_close(file);
  return count;
}

void* openSndfile(const std::string& hostFile, MediaInfo& info) {
  SF_INFO sf{};
  SNDFILE* file = sf_open(hostFile.c_str(), SFM_READ, &sf);
  if (!file) return nullptr;
  if (sf.channels < 1 || sf.samplerate < 1 || sf.frames < 0) {
    sf_close(file);
    return nullptr;
  }
  sf_count_t frames = sf.frames;
  if (!lastFrameThere(file, sf)) frames = countFrames(hostFile);
  sf_close(file);
  file = sf_open(hostFile.c_str(), SFM_READ, &sf);  // at its start, whatever the look at its end did
  if (!file) return nullptr;
  info = {sf.samplerate, sf.channels, frames};
  return file;
}

// A damaged piece ends the file rather than the program: libsndfile
// answers fewer frames, or none.
int64_t readSndfile(void* handle, float* frames, int64_t count) {
  sf_count_t got = sf_readf_float(static_cast<SNDFILE*>(handle), frames, count);
  return got > 0 ? got : 0;
}

bool seekSndfile(void* handle, int64_t frame) {
  return sf_seek(static_cast<SNDFILE*>(handle), frame, SEEK_SET) == frame;
}

void closeSndfile(void* handle) { sf_close(static_cast<SNDFILE*>(handle)); }

const MediaDecoderOps sndfileOps = {openSndfile, readSndfile, seekSndfile, closeSndfile};

}  // namespace

OUVINO_BACKEND_ENTRY { return &sndfileOps; }
