// TOCA (a sound file played through media control strings, waited for
// unless told not to), MCI (any control string, its answer into a
// variable), MENSAGEM (a recorded wave message) and MIDI (notes and
// programs on the MIDI output).  Owns whether MIDI is started; the sound
// is the media player's, the wave output's and the synthesizer's.  Speaks
// nothing: the one message, a refused program change, is only written.
#include "commands/sound_commands.h"

#include <string>

#include "console/console.h"
#include "console/keys.h"
#include "base/text.h"
#include "interpreter/values.h"
#include "platform/media/mci.h"
#include "platform/midi/midi.h"
#include "speech/speech.h"
#include "audio/wave_output.h"

namespace {

constexpr int kPollMs = 100;
constexpr int kChannels = 16;
constexpr int kNotes = 128;

bool started = false;

// Waits for the end of the file or a key, which is not left for the next
// reader.  What the control strings answer does not matter but for the
// mode: a file that does not open is simply not "playing".
void playWithWait(const std::string& file) {
  mciCommand("open \"" + file + "\" alias myfile");
  mciCommand("play myfile");
  for (;;) {
    delayMs(kPollMs);
    std::string mode = mciCommand("status myfile mode");
    if (keyPressed() || mode != "playing") break;
  }
  while (keyPressed()) readKey();
  mciCommand("stop myfile");
  mciCommand("close myfile");
}

// A control string's "wait" ends at a key too, taken as TOCA takes it.
bool waitSliceUntilKey() {
  delayMs(10);
  if (!keyPressed()) return false;
  while (keyPressed()) readKey();
  return true;
}

[[maybe_unused]] const bool mciWaitInstalled = [] {
  mciSetWaitSlice(waitSliceUntilKey);
  return true;
}();

// A whole value and nothing after it.
bool readOnlyValue(std::string_view args, std::string& value) {
  return readValue(args, value) && trimView(args).empty();
}

// --- MIDI -----------------------------------------------------------------

bool midiStart() {
  if (!midiOutOpen()) return false;
  midiOutShortMsg(255);
  midiOutShortMsg(63);
  return true;
}

void midiNote(int channel, int note, int velocity) {
  midiOutShortMsg(static_cast<uint32_t>(0x90 + channel - 1 + note * 256 + velocity * 65536));
}

void midiProgram(int channel, int program) {
  if (!midiOutShortMsg(static_cast<uint32_t>(0xC0 + channel - 1 + program * 256)))
    writeTextToConsole("erro em ProgramChange\r\n");
}

void midiPanic() {
  for (int channel = 1; channel <= kChannels; ++channel)
    for (int note = 0; note < kNotes; ++note) midiNote(channel, note, 0);
}

// Blanks, an optional sign and decimal digits only: "$10" and "0x10" are
// no MIDI numbers.
bool decimal(const std::string& text, int lowest, int highest, int& number) {
  std::string_view digits = trimView(text);
  if (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) digits.remove_prefix(1);
  if (digits.empty() || digits.size() > 9) return false;
  for (char c : digits)
    if (!isDigit(static_cast<unsigned char>(c))) return false;
  int32_t value = 0;
  if (!textToInt(trimView(text), value) || value < lowest || value > highest) return false;
  number = value;
  return true;
}

bool readNumber(std::string_view& args, int lowest, int highest, int& number) {
  std::string value;
  return readValue(args, value) && decimal(value, lowest, highest, number);
}

// NL channel note velocity, ND channel note, TT channel program.
bool midiMessage(const std::string& code, std::string_view args) {
  int channel = 0, first = 0, velocity = 0;
  bool noteOn = code == "NL", noteOff = code == "ND", program = code == "TT";
  if (trimView(args).empty() || !(noteOn || noteOff || program)) return false;
  if (!readNumber(args, 1, kChannels, channel) || !readNumber(args, 0, kNotes - 1, first)) return false;
  if (noteOn && !readNumber(args, 0, 127, velocity)) return false;
  if (!trimView(args).empty()) return false;
  if (program) midiProgram(channel, first);
  else midiNote(channel, first, velocity);
  return true;
}

}  // namespace

bool cmdToca(std::string_view args) {
  bool immediate = !args.empty() && args.back() == '&';
  if (immediate) args = trimView(args.substr(0, args.size() - 1));
  std::string file;
  if (!readOnlyValue(args, file)) return false;
  if (immediate) mciCommand("play " + file);
  else playWithWait(file);
  return true;
}

bool cmdMci(std::string_view args) {
  int slot = 0;
  std::string command;
  if (!readVariable(args, slot) || !readOnlyValue(args, command)) return false;
  variable(slot) = mciCommand(command);
  return true;
}

bool cmdMensagem(std::string_view args) {
  std::string name;
  if (!readValue(args, name)) return false;
  name = upperAnsi(name);
  if (name.find(".WAV") == std::string::npos) name += ".WAV";
  wavePlayFile(name);
  return true;
}

bool cmdMidi(std::string_view args) {
  std::string text = upperAnsi(std::string(trimView(args)));
  if (text.empty()) return false;
  if (text == "INICIA" && !started) return started = midiStart();
  if (!started) return false;
  if (text == "TERMINA") return midiOutClose(), started = false, true;
  if (text == "PANE") return midiPanic(), true;
  return midiMessage(text.substr(0, 2), std::string_view(text).substr(2));
}

bool midiStarted() { return started; }

void resetMidi() {
  if (started) midiOutClose();
  started = false;
}
