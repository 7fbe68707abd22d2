// Numbers, the time and the date spoken from recorded word sounds.  Owns its
// word tables (the engine's, with the two words whose recordings are named
// without diacritics), the collection buffer and the test player.  Word
// sounds are read through the path layer from the diphone voice's letters
// folder; single named sounds are the recorded messages.
#include "speech/number_sounds.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "console/console.h"
#include "base/paths.h"
#include "speech/diphone_voice.h"
#include "speech/messages.h"
#include "speech/speaking.h"
#include "tts/normalize.h"
#include "audio/wave_output.h"

namespace {

constexpr size_t kCollectedLimit = 30000;
constexpr int kRecordingRate = 11025;
constexpr size_t kNameLimit = 8;  // "_" and the word

const char* const kWeekdays[] = {"Domingo", "Segunda", "Terca", "Quarta", "Quinta", "Sexta", "Sabado"};
const char* const kMonths[] = {"Janeiro", "Fevereiro", "Marco",    "Abril",   "Maio",     "Junho",
                               "Julho",   "Agosto",    "Setembro", "Outubro", "Novembro", "Dezembro"};

uint8_t collection[kWaveHeaderBytes + kCollectedLimit];
size_t collected = 0;
NumberSoundsPlayer player = nullptr;

const NumberWords& soundWords() {
  static const NumberWords words = [] {
    NumberWords w = numberWords();
    w.units[3] = "tres";
    w.tens[5] = "cinquenta";
    return w;
  }();
  return words;
}

void playCollected() {
  if (collected == 0) return;
  waveWriteHeader(collection, static_cast<uint32_t>(collected), kRecordingRate, 1, 8);
  if (player) {
    player(collection, kWaveHeaderBytes + collected);
  } else {
    wavePlayMemory(collection, kWaveHeaderBytes + collected);
    waitWhileSpeaking();
  }
  collected = 0;
}

// A word that does not fit behind what is collected starts a new buffer; a
// word longer than a whole buffer is played in pieces of a buffer each, so
// nothing of it is lost.
void collect(const uint8_t* samples, size_t count) {
  if (collected + count > kCollectedLimit) playCollected();
  while (count > 0) {
    size_t piece = std::min(count, kCollectedLimit - collected);
    memcpy(collection + kWaveHeaderBytes + collected, samples, piece);
    collected += piece;
    samples += piece;
    count -= piece;
    if (count > 0) playCollected();
  }
}

// The samples are whatever follows the 44-byte header; a missing file, or
// one without samples, adds nothing.
void collectSound(const std::string& name) {
  std::ifstream in(hostPath(diphoneLettersFolder() + name + ".wav"), std::ios::binary);
  if (!in) return;
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() <= kWaveHeaderBytes) return;
  collect(bytes.data() + kWaveHeaderBytes, bytes.size() - kWaveHeaderBytes);
}

std::string soundName(std::string word, bool feminine) {
  std::replace(word.begin(), word.end(), '\xE3', 'a');  // ã
  std::replace(word.begin(), word.end(), '\xF5', 'o');  // õ
  if (word == "dezessete") word = "dezeset";  // "_dezesse" is sixteen
  std::string name = ("_" + word).substr(0, kNameLimit);
  if (feminine && name == "_um") return "_uma";
  if (feminine && name == "_dois") return "_duas";
  return name;
}

}  // namespace

void numberSoundsSetPlayer(NumberSoundsPlayer p) { player = p; }

std::string numberSoundWords(int32_t value) {
  if (value < 0) return "menos " + cardinalWordsWith(soundWords(), -static_cast<int64_t>(value));
  return cardinalWordsWith(soundWords(), value);
}

// The feminine form belongs to the last word said ("vinte e uma").
void speakNumberSounds(const std::string& text, bool feminine) {
  std::vector<std::string> words;
  for (size_t start = 0, end; start < text.size(); start = end + 1) {
    end = std::min(text.find(' ', start), text.size());
    if (end > start) words.push_back(text.substr(start, end - start));
  }
  for (size_t i = 0; i < words.size(); ++i)
    collectSound(soundName(words[i], feminine && i + 1 == words.size()));
  playCollected();
}

void speakTime(int hours, int minutes) {
  char text[32];
  snprintf(text, sizeof text, "%02d:%02d", hours, minutes);
  SpeechRequest request("time", text);
  speakNumberSounds(numberSoundWords(hours), true);
  playMessage(hours < 2 ? "_hora" : "_horas");
  if (minutes == 0) return;
  speakNumberSounds(numberSoundWords(minutes), false);
  playMessage(minutes < 2 ? "_minuto" : "_minutos");
}

void speakCurrentTime() {
  int hour, minute, second, hundredths;
  getTime(hour, minute, second, hundredths);
  speakTime(hour, minute);
}

// Only the last two digits of a year before 2000 are said ("noventa e nove").
void speakDate(int year, int month, int day, int weekday) {
  SpeechRequest request("date", "");
  if (weekday >= 0 && weekday < 7) playMessage(std::string("_") + kWeekdays[weekday]);
  if (day == 1) playMessage("_primeir");
  else speakNumberSounds(numberSoundWords(day), false);
  playMessage("_de");
  if (month >= 1 && month <= 12) playMessage(("_" + std::string(kMonths[month - 1])).substr(0, kNameLimit));
  playMessage("_de");
  if (year >= 2000) speakNumberSounds(numberSoundWords(2000), false);
  if (year > 2000) playMessage("_e");
  if (year % 100 != 0) speakNumberSounds(numberSoundWords(year % 100), false);
}

void speakCurrentDate() {
  int year, month, day, weekday;
  getDate(year, month, day, weekday);
  speakDate(year, month, day, weekday);
}
