// Bodies of the fuzz targets, shared by the libFuzzer programs and by the
// test that replays the corpus.
#pragma once

#include <cstddef>
#include <cstdint>

void fuzzLine(const uint8_t* data, size_t size);
void fuzzExpression(const uint8_t* data, size_t size);
void fuzzCondition(const uint8_t* data, size_t size);
// A whole script, its lines split at LF, run with a step budget.
void fuzzScript(const uint8_t* data, size_t size);
// The Portuguese engine: a rule file, a prosody file, a text.
void fuzzRules(const uint8_t* data, size_t size);
void fuzzProsody(const uint8_t* data, size_t size);
void fuzzBrisaText(const uint8_t* data, size_t size);
// The downloader: a status line, header lines, a Location.
void fuzzHttpHead(const uint8_t* data, size_t size);
// Pictures: a JPEG file image decoded and written as a bitmap, and the same
// bytes read as a BMP.
void fuzzPicture(const uint8_t* data, size_t size);
// MENU, CLICA and key-name arguments against a desktop of the target's own,
// its foreground window placed by the input.
void fuzzAutomationArguments(const uint8_t* data, size_t size);
