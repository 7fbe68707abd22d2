// The espeak-ng provider of the system voices.  espeak-ng is not made for
// several threads, so all of it runs on one worker thread of ours, which
// takes jobs (select, rate, pitch, speak) in order, synthesizes and queues
// the samples on the audio facility's voice output.  A stop bumps the
// generation: the synthesis in progress aborts, the sound is dropped and
// the texts still waiting are thrown away.  espeak-ng cannot be started a
// second time once ended, so the worker, espeak-ng and the voice output
// stay from the first open to the end of the program; a close only stops.
// Owns the worker, its jobs and espeak-ng itself.
#include <espeak-ng/speak_lib.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

#include "platform/audio/audio.h"
#include "base/codepage.h"
#include "platform/library/library.h"
#include "speech/system_voices/system_voices_internal.h"

namespace {

struct Job {
  enum Kind { Select, Rate, Pitch, Speak } kind;
  std::string text;  // UTF-8
  int value = 0;
  unsigned generation = 0;  // a text posted before a stop is not spoken
};

// What the worker and the main thread share.  Never destroyed: the worker
// still waits on it when the program ends.
struct Shared {
  std::mutex lock;
  std::condition_variable wake, idle;
  std::deque<Job> jobs;
};
Shared& shared = *new Shared;
std::mutex& lock = shared.lock;
std::condition_variable& wake = shared.wake;
std::condition_variable& idle = shared.idle;
std::deque<Job>& jobs = shared.jobs;
std::thread* worker = nullptr;  // never ended: see above
bool working = false;  // a job is being done (a text synthesized or still sounding)
std::atomic<unsigned> generation{0};
SystemVoiceEvents events;      // as the last open set them (under the lock)
SystemVoiceEvents jobEvents;   // the worker's copy for the job in hand
std::vector<ListedVoice> voices;
int sampleRate = 0;

// ---- on the worker -----------------------------------------------------------

unsigned speakingGeneration = 0;
bool soundStarted = false;

int takeSamples(short* samples, int count, espeak_EVENT*) {
  if (generation != speakingGeneration) return 1;  // stopped: abort the synthesis
  if (count <= 0 || !samples) return 0;
  if (!soundStarted && jobEvents.audioStarted) jobEvents.audioStarted();
  soundStarted = true;
  audioQueue(AudioStream::Voice, reinterpret_cast<const uint8_t*>(samples), size_t(count) * 2, false);
  return 0;
}

// The language code of a listed voice: its first language.
std::string languageOf(const espeak_VOICE* voice) {
  return voice->languages && voice->languages[0] ? std::string(voice->languages + 1) : "";
}

void listVoices() {
  voices.clear();
  for (const espeak_VOICE** v = espeak_ListVoices(nullptr); v && *v; ++v) {
    std::string name = (*v)->name ? (*v)->name : "";
    std::string shown = name;
    for (char& c : shown)
      if (c == '_') c = ' ';
    voices.push_back({name, shown, languageOf(*v)});
  }
  orderVoices(voices);
}

bool startEspeak() {
  sampleRate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 100, nullptr, espeakINITIALIZE_DONT_EXIT);
  if (sampleRate <= 0) return false;
  espeak_SetSynthCallback(takeSamples);
  listVoices();
  return !voices.empty() && audioOpen(AudioStream::Voice, {sampleRate, 1, 16}, nullptr);
}

// A text is spoken until its sound has played out, or a stop comes.
void speak(const std::string& utf8, unsigned postedIn) {
  speakingGeneration = postedIn;
  soundStarted = false;
  if (postedIn == generation)
    espeak_Synth(utf8.c_str(), utf8.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, nullptr);
  while (generation == speakingGeneration && audioBusy(AudioStream::Voice))
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  if (soundStarted && jobEvents.audioStopped) jobEvents.audioStopped();
  if (jobEvents.textDone) jobEvents.textDone();
}

void doJob(const Job& job) {
  switch (job.kind) {
    case Job::Select: espeak_SetVoiceByName(voices[size_t(job.value)].id.c_str()); break;
    case Job::Rate: espeak_SetParameter(espeakRATE, job.value, 0); break;
    case Job::Pitch: espeak_SetParameter(espeakPITCH, job.value, 0); break;
    case Job::Speak: speak(job.text, job.generation); break;
  }
}

void run(std::promise<bool>* started) {
  bool ok = startEspeak();
  started->set_value(ok);
  if (!ok) return;
  std::unique_lock<std::mutex> hold(lock);
  for (;;) {
    wake.wait(hold, [] { return !jobs.empty(); });
    Job job = jobs.front();
    jobs.pop_front();
    jobEvents = events;
    working = true;
    hold.unlock();
    doJob(job);
    hold.lock();
    working = false;
    idle.notify_all();
  }
}

// ---- on the main thread --------------------------------------------------------

void post(Job job) {
  {
    std::lock_guard<std::mutex> hold(lock);
    job.generation = generation;
    jobs.push_back(std::move(job));
  }
  wake.notify_all();
}

void post(Job::Kind kind, int value) { post({kind, "", value}); }

// The first open starts the worker; every open starts from the voice's
// own rate and pitch.
bool open(const SystemVoiceEvents& handlers) {
  {
    std::lock_guard<std::mutex> hold(lock);
    events = handlers;
  }
  if (!worker) {
    std::promise<bool> started;
    std::future<bool> result = started.get_future();
    worker = new std::thread(run, &started);
    if (!result.get()) {
      worker->join();
      delete worker;
      worker = nullptr;
      return false;
    }
    worker->detach();
  }
  post(Job::Rate, kNormalRate);
  post(Job::Pitch, 50);
  return true;
}

std::vector<std::string> names() {
  std::vector<std::string> out;
  for (const ListedVoice& v : voices) out.push_back(utf8ToAnsi(v.name));
  return out;
}

bool select(size_t index) {
  if (index >= voices.size()) return false;
  post(Job::Select, int(index));
  return true;
}

void setRate(int wordsPerMinute) { post(Job::Rate, wordsPerMinute > 0 ? wordsPerMinute : kNormalRate); }

// espeak-ng's pitch is 0 to 100, 50 its voice's own.
void setPitch(int hertz) {
  int pitch = hertz > 0 ? hertz * 50 / kNormalPitchHz : 50;
  post(Job::Pitch, pitch < 0 ? 0 : pitch > 100 ? 100 : pitch);
}

bool speak(const std::string& ansiText) {
  SystemVoiceEvents now;
  {
    std::lock_guard<std::mutex> hold(lock);
    now = events;
  }
  if (now.textStarted) now.textStarted();
  post({Job::Speak, ansiToUtf8(ansiText), 0});
  return true;
}

bool speaking(int timeoutMs) {
  std::unique_lock<std::mutex> hold(lock);
  auto done = [] { return jobs.empty() && !working; };
  return !idle.wait_for(hold, std::chrono::milliseconds(timeoutMs), done);
}

// The sound goes at once; the settings waiting are kept, the texts are not.
void stop() {
  {
    std::lock_guard<std::mutex> hold(lock);
    std::erase_if(jobs, [](const Job& j) { return j.kind == Job::Speak; });
    ++generation;
  }
  audioStop(AudioStream::Voice);
}

void close() { stop(); }

const VoiceProviderOps provider = {open, close, names, select, setRate, setPitch, speak, speaking, stop};

}  // namespace

OUVINO_BACKEND_ENTRY { return &provider; }
