// The media control strings scripts send, understood as the Windows media
// control interface understands them, over the media player (waveaudio,
// mpegvideo: WAV, FLAC, Ogg/Vorbis, MP3) and the MIDI synthesizer's file
// player (sequencer).  Owns the open devices and their aliases; must not
// touch the console or speech.
//
// Understood (words in any letter case, file names in double quotes when
// they hold blanks; "wait" and "notify" may follow any command):
//   open <file> [type waveaudio|mpegvideo|sequencer] [alias A]
//        the type is guessed from the name when not given (.mid, .midi,
//        .rmi: sequencer; .wav: waveaudio; anything else: mpegvideo); without
//        an alias the file name is the alias; answers the device's number
//   play A|<file> [from n] [to n] [wait]   a file plays at once under an
//        alias of its own, closed when it ends; so does a file whose name
//        holds blanks, unquoted, as the whole rest of the command; a key
//        ends a wait and the play with it
//   status A mode|length|position|ready|time format
//   pause A, resume A, stop A, seek A to start|end|n,
//   set A time format milliseconds|ms, close A|all
// Answers: "playing", "stopped", "paused"; lengths and positions in
// milliseconds; "true"; the empty text for what has no answer and for
// every error (an unknown alias, device type or command, a file that is no
// sound, cdaudio).
#pragma once

#include <string>

std::string mciCommand(const std::string& command);

// What a "wait" does between its looks at the device: a short pause that
// answers true when the user asked to stop (a key), which ends the play as
// "stop" does.  Installed by the program's sound commands; without it the
// wait only pauses.
using MciWaitSlice = bool (*)();
void mciSetWaitSlice(MciWaitSlice slice);

// Tests: every command goes to this handler instead (null: the interpreter).
using MciHandler = std::string (*)(const std::string& command);
void mciUseHandler(MciHandler handler);
