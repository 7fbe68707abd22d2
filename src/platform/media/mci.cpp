// The media control string interpreter: words split as the Windows media
// control interface splits them, the open devices under their aliases, and
// each command handed to the media player or the MIDI file player.  Owns
// the device list; the sound is the players'.  Must not touch the console
// or speech.
#include "platform/media/mci.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/media/media.h"
#include "platform/midi/midi.h"
#include "base/paths.h"

namespace {

// What a device type does, in the media player's terms.
struct DeviceOps {
  int (*open)(const std::string& hostFile);
  void (*close)(int);
  bool (*play)(int, int64_t fromMs, int64_t toMs);
  bool (*pause)(int);
  bool (*resume)(int);
  bool (*stop)(int);
  bool (*seek)(int, int64_t ms);
  MediaMode (*mode)(int);
  int64_t (*lengthMs)(int);
  int64_t (*positionMs)(int);
};

const DeviceOps kMediaOps = {mediaOpen,   mediaClose, mediaPlay, mediaPause,    mediaResume,
                             mediaStop,   mediaSeek,  mediaMode, mediaLengthMs, mediaPositionMs};
const DeviceOps kSequencerOps = {midiFileOpen,  midiFileClose, midiFilePlay, midiFilePause,
                                 midiFileResume, midiFileStop, midiFileSeek, midiFileMode,
                                 midiFileLengthMs, midiFilePositionMs};

struct Device {
  std::string alias;  // lower case
  const DeviceOps* ops;
  int player;
  bool ownsAlias;  // opened by a play of a file name: closed when it ends
};

std::vector<Device> devices;
int nextNumber = 1;
MciHandler testHandler = nullptr;
MciWaitSlice waitSlice = nullptr;

using Words = std::vector<std::string>;

std::string lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// Blanks separate words; double quotes keep blanks inside one.
Words split(const std::string& text) {
  Words words;
  size_t i = 0;
  while (i < text.size()) {
    if (static_cast<unsigned char>(text[i]) <= 32) { ++i; continue; }
    bool quoted = text[i] == '"';
    size_t end = quoted ? text.find('"', i + 1) : i;
    if (!quoted) while (end < text.size() && static_cast<unsigned char>(text[end]) > 32) ++end;
    if (end == std::string::npos) end = text.size();
    words.push_back(text.substr(i + quoted, end - i - quoted));
    i = end + quoted;
  }
  return words;
}

Device* findDevice(const std::string& name) {
  std::string alias = lower(name);
  for (Device& d : devices)
    if (d.alias == alias) return &d;
  return nullptr;
}

void closeDevice(std::vector<Device>::iterator d) {
  d->ops->close(d->player);
  devices.erase(d);
}

// A file played by its name is closed once it has played.
void closeEndedFiles() {
  for (auto d = devices.begin(); d != devices.end();)
    if (d->ownsAlias && d->ops->mode(d->player) == MediaMode::Stopped) closeDevice(d);
    else ++d;
}

bool endsWith(const std::string& name, const char* ending) {
  std::string tail = ending;
  return name.size() >= tail.size() && lower(name.substr(name.size() - tail.size())) == tail;
}

std::string guessType(const std::string& file) {
  if (endsWith(file, ".mid") || endsWith(file, ".midi") || endsWith(file, ".rmi")) return "sequencer";
  return endsWith(file, ".wav") ? "waveaudio" : "mpegvideo";
}

const DeviceOps* opsForType(const std::string& type) {
  if (type == "waveaudio" || type == "mpegvideo") return &kMediaOps;
  return type == "sequencer" ? &kSequencerOps : nullptr;
}

// The value after a keyword ("alias", "type", "from", "to"), or "".
std::string valueAfter(const Words& words, const char* keyword) {
  for (size_t i = 2; i + 1 < words.size(); ++i)
    if (lower(words[i]) == keyword) return words[i + 1];
  return "";
}

bool isNumber(const std::string& text) {
  return !text.empty() && text.size() < 12 && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A number after a keyword; -1 when the keyword is absent, -2 when what
// follows it is no number.
int64_t numberAfter(const Words& words, const char* keyword) {
  std::string value = valueAfter(words, keyword);
  if (value.empty()) return -1;
  return isNumber(value) ? std::stoll(value) : -2;
}

bool hasWord(const Words& words, const char* word) {
  for (size_t i = 2; i < words.size(); ++i)
    if (lower(words[i]) == word) return true;
  return false;
}

std::string openDevice(const std::string& file, std::string type, std::string alias, bool ownsAlias) {
  if (type.empty()) type = guessType(file);
  const DeviceOps* ops = opsForType(lower(type));
  if (alias.empty()) alias = file;
  if (!ops || findDevice(alias) || !fileExists(file)) return "";
  int player = ops->open(hostPath(file));
  if (player < 0) return "";
  devices.push_back({lower(alias), ops, player, ownsAlias});
  return std::to_string(nextNumber++);
}

std::string doOpen(const Words& w) {
  return openDevice(w[1], lower(valueAfter(w, "type")), valueAfter(w, "alias"), false);
}

// Waits for the end, as a "wait" asks; the caller is blocked meanwhile,
// but for the key that stops it (a header may promise hours of sound).
void waitForEnd(const Device& d) {
  while (d.ops->mode(d.player) == MediaMode::Playing) {
    if (!waitSlice) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    else if (waitSlice()) d.ops->stop(d.player);
  }
}

// A name that is no alias may be a file: it is opened under its own name.
Device* deviceOrFile(const std::string& name) {
  Device* d = findDevice(name);
  if (d || openDevice(name, "", "", true).empty()) return d;
  return &devices.back();
}

// "play " and a file name with blanks, unquoted (what TOCA's immediate form
// sends for such a name), plays that file.
Device* wholeFile(const std::string& rest) {
  return rest.find(' ') != std::string::npos && fileExists(rest) ? deviceOrFile(rest) : nullptr;
}

std::string doPlay(const Words& w, const std::string& rest) {
  int64_t from = numberAfter(w, "from"), to = numberAfter(w, "to");
  Device* d = from == -2 || to == -2 ? nullptr : deviceOrFile(w[1]);
  if (!d) d = wholeFile(rest);
  if (!d || !d->ops->play(d->player, from, to)) return "";
  if (hasWord(w, "wait")) waitForEnd(*d);
  return "";
}

const char* modeName(MediaMode mode) {
  switch (mode) {
    case MediaMode::Playing: return "playing";
    case MediaMode::Paused: return "paused";
    default: return "stopped";
  }
}

std::string doStatus(const Words& w) {
  Device* d = findDevice(w[1]);
  std::string item;
  for (size_t i = 2; i < w.size(); ++i)
    if (lower(w[i]) != "wait" && lower(w[i]) != "notify") item += (item.empty() ? "" : " ") + lower(w[i]);
  if (!d) return "";
  if (item == "mode") return modeName(d->ops->mode(d->player));
  if (item == "length") return std::to_string(d->ops->lengthMs(d->player));
  if (item == "position") return std::to_string(d->ops->positionMs(d->player));
  if (item == "ready") return "true";
  return item == "time format" ? "milliseconds" : "";
}

std::string doSimple(const Words& w, bool (*DeviceOps::*op)(int)) {
  Device* d = findDevice(w[1]);
  if (d) (d->ops->*op)(d->player);
  return "";
}

std::string doSeek(const Words& w) {
  Device* d = findDevice(w[1]);
  std::string to = lower(valueAfter(w, "to"));
  if (!d || to.empty()) return "";
  if (to == "start") d->ops->seek(d->player, 0);
  else if (to == "end") d->ops->seek(d->player, INT64_MAX);  // the last frame, not the last whole millisecond
  else if (isNumber(to)) d->ops->seek(d->player, std::stoll(to));
  return "";
}

std::string doClose(const Words& w) {
  if (lower(w[1]) == "all") {
    while (!devices.empty()) closeDevice(devices.begin());
    return "";
  }
  for (auto d = devices.begin(); d != devices.end(); ++d)
    if (d->alias == lower(w[1])) return closeDevice(d), "";
  return "";
}

std::string run(const Words& w, const std::string& rest) {
  std::string verb = lower(w[0]);
  if (verb == "open") return doOpen(w);
  if (verb == "play") return doPlay(w, rest);
  if (verb == "status") return doStatus(w);
  if (verb == "pause") return doSimple(w, &DeviceOps::pause);
  if (verb == "resume") return doSimple(w, &DeviceOps::resume);
  if (verb == "stop") return doSimple(w, &DeviceOps::stop);
  if (verb == "seek") return doSeek(w);
  if (verb == "close") return doClose(w);
  return "";  // set (milliseconds are the only time format) and the rest
}

}  // namespace

std::string mciCommand(const std::string& command) {
  if (testHandler) return testHandler(command);
  closeEndedFiles();
  Words words = split(command);
  if (words.size() < 2) return "";
  size_t start = command.find_first_not_of(" \t", command.find(words[0]) + words[0].size());
  size_t end = command.find_last_not_of(" \t\r\n");
  return run(words, start == std::string::npos ? "" : command.substr(start, end + 1 - start));
}

void mciUseHandler(MciHandler handler) { testHandler = handler; }

void mciSetWaitSlice(MciWaitSlice slice) { waitSlice = slice; }
