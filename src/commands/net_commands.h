// The script's network commands: INTERNET, CONECTA, ATIVASSL, SERVE,
// OBSERVA and IP; and what the channel table asks of a socket channel
// (its line reads and writes, its close).
#pragma once

#include <string>

struct FileChannel;

// A line read within 30 seconds: 0, else 1 (the line holds what came).
int socketChannelReadLine(FileChannel& channel, std::string& line);
// 0 when sent, else 1.
int socketChannelWrite(FileChannel& channel, const std::string& text, bool lineEnd);
// The reader and the connection go; so does a request for TLS.
void socketChannelClose(FileChannel& channel);
