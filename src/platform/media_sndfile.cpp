// The media player's decoder over libsndfile, which reads WAV, FLAC,
// Ogg/Vorbis and MP3 a piece at a time.  Owns nothing but the handles it
// gives out.  A file libsndfile does not take, or one that tells of no
// sound (no channels, no rate), is no sound file.
#include <sndfile.h>

#include "platform/media.h"

namespace {

void* openSndfile(const std::string& hostFile, MediaInfo& info) {
  SF_INFO sf{};
  SNDFILE* file = sf_open(hostFile.c_str(), SFM_READ, &sf);
  if (!file) return nullptr;
  if (sf.channels < 1 || sf.samplerate < 1 || sf.frames < 0) {
    sf_close(file);
    return nullptr;
  }
  info = {sf.samplerate, sf.channels, sf.frames};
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

}  // namespace

const MediaDecoderOps sndfileDecoder = {openSndfile, readSndfile, seekSndfile, closeSndfile};
