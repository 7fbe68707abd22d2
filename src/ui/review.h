// The screen review mode: a review cursor the user moves over the 80 x 25
// grid to hear characters, words, lines, colour blocks or the whole screen,
// to search it, jump to a row and column and copy it to the clipboard.
// The line editor enters it on Ctrl+Alt+F9.  Reads the grid, never writes it.
#pragma once

// Runs until Esc; the console cursor is where it was before.
void reviewScreen();
