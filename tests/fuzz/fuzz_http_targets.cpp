// Fuzz target body for the downloader's reading of an answer: the first
// line as a status line and as an address, the following lines as headers
// up to an empty line or the first Location, which is resolved against an
// address and taken apart again; the length through the progress report.
// What the parsers promise is checked, so a wrong result stops the run too.
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_targets.h"
#include "services/http_download.h"

namespace {

std::vector<std::string> linesOf(const uint8_t* data, size_t size) {
  std::vector<std::string> lines(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == '\n') lines.emplace_back();
    else lines.back() += char(data[i]);
  }
  for (std::string& line : lines)
    if (!line.empty() && line.back() == '\r') line.pop_back();
  return lines;
}

void require(bool promise) {
  if (!promise) std::abort();
}

void takeApart(const std::string& address) {
  HttpAddress a;
  if (!parseAddress(address, a)) return;
  require(!a.path.empty() && a.path[0] == '/');
  require(a.port >= 1 && a.port <= 65535);
  require(a.host.find_first_of("/?") == std::string::npos);
}

int hexValue(char c) { return c <= '9' ? c - '0' : c - 'A' + 10; }

// The encoding holds no blank, line end or slash, and decodes back to the text.
void encode(const std::string& text) {
  std::string encoded = urlEncode(text), decoded;
  require(encoded.find_first_of(" \r\n/") == std::string::npos);
  for (size_t i = 0; i < encoded.size(); ++i) {
    if (encoded[i] != '%') {
      decoded += encoded[i];
      continue;
    }
    require(i + 2 < encoded.size());
    decoded += char(hexValue(encoded[i + 1]) * 16 + hexValue(encoded[i + 2]));
    i += 2;
  }
  require(decoded == text);
}

}  // namespace

void fuzzHttpHead(const uint8_t* data, size_t size) {
  std::vector<std::string> lines = linesOf(data, size);
  int status = statusOf(lines[0]);
  require(status >= -1 && status <= 999);
  takeApart(lines[0]);
  encode(lines[0]);
  ResponseHead head;
  for (size_t i = 1; i < lines.size() && !lines[i].empty() && !head.redirected; ++i) readHeaderLine(lines[i], head);
  require(head.length >= 0);
  HttpAddress current;
  require(parseAddress("http://h:8080/a/b?c=1", current));
  if (head.redirected) takeApart(resolveLocation(current, head.location));
  if (head.lengthValid) progressTexts(int64_t(size), head.length, "f.bin", ',');
}
