// The audio facility: open an output format, queue blocks of samples, be
// told when a block has played, stop at once.  Backends: SDL2 audio (the
// sound server or ALSA underneath), SDL's dummy driver when no device opens,
// and a capture sink writing what would be played to a file (tests):
// OUVINO_AUDIO=capture:<file>.  Callbacks come on the audio thread; the
// caller turns them into wake-ups of its own loop.
//
// Five independent outputs play at the same time, as the sound server
// mixes them: the wave output's (speech, recordings), the console's signal
// sounds (tones, the system beep), so a beep never cuts speech short, the
// system voices', the media player's (sound files scripts play) and the
// MIDI synthesizer's.  The functions without an AudioStream work on the
// wave output's.
//
// The devices come from a backend the program installs as it starts (the
// console installs SDL's, so every program with a console has it).  With
// none installed, an output that wants a device cannot open, as with
// OUVINO_AUDIO=none; the capture sink needs no backend.
//
// OUVINO_AUDIO (read whenever an output opens):
//   unset, "sdl"      SDL's own choice of driver; SDL's dummy driver (silent,
//                     real time) when no device opens
//   "dummy"           SDL's dummy driver only
//   "capture:<file>"  no device: the bytes of every block, as they would
//                     have been played, go to <file> (the signal output's
//                     to <file>.signal, the voices' to <file>.voice, the
//                     media player's to <file>.media, the synthesizer's to
//                     <file>.midi), raw,
//                     in real time (10 ms at a time),
//                     so block-done comes after a block's length; the file
//                     is made anew at its first open in a run, then grows
//   "none"            nothing can play: audioOpen answers false
// Dropped blocks (audioStop, audioClose, a reopen in another format) get no
// block-done, and none arrives once audioStop has returned.  A block-done
// callback may queue or stop, never open or close.  Blocks are cut to whole
// sample frames.  An output belongs to the thread that opens and closes it;
// queueing, stopping and asking whether it is busy are safe from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct AudioDeviceBackend;
// SDL's devices: its module (libouvino_audio.so) is loaded at the first
// call to any of these operations; without it no device opens.
extern const AudioDeviceBackend sdlAudioDevice;
void audioSetDeviceBackend(const AudioDeviceBackend* backend);

struct AudioFormat {
  int rate = 11025;
  int channels = 1;
  int bits = 8;  // 8 (unsigned) or 16 (signed little-endian)
};

using AudioBlockDone = void (*)(int blockId);

// Whether an output can be opened in this format at all (8- or 16-bit PCM,
// 1 to 8 channels, 1000 to 192000 samples per second).
bool audioFormatSupported(const AudioFormat& format);

// The sound devices the wave output can choose from (SDL's list, names in
// Windows-1252), in device order; empty when the sink offers no choice
// (capture, none) or none can be listed.
std::vector<std::string> audioDeviceNames();
// The device the wave and voice outputs open from their next open on: an index into
// audioDeviceNames, or -1 for the system's choice.  A device that does not
// open gives the system's choice, then SDL's dummy driver.
void audioSelectDevice(int index);

enum class AudioStream { Wave, Signal, Voice, Media, Midi };

// (Re)opens the output in this format; false when nothing can play.
bool audioOpen(const AudioFormat& format, AudioBlockDone onBlockDone);
// Queues a block; returns its id (>= 0), or -1.  loop: play it again and
// again until audioStop (no block-done for a looping block).
int audioQueue(const uint8_t* data, size_t bytes, bool loop);
// Drops everything queued and silences the output at once.
void audioStop();
bool audioBusy();  // something queued is still playing
void audioClose();
std::string audioBackendName();  // "sdl:<driver>", "capture", or "" when not open

// The same for a chosen output.  (Re)opening in the format already open
// keeps what is queued and only replaces the callback.
bool audioOpen(AudioStream stream, const AudioFormat& format, AudioBlockDone onBlockDone);
int audioQueue(AudioStream stream, const uint8_t* data, size_t bytes, bool loop);
void audioStop(AudioStream stream);
bool audioBusy(AudioStream stream);
void audioClose(AudioStream stream);
std::string audioBackendName(AudioStream stream);

// Stops the capture sink's clock (held) or lets it run on: while held the
// capture takes nothing from any queue, so a test sees exactly what a call
// left playing when it returned, however slow the machine is.
void audioHoldCapture(bool held);
