// The console: the 80 x 25 grid with its cursor and colour byte, the window
// that shows it (through the backend chosen at start-up), pauses that keep
// the window alive, the clock, and the orderly end of the program.
// Owns the grid and the backend choice; must not touch speech or the
// interpreter.
#pragma once

#include <cstdint>
#include <string>

constexpr int kGridCols = 80;
constexpr int kGridRows = 25;

// Grid (rows and columns from 1 at this interface).
void openConsole();
void writeToConsole(const char* bytes, size_t count);
void writeTextToConsole(const std::string& text);
void writeCharToConsole(uint8_t c);
void gotoXY(int column, int row);
int whereX();
int whereY();
void clearScreen();
void clearToEndOfLine();
void setTextColor(int colour);
void setTextBackground(int colour);
uint8_t textAttribute();
void setTextAttribute(uint8_t attr);
uint8_t readScreenChar(int row, int column);
uint8_t readScreenAttr(int row, int column);
std::string readScreenRow(int row);  // 80 characters of one row

// Window.
void setConsoleTitle(const std::string& title);  // first 80 characters kept
std::string consoleTitle();
void hideConsoleWindow();
void restoreConsoleWindow();
void bringConsoleToTop();
bool consoleIsForeground();

// The clipboard's text.  Copying takes the text up to its NUL; pasting
// stores at most capacity - 1 characters and a NUL, the empty text when the
// clipboard holds none, and nothing at all when capacity is 0 or the
// clipboard cannot be read.  The consoles without a window keep a clipboard
// of their own.
void copyToClipboard(const char* text);
void pasteFromClipboard(char* buffer, size_t capacity);
// The clipboard the consoles without a window use when present() says so
// (the desktop's, when a display is open); their own text otherwise.  get
// gives false when the text could not be read.
struct SharedClipboard {
  bool (*present)();
  bool (*get)(std::string& ansiText);
  void (*set)(const std::string& ansiText);
};
void consoleSetSharedClipboard(const SharedClipboard& clipboard);

// The PC speaker: a tone of a frequency for a duration; returns afterwards.
void speakerBeep(int frequency, int durationMs);

// Pumping and pausing.  The pumps also hand the wave device's block-done
// notices, posted from any thread (the audio thread), to their route on
// the main thread.
void consoleRouteBlockDone(void (*handler)(int block));
void consolePostBlockDone(int block);
void pumpConsoleMessages();
void pumpAllMessages();
// Opens the console, pumps it (pumpAllMessages) and says whether a key
// waits in the key buffer: the check of every loop that a key may stop.
bool keyPressed();
// A facility below the interpreter whose events must be taken on this
// thread (the accessibility bus) registers its pump here; every
// pumpAllMessages runs it.  Registering the same pump again does nothing.
void consoleAddPump(void (*pump)());
void waitMessage();  // blocks until something happens (a key, a wake-up, a short time)
// The same for a caller whose every awaited change wakes the console (a
// block-done notice, a key, a stop), so it need not look again every short
// time: at most longestMs.
void waitMessage(unsigned longestMs);
void delayMs(unsigned milliseconds);
// A pause of n whole seconds kept in step with the wall clock, so that a
// loop reading the time once per pause reads every second once: it ends in
// the n-th second after the one it began in, kSecondStepMs past that
// second's change or, when it began late in its second, as early as lasting
// at least n - 0.5 s allows.  It lasts n - 0.5 s to n + 0.015 s; a step of
// the wall clock never makes it last more than n + 1 s, and a step forward
// past its end ends it at once.  eachSlice, when given, runs between the
// slices (at most 100 ms) it sleeps in.
constexpr int64_t kSecondStepMs = 15;
void delaySeconds(int32_t n, void (*eachSlice)() = nullptr);
// The wall time (ns since 1970) at which delaySeconds(n) begun at wallNs ends.
int64_t secondsPauseEnd(int64_t wallNs, int32_t n);

// Clock.
void getDate(int& year, int& month, int& day, int& weekday);  // weekday 0 = Sunday
void getTime(int& hour, int& minute, int& second, int& hundredths);

// End of the program.  terminateConsole is the user closing the window
// (closed input included); it never returns.
[[noreturn]] void terminateConsole();
// The exit status terminateConsole ends with (2 unless the program says
// otherwise: closing the console at the wait after an error end keeps 1).
void setTerminateStatus(int status);
// Runs once on every normal end: writes what the backend keeps (the headless
// screen), flushes standard output.
void consoleEndOfProgram(bool runtimeError);
