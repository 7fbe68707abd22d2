// The channel table and the line operations on file channels.  Owns the ten
// FileChannel records and the files they hold; socket channels are opened
// and read by the network module, which owns their connections and readers.
//
// Text lines are written with CR LF.  Reading takes CR LF, LF or a lone CR
// as the end of a line (files from every family of systems read the same,
// and no byte but the line end is dropped); a last line without a line end
// is still a line, and the end of file is reached when no byte is left.  A
// file is read in blocks; once its end has been met it stays there, as a
// text file of the C library does.
//
// ESCREVE's text is kept in the channel's buffer and sent out in blocks:
// when the buffer is full, at FECHA, before a command that may wait, start
// a program or look at files, before a block of any channel is read, when
// the oldest text kept is 100 ms old, when the program ends and when a
// signal ends it.  So other programs and the script's own file commands
// see every line written before them, and a program killed outright loses
// at most the last 100 ms.  CHECA right after ESCREVE sends the buffer out
// and reports the real outcome; an error met by a later sending is kept
// for the channel's next ESCREVE (its status) and for FECHA (which fails).
//
// Status codes are the I/O results scripts know from the Windows runtime:
//   0   success                1   end of file (reads)
//   2   file not found         ENOENT
//   3   path not found         ENOTDIR, ENAMETOOLONG, ELOOP
//   4   too many open files    EMFILE, ENFILE
//   5   access denied          EACCES, EPERM, EROFS, EISDIR, ETXTBSY, EBUSY
//   100 disk read error        any other failure of a read
//   101 disk write error       any other failure of a write (ENOSPC, EIO...)
//   103 file not open          104 not open for input   105 not open for output
#include "interpreter/channels.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <unistd.h>
#include <utility>

#include "base/files.h"
#include "base/clock.h"
#include "platform/ending/ending.h"
#include "base/paths.h"

FileChannel fileChannels[kChannelCount];

namespace {
// Until the network commands give theirs, a socket channel fails every
// read and write, as one with no connection does.
int noSocketLine(FileChannel&, std::string&) { return 1; }
int noSocketWrite(FileChannel&, const std::string&, bool) { return 1; }
void noSocketClose(FileChannel&) {}
const SocketChannelOps kNoSocketOps = {noSocketLine, noSocketWrite, noSocketClose};
const SocketChannelOps* socketOps = &kNoSocketOps;
}  // namespace

void setSocketChannelOps(const SocketChannelOps* ops) { socketOps = ops ? ops : &kNoSocketOps; }
bool channelWritesPending = false;

namespace {

constexpr size_t kBufferSize = 64 * 1024;
constexpr uint64_t kFlushAgeMs = 100;

// One channel's block of file data: read ahead, or written and not yet sent
// out.  The written count changes only after its bytes are in place, and
// `sending` is set while they go out, so the ending hook, which may run
// between any two statements, sends whole texts and nothing twice.
struct ChannelBuffer {
  std::unique_ptr<char[]> data;
  size_t start = 0, end = 0;  // reading: the bytes not yet taken
  bool atEnd = false;         // reading: the end of the file was met
  std::atomic<size_t> pending{0};
  std::atomic<bool> sending{false};
  int deferredError = 0;  // writing: an error of a sending nobody was told of
};

ChannelBuffer buffers[kChannelCount];
uint64_t oldestPendingMs = 0;
int unconfirmedChannel = -1;  // the channel of the last buffered write, until
                              // its outcome is known

int ioResultOf(int error, int otherwise) {
  switch (error) {
    case ENOENT: return kIoFileNotFound;
    case ENOTDIR: case ENAMETOOLONG: case ELOOP: return kIoPathNotFound;
    case EMFILE: case ENFILE: return kIoTooManyFiles;
    case EACCES: case EPERM: case EROFS: case EISDIR: case ETXTBSY: case EBUSY:
      return kIoAccessDenied;
    default: return otherwise;
  }
}

bool isChannel(int channel) { return channel >= 0 && channel < kChannelCount; }

int openForAppending(const std::string& name) {
  return open(hostPath(name).c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
}

// Runs inside a signal handler: write() only.
void sendOutOnEnding() {
  for (int channel = 0; channel < kChannelCount; channel++) {
    ChannelBuffer& b = buffers[channel];
    size_t n = b.pending.load();
    if (n == 0 || b.sending.load() || fileChannels[channel].fileHandle < 0) continue;
    writeAll(fileChannels[channel].fileHandle, b.data.get(), n);
  }
}

void watchTheEnd() {
  static bool watching = false;
  if (watching) return;
  watching = true;
  std::atexit(flushChannelWrites);
  addEndingHook(sendOutOnEnding);
}

// Sends out one channel's buffer; the status of the sending.
int sendOut(int channel) {
  ChannelBuffer& b = buffers[channel];
  size_t n = b.pending.load();
  if (n == 0) return 0;
  b.sending = true;
  errno = 0;
  bool ok = writeAll(fileChannels[channel].fileHandle, b.data.get(), n);
  int error = errno;
  b.pending = 0;
  b.sending = false;
  return ok ? 0 : ioResultOf(error, kIoWriteError);
}

char* bufferOf(int channel) {
  ChannelBuffer& b = buffers[channel];
  if (!b.data) b.data.reset(new char[kBufferSize]);
  return b.data.get();
}

// Adds text to a write buffer; a text that does not fit sends the buffer
// out first, and one as large as the buffer goes out directly.  The status
// of what had to be sent now.
int addToBuffer(int channel, std::string_view text) {
  ChannelBuffer& b = buffers[channel];
  size_t held = b.pending.load();
  if (held + text.size() > kBufferSize) {
    if (int status = sendOut(channel)) return status;
    held = 0;
  }
  if (text.size() >= kBufferSize) {
    errno = 0;
    return writeAll(fileChannels[channel].fileHandle, text.data(), text.size()) ? 0
                                                                                : ioResultOf(errno, kIoWriteError);
  }
  std::memcpy(bufferOf(channel) + held, text.data(), text.size());
  b.pending = held + text.size();
  if (!channelWritesPending && !text.empty()) {
    channelWritesPending = true;
    oldestPendingMs = clockMonotonicMs();
  }
  return 0;
}

void forgetBuffer(int channel) {
  ChannelBuffer& b = buffers[channel];
  b.start = b.end = 0;
  b.atEnd = false;
  b.pending = 0;
  b.deferredError = 0;
  if (unconfirmedChannel == channel) unconfirmedChannel = -1;
}

}  // namespace

void resetChannels() { closeAllChannels(); }

bool openFileChannel(int channel, const std::string& name, bool append) {
  if (!isChannel(channel)) return false;
  closeChannel(channel);
  int fd = append ? openForAppending(name) : openSourceFile(name);
  if (fd < 0) return false;
  FileChannel& c = fileChannels[channel];
  forgetBuffer(channel);
  c.fileHandle = fd;
  c.forWriting = append;
  c.isSocket = false;
  c.isOpen = true;
  if (append) watchTheEnd();
  return true;
}

bool closeChannel(int channel) {
  if (!isChannel(channel)) return false;
  FileChannel& c = fileChannels[channel];
  bool ok = true;
  if (c.isOpen && c.isSocket) socketOps->close(c);
  if (c.isOpen && !c.isSocket && c.fileHandle >= 0) {
    int status = sendOut(channel);
    ok = status == 0 && buffers[channel].deferredError == 0;
    ok = close(c.fileHandle) == 0 && ok;
  }
  forgetBuffer(channel);
  c.fileHandle = -1;
  c.isOpen = false;
  c.isSocket = false;
  return ok;
}

void closeAllChannels() {
  for (int channel = 0; channel < kChannelCount; channel++) closeChannel(channel);
}

void flushChannelWrites() {
  if (!channelWritesPending) return;
  for (int channel = 0; channel < kChannelCount; channel++)
    if (int status = sendOut(channel)) buffers[channel].deferredError = status;
  channelWritesPending = false;
  unconfirmedChannel = -1;
}

void flushOldChannelWrites() {
  if (channelWritesPending && clockMonotonicMs() - oldestPendingMs >= kFlushAgeMs) flushChannelWrites();
}

int confirmedStatus(int status) {
  int channel = std::exchange(unconfirmedChannel, -1);
  if (channel < 0) return status;
  int sent = sendOut(channel);
  int kept = std::exchange(buffers[channel].deferredError, 0);
  if (status) return status;
  return sent ? sent : kept;
}

int channelWriteBuffered(int channel, const std::string& text, bool lineEnd) {
  if (!isChannel(channel) || !fileChannels[channel].isOpen) return kIoNotOpen;
  FileChannel& c = fileChannels[channel];
  if (c.isSocket) {
    flushChannelWrites();
    return socketOps->write(c, text, lineEnd);
  }
  if (!c.forWriting) return kIoNotForOutput;
  int status = std::exchange(buffers[channel].deferredError, 0);
  int now = addToBuffer(channel, text);
  if (!now && lineEnd) now = addToBuffer(channel, "\r\n");
  unconfirmedChannel = channel;
  return status ? status : now;
}

int channelWrite(int channel, const std::string& text, bool lineEnd) {
  int status = channelWriteBuffered(channel, text, lineEnd);
  if (unconfirmedChannel != channel) return status;
  unconfirmedChannel = -1;
  int sent = sendOut(channel);
  return status ? status : sent;
}

// Reads the next block of a file channel; false on an error (errno tells).
// What other channels hold is sent out first, so a file the script writes
// through another channel reads as written.
static bool readBlock(int channel) {
  ChannelBuffer& b = buffers[channel];
  b.start = b.end = 0;
  if (b.atEnd) return true;
  flushChannelWrites();
  errno = 0;
  long n = readSome(fileChannels[channel].fileHandle, bufferOf(channel), kBufferSize);
  if (n < 0) return false;
  b.end = static_cast<size_t>(n);
  b.atEnd = n == 0;
  return true;
}

// The first CR or LF in [p, end), or end.
static const char* lineEnd(const char* p, const char* end) {
  const char* lf = static_cast<const char*>(std::memchr(p, '\n', end - p));
  if (!lf) lf = end;
  const char* cr = static_cast<const char*>(std::memchr(p, '\r', lf - p));
  return cr ? cr : lf;
}

// A failed read leaves nothing behind, so the next LE tries again.
static int readFailure() { return ioResultOf(errno, kIoReadError); }

int channelReadLine(int channel, std::string& line) {
  line.clear();
  if (!isChannel(channel) || !fileChannels[channel].isOpen) return kIoNotOpen;
  FileChannel& c = fileChannels[channel];
  if (c.isSocket) {
    flushChannelWrites();  // the wait for a line may be long
    return socketOps->readLine(c, line);
  }
  if (c.forWriting) return kIoNotForInput;
  unconfirmedChannel = -1;
  ChannelBuffer& b = buffers[channel];
  if (b.start == b.end && !readBlock(channel)) return readFailure();
  if (b.start == b.end) return kIoEndOfFile;
  for (;;) {
    const char* data = b.data.get();
    const char* stop = lineEnd(data + b.start, data + b.end);
    line.append(data + b.start, stop);
    b.start = stop - data;
    if (b.start < b.end) {
      b.start++;
      if (*stop != '\r') return 0;
      // After a CR, a LF that follows belongs to the same line end.
      if (b.start == b.end && !readBlock(channel)) return readFailure();
      if (b.start < b.end && b.data[b.start] == '\n') b.start++;
      return 0;
    }
    if (!readBlock(channel)) return readFailure();
    if (b.start == b.end) return 0;  // a last line without a line end
  }
}
