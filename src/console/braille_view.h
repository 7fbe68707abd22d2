// What the braille display shows, and what its keys do: the line last
// written to the console; while a line is edited, the field with its
// cursor; in the screen review, the review row and cursor; in a menu, the
// selected item.  A worker thread owns the display's connection, so the
// console and speech never wait for it: the console leaves the text to show
// in a mailbox, and the display's keys come back through a queue that the
// console's pumps empty on the program's thread.
#pragma once

#include <string>

struct BrailleDisplay;

// Where the user is; the innermost place is shown.
enum class BrailleContext { Field, Review, Menu };

// Starts the worker with a display (once; later calls do nothing).  It
// takes the display whenever it can, without a word when there is none.
void brailleViewStart(const BrailleDisplay& display);
// openConsole's start: the BrlAPI display unless Ouvino.ini turns it off
// ([LINHABRAILLE] ATIVO=N).
void brailleViewStartConfigured();
// Ends the worker and lets the display go (tests; at the end of the program
// the process's end does it).
void brailleViewStop();
bool brailleViewRunning();

// A row of the grid was written to (its 80 characters).
void brailleLineWritten(const std::string& row);
// A place opens over the console line: a routing key there calls route with
// the text position (from 1) under the cell pressed; null ignores them.
void brailleEnter(BrailleContext context, void (*route)(int position));
// The place's text (Windows-1252) and cursor position in it (from 1; 0 for
// none).  Trailing blanks are not shown.
void brailleShow(const std::string& text, int cursor);
void brailleLeave();

// Takes the display's keys waiting for the program's thread: characters go
// to the key buffer, routing keys to the place's handler, line keys become
// Up and Down in the review and in menus.  Run by the console's pumps.
void brailleViewPump();

// The window of `cells` over a text of `length` characters: its first
// position (from 0) after following the cursor (from 1; 0 none), and after
// panning one window left (-1) or right (+1).
int brailleFollowCursor(int offset, int length, int cursor, int cells);
int braillePan(int offset, int length, int cursor, int cells, int direction);
