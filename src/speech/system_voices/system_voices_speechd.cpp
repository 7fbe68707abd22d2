// The speech-dispatcher provider of the system voices: a connection to the
// service, which speaks and plays the sound itself; its begin, end and
// cancel notices (on the library's own thread) drive the events and the
// count of texts not yet finished.  Owns the connection and the count.
#include <libspeechd.h>

#include <condition_variable>
#include <mutex>

#include "base/codepage.h"
#include "platform/library/library.h"
#include "speech/system_voices/system_voices_internal.h"

namespace {

SPDConnection* connection = nullptr;
SystemVoiceEvents events;
std::vector<ListedVoice> voices;
std::mutex lock;
std::condition_variable finished;
int unfinished = 0;  // texts said and not yet ended or cancelled

void onBegin(size_t, size_t, SPDNotificationType) {
  if (events.audioStarted) events.audioStarted();
}

void onEnd(size_t, size_t, SPDNotificationType) {
  {
    std::lock_guard<std::mutex> hold(lock);
    if (unfinished > 0) --unfinished;
  }
  finished.notify_all();
  if (events.audioStopped) events.audioStopped();
  if (events.textDone) events.textDone();
}

void listVoices() {
  voices.clear();
  SPDVoice** listed = spd_list_synthesis_voices(connection);
  for (SPDVoice** v = listed; v && *v; ++v)
    voices.push_back({(*v)->name ? (*v)->name : "", (*v)->name ? (*v)->name : "", (*v)->language ? (*v)->language : ""});
  if (listed) free_spd_voices(listed);
  orderVoices(voices);
}

bool open(const SystemVoiceEvents& handlers) {
  events = handlers;
  char* error = nullptr;
  connection = spd_open2("fitagrav", "system voices", nullptr, SPD_MODE_THREADED, nullptr, 1, &error);
  free(error);
  if (!connection) return false;
  connection->callback_begin = onBegin;
  connection->callback_end = onEnd;
  connection->callback_cancel = onEnd;
  spd_set_notification_on(connection, SPD_BEGIN);
  spd_set_notification_on(connection, SPD_END);
  spd_set_notification_on(connection, SPD_CANCEL);
  listVoices();
  return true;
}

void close() {
  if (connection) spd_close(connection);
  connection = nullptr;
  unfinished = 0;
}

std::vector<std::string> names() {
  std::vector<std::string> out;
  for (const ListedVoice& v : voices) out.push_back(utf8ToAnsi(v.name));
  return out;
}

bool select(size_t index) { return index < voices.size() && spd_set_synthesis_voice(connection, voices[index].id.c_str()) == 0; }

// The service's rate and pitch are -100 to 100 around the voice's own.
int around(int value, int normal) {
  int relative = value > 0 ? (value - normal) * 100 / normal : 0;
  return relative < -100 ? -100 : relative > 100 ? 100 : relative;
}

void setRate(int wordsPerMinute) { spd_set_voice_rate(connection, around(wordsPerMinute, kNormalRate)); }
void setPitch(int hertz) { spd_set_voice_pitch(connection, around(hertz, kNormalPitchHz)); }

// The text counts as started before the service can tell of its end.
bool speak(const std::string& ansiText) {
  {
    std::lock_guard<std::mutex> hold(lock);
    ++unfinished;
  }
  if (events.textStarted) events.textStarted();
  if (spd_say(connection, SPD_TEXT, ansiToUtf8(ansiText).c_str()) >= 0) return true;
  onEnd(0, 0, SPD_EVENT_CANCEL);
  return false;
}

bool speaking(int timeoutMs) {
  std::unique_lock<std::mutex> hold(lock);
  return !finished.wait_for(hold, std::chrono::milliseconds(timeoutMs), [] { return unfinished == 0; });
}

// Cancelled texts are finished, whether or not their notice comes.
void stop() {
  spd_cancel(connection);
  std::lock_guard<std::mutex> hold(lock);
  unfinished = 0;
  finished.notify_all();
}

const VoiceProviderOps provider = {open, close, names, select, setRate, setPitch, speak, speaking, stop};

}  // namespace

OUVINO_BACKEND_ENTRY { return &provider; }
