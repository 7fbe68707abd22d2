// Fuzz target bodies for the Portuguese engine: a rule file, a prosody file
// and a text through every stage before the synthesizer.  The files are
// written to a folder of the process's own under /tmp and read back by the
// real loaders.
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

#include "fuzz_targets.h"
#include "tts/exceptions.h"
#include "tts/letter_rules.h"
#include "tts/normalize.h"
#include "tts/prosody.h"

namespace {

// Made once per process: mkdtemp fills the XXXXXX in place, and if it fails every file goes
// straight into /tmp instead.
std::string folder() {
  static const std::string path = [] {
    std::string pattern = "/tmp/fuzz_brisa_" + std::to_string(getpid()) + "_XXXXXX";
    return std::string(mkdtemp(pattern.data()) ? pattern : "/tmp");
  }();
  return path;
}

std::string fileWith(const char* name, const std::string& bytes) {
  std::string path = folder() + "/" + name;
  // The temporary stream is closed at the end of this statement, so the bytes are on disk before
  // any loader opens the path; an existing file of that name is overwritten.
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

void quiet(const std::string&) {}

const char* const kRules = "(CH)=sh\n(C)+=s\n(C)=k\n#(S)#=z\n(S)%=s2\n(S)=s\n(R)%=r2\n%(R)=rr\n(R)=r\n(H)=\n"
                           "(QU)+=k\n(X)=k&s\n(E)%=i2\n(A)=a\n(E)=e\n(I)=i\n(O)=o\n(U)=u\n(M)=m\n(T)=t\n";
const char* const kProsody = "[DURA\xC7\xC3O]\na=80\n_=50\n__=100\n[CHAVES]\nQUE=QU\n[PROS\xD3" "DIA]\n"
                             "TABHERTZ=80,85,90,95,100,105,110,115,120,125\n|QU|=?91\n||..=531\n";

// The flag is set before anything is loaded, so the fixed tables are read at most once per
// process.
void loadFixedTables() {
  static bool loaded = false;
  if (loaded) return;
  loaded = true;
  prosodySetMessageSink(quiet);
  loadLetterRules(fileWith("fixed.nrl", kRules));
  loadExceptions(fileWith("fixed.exc", "CASA=KAZA\n"));
  loadAbbreviations(fileWith("fixed.abr", "sr=senhor\n"));
  loadProsody(fileWith("fixed.pro", kProsody));
  loadDiphoneList(fileWith("fixed.dfn", "_-a\na-_\nr2-_\n"));
}

// Built from pointer and length, so NUL bytes in the input stay in the text.
std::string textOf(const uint8_t* data, size_t size) { return std::string(reinterpret_cast<const char*>(data), size); }

// Runs normalizing, word splitting, pattern assignment, transcription and phone lines in that
// order; the result is dropped, since only the run itself matters.
std::vector<std::string> stages(const std::string& text) {
  std::vector<std::string> entries = assignPatterns(splitWords(normalizeText(text)), true);
  return buildPhoneLines(transcribeWords(entries), 1.0, 0.6);
}

}  // namespace

void fuzzRules(const uint8_t* data, size_t size) {
  loadFixedTables();
  loadLetterRules(fileWith("rules.nrl", textOf(data, size)));
  stages("Casas e queijos, chuva... Xis 123 reis?");
  // The fixed rules are read back so that later inputs, of any target, start from the same tables.
  loadLetterRules(fileWith("fixed.nrl", kRules));
}

void fuzzProsody(const uint8_t* data, size_t size) {
  loadFixedTables();
  loadProsody(fileWith("prosody.pro", textOf(data, size)));
  stages("O que \xE9 isso? Nada, nada.");
  loadProsody(fileWith("fixed.pro", kProsody));
}

void fuzzBrisaText(const uint8_t* data, size_t size) {
  loadFixedTables();
  stages(textOf(data, size));
}
