// TRAZDAREDE (a download into a file, its outcome into a variable) and HTTP
// (a variable percent-encoded in place).  Owns no state; the download is
// the downloader's.
#include "interpreter/command_handlers.h"

#include <string>

#include "base/text.h"
#include "interpreter/values.h"
#include "services/http_download.h"

// The download's failure is the script's to test: the command succeeds
// whenever its arguments could be read.
bool cmdTrazdarede(std::string_view args) {
  std::string address, file, tick, agent, cookie;
  int slot = 0;
  if (trimView(args).empty()) return false;
  if (!readValue(args, address) || !readValue(args, file) || !readValue(args, tick) || !readValue(args, agent))
    return false;
  readValue(args, cookie);  // the variable must still follow
  if (!readVariable(args, slot) || (tick != "0" && tick != "1")) return false;
  bool downloaded = downloadFile(address, file, tick == "1", cookie, agent);
  variable(slot) = intToText(downloaded ? 0 : 1);
  return true;
}

// The value is read first, then the same argument must name a variable.
bool cmdHttp(std::string_view args) {
  std::string_view target = args;
  std::string value;
  int slot = 0;
  if (!readValue(args, value) || !readVariable(target, slot)) return false;
  variable(slot) = urlEncode(value);
  return true;
}
