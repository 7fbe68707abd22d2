// Placeholder until the diphone voice lands: it always opens and says nothing.
#include "speech/diphone_voice.h"

int diphoneOpen() { return 0; }
void diphoneClose() {}
void diphoneSpeak(const std::string&) {}
std::string diphoneLettersFolder() { return "c:\\lumio\\som\\letras\\"; }
std::string diphoneFolder() { return "c:\\lumio\\som\\difones\\"; }
static DiphoneStats stats;
DiphoneStats diphoneStats() { return stats; }
void diphoneResetStats() { stats = {}; }
void diphoneSetPlayer(DiphonePlayer) {}
