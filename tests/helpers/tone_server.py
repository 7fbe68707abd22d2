#!/usr/bin/env python3
"""A 440 Hz tone streamed as MP3 over HTTP on 127.0.0.1, for the recorder's
end-to-end test.

Usage: tone_server.py <encoder>
The encoder is ffmpeg under another name (so that the recorder's
"taskkill /im ffmpeg.exe" leaves it alone); each client gets a stream of its
own, made in real time while it reads.  The server listens on a port the
system chooses and, once it accepts, prints that port and a second one on
one line: the second is bound but never listens, so a link to it is refused
(a dead link no other program can answer by chance).  Later lines count
the seconds of stream each client has been sent ("1 s sent", "2 s sent"
...): a reader that buffers what it records shows nothing of it sooner.
"""
import socket
import subprocess
import sys
import threading

ENCODE = ["-loglevel", "error", "-re", "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100",
          "-c:a", "libmp3lame", "-b:a", "128k", "-f", "mp3", "-"]
SECOND = 128000 // 8  # bytes of the stream a second


def serve(encoder, client):
    with client:
        request = b""
        while b"\r\n\r\n" not in request:
            data = client.recv(4096)
            if not data:
                return
            request += data
        tone = subprocess.Popen([encoder] + ENCODE, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE)
        try:
            client.sendall(b"HTTP/1.0 200 OK\r\nContent-Type: audio/mpeg\r\n\r\n")
            sent = 0
            while True:
                chunk = tone.stdout.read1(4096)
                if not chunk:
                    break
                client.sendall(chunk)
                if (sent + len(chunk)) // SECOND > sent // SECOND:
                    print("%d s sent" % ((sent + len(chunk)) // SECOND), flush=True)
                sent += len(chunk)
        except OSError:
            pass  # the recorder hung up: that ends this stream
        finally:
            tone.kill()
            tone.wait()


def main():
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(8)
    refused = socket.socket()
    refused.bind(("127.0.0.1", 0))
    print(listener.getsockname()[1], refused.getsockname()[1], flush=True)
    while True:
        client, _ = listener.accept()
        threading.Thread(target=serve, args=(sys.argv[1], client), daemon=True).start()


if __name__ == "__main__":
    main()
