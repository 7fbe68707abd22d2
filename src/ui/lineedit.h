// The speaking line editor: a text edited in place on a grid row, every key
// spoken, with the family's editing keys; and the opening of the link under
// the cursor (F12).
#pragma once

#include <string>

// Edits text in place at (column, row), showing width characters of at most
// maxLength (2048 at the most); returns the key that ended editing: 2, 9,
// 10, 13, 27, 102 (Ctrl+F9), 104 (Alt+F1) or an extended code the editor
// does not act on.  The text comes back without its trailing blanks.
int editField(std::string& text, int column, int row, int width, int maxLength);
// editField with the width that reaches column 78.
int editFieldAt(std::string& text, int column, int row, int maxLength);
// A line of at most 255 characters typed at the cursor; Esc blanks what was
// typed and gives the empty text; the console line is ended afterwards.
std::string readLineSpoken();
// Opens a web address, a program or a document.
void openLink(const std::string& text);
