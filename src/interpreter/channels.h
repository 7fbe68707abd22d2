// The ten channels "#0" to "#9" that scripts read and write: each a file or
// a network connection.  ESCREVE and LE reach them through the line
// operations below; the network commands open their socket channels in the
// same table.
#pragma once

#include <string>

constexpr int kChannelCount = 10;

struct FileChannel {
  bool isOpen = false;
  bool isSocket = false;
  int socketHandle = -1;        // socket channels: the connection
  void* lineReader = nullptr;   // socket channels: the line-buffered receiver
  int fileHandle = -1;          // file channels: the open file
  bool forWriting = false;      // file channels: opened for appending
};

extern FileChannel fileChannels[kChannelCount];

// What a socket channel's line operations do.  The network commands, which
// sit above the channel table, give them when they open a socket channel:
// a channel is a socket only after that (until then, or after null, a
// socket channel fails its reads and writes).
struct SocketChannelOps {
  int (*readLine)(FileChannel& channel, std::string& line);
  int (*write)(FileChannel& channel, const std::string& text, bool lineEnd);
  void (*close)(FileChannel& channel);
};
void setSocketChannelOps(const SocketChannelOps* ops);

// Closes whatever the channels hold (written text is kept) and marks them free.
void resetChannels();
// Writes text (and CR LF when lineEnd) to an open channel; returns the status
// code: 0 when written, otherwise the I/O result (1 for a socket that failed).
int channelWrite(int channel, const std::string& text, bool lineEnd);
// The same for ESCREVE: the text of a file channel joins the channel's
// buffer, which goes out when it is full, at FECHA, before any command that
// may wait, start a program or look at files (flushChannelWrites), when the
// oldest text in it is 100 ms old (flushOldChannelWrites), when the program
// ends and when a signal ends it.  The status is 0, or the error a flush of
// this channel met since its last write.
int channelWriteBuffered(int channel, const std::string& text, bool lineEnd);
// Sends out every channel's buffered text.  An error is kept for the
// channel's next write or close.
void flushChannelWrites();
// True while some channel holds text not yet sent out: the checks that
// follow are then worth their cost.
extern bool channelWritesPending;
// Sends out the buffers when their oldest text is 100 ms old or more.
void flushOldChannelWrites();
// For CHECA: when the last channel operation was a buffered write, sends
// out its channel and answers the real outcome of the writes (0 or the I/O
// error); otherwise the status as it stands.
int confirmedStatus(int status);
// Reads one line (without its line end) from an open channel; returns the
// status code: 0 when a line came, 1 at end of file (line empty), otherwise
// the I/O result.
int channelReadLine(int channel, std::string& line);
// Closes every open channel, writing out what is buffered (end of program).
void closeAllChannels();

// Binds a channel to a file, closing what it held first.  Append mode writes
// at the end of the file and creates it when missing; otherwise the file is
// read from its start.  False when the file cannot be opened (the channel is
// then free).
bool openFileChannel(int channel, const std::string& name, bool append);
// Frees the channel; false when closing reported an I/O error.  A channel
// that is not open closes without error.
bool closeChannel(int channel);

// I/O result codes of channel operations, as CHECA reports them.
constexpr int kIoEndOfFile = 1;
constexpr int kIoFileNotFound = 2;
constexpr int kIoPathNotFound = 3;
constexpr int kIoTooManyFiles = 4;
constexpr int kIoAccessDenied = 5;
constexpr int kIoReadError = 100;
constexpr int kIoWriteError = 101;
constexpr int kIoNotOpen = 103;
constexpr int kIoNotForInput = 104;
constexpr int kIoNotForOutput = 105;
