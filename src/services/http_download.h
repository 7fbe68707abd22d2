// The HTTP downloader: one address fetched with HTTP/1.0 GET into a file,
// over the socket module or, for "https" addresses, the TLS channel;
// resuming a partial file, following redirections, and the keys and the
// spoken progress report while the body comes.  Owns nothing beyond one
// call: the connection, the reader and the file are released before it
// returns.  Also the pieces it is made of that need no network (address,
// status and header parsing, the report's texts, percent-encoding).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// True when the whole body arrived (or, with no length announced, until
// the server closed); messages through sayLine, the report through speakText.
bool downloadFile(const std::string& address, const std::string& fileName, bool tick,
                  const std::string& cookie, const std::string& agent);

// Letters, digits and "-._~" kept; every other byte as "%" and two
// upper-case hexadecimal digits.
std::string urlEncode(const std::string& text);

// An address taken apart.  The port is the one written, else 80 or 443.
struct HttpAddress {
  bool secure = false;
  std::string host;
  int port = 0;
  std::string path;  // begins with "/"
};
// An address is "host[:port]", or "[IPv6 address][:port]" (the host then
// held without its brackets).
// False for an address that cannot be fetched: longer than 999 characters
// after its scheme, or a port that is not a number from 1 to 65535.
bool parseAddress(const std::string& address, HttpAddress& out);
// The host as the Host header and addresses write it: an IPv6 address in brackets.
std::string hostHeader(const HttpAddress& address);
// The address a Location value points to from the current one: an absolute
// address as it is; "//host...", "/path", "?query" and relative paths
// against the current address.
std::string resolveLocation(const HttpAddress& current, const std::string& location);

// The three digits after the first blank of a status line; -1 when there are none.
int statusOf(const std::string& line);

// What the header lines of one answer said.
struct ResponseHead {
  bool redirected = false;  // a Location header came
  std::string location;     // the first one's value
  int64_t length = 0;       // Content-Length; 0 when none came
  bool lengthSeen = false;
  bool lengthValid = true;  // false once a Content-Length was not a number or differed from another
};
void readHeaderLine(const std::string& line, ResponseHead& head);

// The texts of the Enter key's report, in the order they are spoken (the
// last one empty, which ends the report).  size: the file's current size;
// total: what the file will hold; 0 when no length was announced.
std::vector<std::string> progressTexts(int64_t size, int64_t total, const std::string& fileName,
                                       char separator);
// How long a download waits for the server's next byte before it gives up,
// and how long a wait for data lasts before the keys are answered during it
// (they are answered after every block as well).
void setDownloadWaits(unsigned silenceMs, unsigned keyPatienceMs);

// A number in the general format: `digits` significant digits, fixed or with
// an exponent of at least `exponentDigits` digits, trailing zeros dropped.
std::string generalNumber(double value, int digits, int exponentDigits, char separator);
