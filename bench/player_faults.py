#!/usr/bin/env python3
"""ostrel-sim against players that misbehave, measured from outside.

Each run starts ostrel-sim with examples/ostrel.conf (default log level), its player pointed at
a loopback fake server.

interrupt: how long the program takes to exit after SIGINT in each phase of following a player.
It waits until the phase has begun, sends SIGINT and measures the time until the process has
ended (waitpid). Phases:

  dial      the server's accept queue is full, so the kernel drops the SYN and connect hangs
  greeting  the server accepts and never greets
  password  the server greets, reads the password and never answers it
  response  the server greets on both connections, reads "status" and never answers it
  pause     nothing listens; the player waits between two attempts
  idle      connected; the player waits for the next poll and the idle answer

junk-idle: the CPU the program uses while its player answers every "idle" at once with a line
that is no change notice (and polls answer normally), over a number of seconds after the first
junk answer; with the idle requests the server received and the warning lines written.

Usage: bench/player_faults.py [--sim PATH] interrupt [--runs N] [PHASE...]
       bench/player_faults.py [--sim PATH] junk-idle [--seconds N]
The default program is build/src/ostrel/main/ostrel-sim under the repository root.
"""

import argparse
import os
import pathlib
import re
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

ROOT = pathlib.Path(__file__).resolve().parent.parent


class Program:
    """ostrel-sim running with its standard error collected by a thread."""

    def __init__(self, sim, conf, board):
        env = {"PATH": os.environ.get("PATH", ""), "TZ": "UTC0", "HOME": str(board),
               "OSTREL_SIM_DIR": str(board)}
        self.proc = subprocess.Popen([sim, "-config", str(conf)], stderr=subprocess.PIPE,
                                     stdin=subprocess.DEVNULL, env=env)
        self.log = b""
        self.cond = threading.Condition()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for line in self.proc.stderr:
            with self.cond:
                self.log += line
                self.cond.notify_all()

    def wait_for(self, text, limit=30):
        with self.cond:
            return self.cond.wait_for(lambda: text.encode() in self.log, limit)

    def interrupt_and_time(self):
        start = time.monotonic()
        self.proc.send_signal(signal.SIGINT)
        status = self.proc.wait(30)
        return time.monotonic() - start, status


class FakeServer:
    """A loopback listener whose connections each follow `script(conn, index)`."""

    def __init__(self, script, backlog=8, accept=True):
        self.sock = socket.socket()
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(backlog)
        self.port = self.sock.getsockname()[1]
        self.script = script
        self.event = threading.Event()
        self.conns = []
        self.fillers = []
        if accept:
            threading.Thread(target=self._accept, daemon=True).start()

    def _accept(self):
        index = 0
        while True:
            try:
                conn, _ = self.sock.accept()
            except OSError:
                return
            self.conns.append(conn)
            threading.Thread(target=self._serve, args=(conn, index), daemon=True).start()
            index += 1

    def _serve(self, conn, index):
        try:
            self.script(conn, index, self.event)
        except OSError:
            pass

    def fill_queue(self):
        """Connects until the kernel stops completing handshakes for this listener."""
        for _ in range(8):
            s = socket.socket()
            s.setblocking(False)
            s.connect_ex(("127.0.0.1", self.port))
            self.fillers.append(s)
            time.sleep(0.05)

    def close(self):
        for s in self.conns + self.fillers + [self.sock]:
            s.close()


def read_line(conn, buf):
    while b"\n" not in buf[0]:
        chunk = conn.recv(4096)
        if not chunk:
            raise OSError("closed")
        buf[0] += chunk
    line, buf[0] = buf[0].split(b"\n", 1)
    return line.rstrip(b"\r").decode()


def silent(conn, index, event):
    event.set()
    while conn.recv(4096):
        pass


def greet_then_hold_password(conn, index, event):
    conn.sendall(b"OK MPD 0.23.5\n")
    buf = [b""]
    if read_line(conn, buf).startswith("password"):
        event.set()
    while conn.recv(4096):
        pass


def hold_status(conn, index, event):
    conn.sendall(b"OK MPD 0.23.5\n")
    buf = [b""]
    while True:
        line = read_line(conn, buf)
        if line == "status":
            event.set()
        # Nothing is answered: "idle" waits, "status" waits past its time limit.


def serve_connected(conn, index, event):
    conn.sendall(b"OK MPD 0.23.5\n")
    buf = [b""]
    while True:
        line = read_line(conn, buf)
        if line == "status":
            conn.sendall(b"state: stop\nOK\n")
        elif line == "currentsong":
            conn.sendall(b"OK\n")
            event.set()


def junk_idle(conn, index, event):
    """Polls are answered; every idle at once with junk, counted in `event.idles`."""
    conn.sendall(b"OK MPD 0.23.5\n")
    buf = [b""]
    while True:
        line = read_line(conn, buf)
        if line == "status":
            conn.sendall(b"state: stop\nOK\n")
        elif line == "currentsong":
            conn.sendall(b"OK\n")
        elif line == "idle":
            event.idles = getattr(event, "idles", 0) + 1
            event.set()
            conn.sendall(b"junk\n")


def cpu_seconds(pid):
    fields = pathlib.Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def run_junk_idle(sim, seconds):
    server = FakeServer(junk_idle)
    conf_text = (ROOT / "examples" / "ostrel.conf").read_text().replace(
        'host = "localhost:6600"', f'host = "127.0.0.1:{server.port}"')
    with tempfile.TemporaryDirectory(prefix="ostrel-junk-") as tmp:
        work = pathlib.Path(tmp)
        (work / "ostrel.conf").write_text(conf_text)
        (work / "board").mkdir()
        program = Program(sim, work / "ostrel.conf", work / "board")
        try:
            if not server.event.wait(30):
                raise RuntimeError("no idle request:\n" + program.log.decode())
            cpu0, idles0, t0 = cpu_seconds(program.proc.pid), server.event.idles, time.monotonic()
            time.sleep(seconds)
            cpu1, idles1, t1 = cpu_seconds(program.proc.pid), server.event.idles, time.monotonic()
            program.interrupt_and_time()
        finally:
            if program.proc.poll() is None:
                program.proc.kill()
                program.proc.wait()
            server.close()
    log = program.log.decode()
    warnings = log.count('msg="unexpected idle response"')
    dropped = sum(int(n) for n in re.findall(r'msg="unexpected idle response".* dropped=(\d+)', log))
    span = t1 - t0
    print(f"over {span:.1f} s: CPU {100 * (cpu1 - cpu0) / span:.2f} % of a core, "
          f"{(idles1 - idles0) / span:.1f} idle requests/s; whole run: {server.event.idles} idle "
          f"requests, {warnings} warning lines, {dropped} reported dropped")


def run_phase(sim, phase, work):
    conf_text = (ROOT / "examples" / "ostrel.conf").read_text()
    server = None
    if phase == "dial":
        server = FakeServer(silent, backlog=0, accept=False)
        server.fill_queue()
    elif phase == "greeting":
        server = FakeServer(silent)
    elif phase == "password":
        server = FakeServer(greet_then_hold_password)
        conf_text = conf_text.replace('# password = "secret"', 'password = "secret"')
    elif phase == "response":
        server = FakeServer(hold_status)
    elif phase == "idle":
        server = FakeServer(serve_connected)
    if server:
        port = server.port
    else:
        # A port bound but not listening refuses every connection.
        holder = socket.socket()
        holder.bind(("127.0.0.1", 0))
        port = holder.getsockname()[1]
    conf_text = conf_text.replace('host = "localhost:6600"', f'host = "127.0.0.1:{port}"')
    conf = work / "ostrel.conf"
    conf.write_text(conf_text)
    board = work / "board"
    board.mkdir(exist_ok=True)

    program = Program(sim, conf, board)
    try:
        if not program.wait_for("Ostrel controller running"):
            raise RuntimeError("program did not start:\n" + program.log.decode())
        if phase == "dial":
            ok = program.wait_for("connecting to Music Player Daemon")
            time.sleep(0.2)  # connect() is under way by now
        elif phase == "pause":
            ok = program.wait_for("connection failed; retrying")
        else:
            ok = server.event.wait(30)
            if phase == "idle":
                time.sleep(0.3)  # between two polls
        if not ok:
            raise RuntimeError(f"phase {phase} not reached:\n" + program.log.decode())
        seconds, status = program.interrupt_and_time()
        return seconds, status
    finally:
        if program.proc.poll() is None:
            program.proc.kill()
            program.proc.wait()
        if server:
            server.close()
        else:
            holder.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--sim", default=str(ROOT / "build/src/ostrel/main/ostrel-sim"))
    sub = parser.add_subparsers(dest="command", required=True)
    interrupt = sub.add_parser("interrupt")
    interrupt.add_argument("--runs", type=int, default=5)
    interrupt.add_argument("phases", nargs="*",
                           default=["dial", "greeting", "password", "response", "pause", "idle"])
    junk = sub.add_parser("junk-idle")
    junk.add_argument("--seconds", type=float, default=20)
    args = parser.parse_args()
    if args.command == "junk-idle":
        run_junk_idle(args.sim, args.seconds)
        return 0
    print(f"{'phase':<10} {'runs':>4} {'min s':>7} {'median s':>9} {'max s':>7}  exit status")
    worst = 0.0
    for phase in args.phases:
        times = []
        statuses = set()
        for _ in range(args.runs):
            with tempfile.TemporaryDirectory(prefix="ostrel-interrupt-") as tmp:
                seconds, status = run_phase(args.sim, phase, pathlib.Path(tmp))
            times.append(seconds)
            statuses.add(status)
        worst = max(worst, max(times))
        print(f"{phase:<10} {len(times):>4} {min(times):7.3f} {statistics.median(times):9.3f} "
              f"{max(times):7.3f}  {sorted(statuses)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
