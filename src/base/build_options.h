// The runtime options that set the earlier build of the program apart from
// the current one.  Both programs are built from the same sources; each
// program's main fixes the record once, before anything else runs, and the
// modules that differ read it.  Tests may set it per case.  Owns only the
// record; knows nothing of the modules that read it.
#pragma once

struct BuildOptions {
  // Ouvino.ini is looked for in the Windows folder, then in the program's
  // folder: no application-data folder, no legacy second lookup, no "@@\"
  // and no rule for a lone "@"; an empty section name means OUVINO; an "@"
  // at the start of a value and every "@\" become OUVINO PGMOUVINO as
  // written (unexpanded, so once) or, when that is empty, the program's folder.
  bool earlierConfigLookup = false;
  // VIDEO and BRAILLE come from the Windows folder's Ouvino.ini instead of
  // the configuration folder's.
  bool videoFromWindowsFolder = false;
  // Mouse buttons and the wheel give keys (Enter, Escape, ...).
  bool mouseKeys = true;
  // While the right mouse button is held the window shows its own content
  // enlarged around the pointer by VIDEO AMPLIF; releasing it repaints.
  bool rightButtonMagnifier = false;
  // BAIXAVISAO is read at start, so the enlarged line can show in the line
  // editor, the screen review and the console menu.
  bool lowVisionSettings = true;
  // TRADUTOR DIRLETRAS is read straight from the Windows folder's file
  // (default c:\lumio\som\letras\), without macros or the lookup order.
  bool lettersFromWindowsFolder = false;
  // The battery key of the line editor speaks the power status.
  bool batteryReport = true;
  // The SAPI 5 busy test wakes the waits while the voice still speaks.
  bool sapi5BusyWakesUp = true;
  // The shell start waits for speech to end itself (the callers wait too).
  bool shellStartWaitsForSpeech = false;
  // TEMPOESPERAPROGVOLTAR: trimmed, 500 ms when not a number, no upper limit
  // (a negative one waits nothing), instead of a decimal 0 to 1000 with 1000
  // for everything else.
  bool unlimitedReturnPause = false;
  // The console menu ends only on F1-F12 and Ctrl+F1-Ctrl+F12 (not on Left,
  // Right or the review's Alt+Ctrl+F9 exception).
  bool menuEndsOnFunctionKeysOnly = false;
  // The wave output's ring: 16 blocks of 8192 bytes, or 4 of 65534.
  bool waveLargeBlocks = false;
  // TRADUTOR SAIDADEAUDIO chooses the wave output's device.
  bool waveDeviceSetting = true;
  // The fast mode prefers the recordings' pre-made "rapido\" versions.
  bool waveFastFiles = true;
  // Stopping the wave output closes the device as well.
  bool waveStopCloses = false;
  // Samples the Portuguese engine reads from the synthesizer at a time,
  // and bytes it collects before handing them to the wave output.
  int brisaPiece = 64000;
  // The liaison of a final r or s skips a leading ">" of the next word as
  // well as a "¨" (else only the "¨").
  bool liaisonSkipsStressMark = true;
  // Lines of the recorded voice's rule file that begin with ";" are comments.
  bool ruleFileComments = true;
};

const BuildOptions& buildOptions();
// Fixed once by each program's main (and by tests, per case).
void setBuildOptions(const BuildOptions& options);
// The record of the earlier build: every difference above switched.
BuildOptions earlierBuildOptions();
