"""A loopback stand-in for MPD for the bench scripts: it greets, answers "status" and
"currentsong" with what the script holds (the state may change while it runs), keeps "idle"
unanswered, answers OK to every other command and hands each such command, with the
CLOCK_MONOTONIC time it arrived, to `on_command`."""

import socket
import threading
import time


class FakeMpd:
    def __init__(self, state="play", on_command=None,
                 song=b"file: a.flac\nTitle: A\nduration: 100.000\n"):
        self.sock = socket.socket()
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(8)
        self.addr = "127.0.0.1:%d" % self.sock.getsockname()[1]
        self.state = state
        self.song = song
        self.on_command = on_command
        threading.Thread(target=self.accept, daemon=True).start()

    def accept(self):
        while True:
            conn, _ = self.sock.accept()
            threading.Thread(target=self.serve, args=(conn,), daemon=True).start()

    def serve(self, conn):
        conn.sendall(b"OK MPD 0.23.5\n")
        buf = b""
        while True:
            data = conn.recv(4096)
            if not data:
                return
            buf += data
            while b"\n" in buf:
                line, buf = buf.split(b"\n", 1)
                line = line.rstrip(b"\r").decode()
                now = time.monotonic_ns()
                if line == "status":
                    conn.sendall(("volume: 50\nstate: %s\nelapsed: 10.000\nOK\n"
                                  % self.state).encode())
                elif line == "currentsong":
                    conn.sendall(self.song + b"OK\n")
                elif line != "idle":
                    if self.on_command:
                        self.on_command(now, line)
                    conn.sendall(b"OK\n")
