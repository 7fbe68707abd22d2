// The media player: sound files (WAV, FLAC, Ogg/Vorbis, MP3) decoded a
// piece at a time and mixed into the audio facility's media output, so
// several play at once beside speech.  The output takes the rate and
// channels (one or two) of the first file that plays while nothing else
// does; files of another rate or channel count are converted to it.
//
// A player is a number from mediaOpen.  Positions and lengths are in
// milliseconds.  Everything here is safe from the main thread only; the
// mixing runs on a thread of the player's own, which the first play
// starts.  Must not touch the console or speech.
#pragma once

#include <cstdint>
#include <string>

// What a decoder tells about a file.
struct MediaInfo {
  int rate = 0;
  int channels = 0;
  int64_t frames = 0;  // may be an estimate (MP3); the decoder's end wins
};

// A decoder is a table of these operations over a handle of its own.
struct MediaDecoderOps {
  void* (*open)(const std::string& hostFile, MediaInfo& info);  // nullptr: not a sound file
  int64_t (*read)(void* handle, float* frames, int64_t count);  // interleaved; 0 at the end
  bool (*seek)(void* handle, int64_t frame);
  void (*close)(void* handle);
};
// libsndfile's decoder, from its module (libouvino_media.so) loaded at the
// first call; null when the module is missing.
const MediaDecoderOps* sndfileDecoder();
// Tests: the decoder every open takes from now on (null: libsndfile).
void mediaUseDecoder(const MediaDecoderOps* decoder);

enum class MediaMode { Stopped, Playing, Paused };

// Opens a file by its host path; -1 when it is not a sound file.
int mediaOpen(const std::string& hostFile);
void mediaClose(int player);
bool mediaIsOpen(int player);
// Plays from fromMs (or the current position when -1; from the start when
// that is the end) to toMs (or the end when -1).
bool mediaPlay(int player, int64_t fromMs, int64_t toMs);
bool mediaPause(int player);
bool mediaResume(int player);
bool mediaStop(int player);  // stays where it stopped
bool mediaSeek(int player, int64_t ms);  // clamped to the file; stops playing
MediaMode mediaMode(int player);
// Closes every player and the output, which opens anew (with the capture
// file of the moment) at the next play: tests start each case afresh.
void mediaReset();
int64_t mediaLengthMs(int player);
int64_t mediaPositionMs(int player);
