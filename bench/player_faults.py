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
  stream-status  the server answers "status" with distinct keys without end, in large
            batches, so that the program always finds more to read
  stream-same    the same with one line repeated, so that memory stays flat
  stream-idle    the server answers the polls, and "idle" with change notices without end
The stream phases send the signal 50 ms after the server has read the command it streams to.

junk-idle: the CPU the program uses while its player answers every "idle" at once with a line
that is no change notice (and polls answer normally), over a number of seconds after the first
junk answer; with the idle requests the server received and the warning lines written.

endless-keys: the program's peak resident memory (VmHWM) while its server answers every
"status" with distinct keys without end, sampled for a number of seconds after the first
"status" (or until the resident memory passes --rss-limit MiB, when the measurement stops and
the program is killed); with the "status" requests the server received.

Usage: bench/player_faults.py [--sim PATH] interrupt [--runs N] [PHASE...]
       bench/player_faults.py [--sim PATH] junk-idle [--seconds N]
       bench/player_faults.py [--sim PATH] endless-keys [--seconds N] [--rss-limit MIB]
The default program is build/src/ostrel/main/ostrel-sim under the repository root.
"""

import argparse
import contextlib
import math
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

    def interrupt_and_time(self, give_up=30, rss_limit_mib=1024):
        """Seconds from SIGINT to the end and the exit status; a program still running after
        `give_up` seconds, or whose resident memory passes `rss_limit_mib`, is killed and
        reported as taking for ever ("killed")."""
        start = time.monotonic()
        self.proc.send_signal(signal.SIGINT)
        while self.proc.poll() is None:
            if (time.monotonic() - start > give_up
                    or memory_kib(self.proc.pid, "VmRSS") > rss_limit_mib * 1024):
                self.proc.kill()
                self.proc.wait()
                return math.inf, "killed"
            time.sleep(0.002)
        return time.monotonic() - start, self.proc.returncode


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


def answer_polls(conn, event, on_idle):
    """Greets and answers the polls; every "idle" is left to on_idle(conn, event)."""
    conn.sendall(b"OK MPD 0.23.5\n")
    buf = [b""]
    while True:
        line = read_line(conn, buf)
        if line == "status":
            conn.sendall(b"state: stop\nOK\n")
        elif line == "currentsong":
            conn.sendall(b"OK\n")
        elif line == "idle":
            on_idle(conn, event)


def junk_idle(conn, index, event):
    """Polls are answered; every idle at once with junk, counted in `event.idles`."""
    def junk(conn, event):
        event.idles = getattr(event, "idles", 0) + 1
        event.set()
        conn.sendall(b"junk\n")
    answer_polls(conn, event, junk)


def stream_batches(conn, batch):
    """Sends batch(0), batch(1), ... until the connection fails: many lines in each, so that
    the program always finds more to read."""
    i = 0
    while True:
        conn.sendall(batch(i))
        i += 1


def distinct_keys(i):
    return "".join(f"key{i * 1000 + k}: value\n" for k in range(1000)).encode()


SAME_KEY = b"volume: 100\n" * 4096


def stream_status(conn, index, event, batch=distinct_keys):
    """Every "status" is answered by `batch` without end; "idle" waits."""
    conn.sendall(b"OK MPD 0.23.5\n")
    buf = [b""]
    while True:
        if read_line(conn, buf) == "status":
            event.statuses = getattr(event, "statuses", 0) + 1
            event.set()
            stream_batches(conn, batch)


def stream_same(conn, index, event):
    stream_status(conn, index, event, lambda i: SAME_KEY)


NOTICES = b"changed: player\n" * 4096


def stream_idle(conn, index, event):
    """Polls are answered; "idle" with change notices without end."""
    def notices(conn, event):
        event.set()
        stream_batches(conn, lambda i: NOTICES)
    answer_polls(conn, event, notices)


def memory_kib(pid, field):
    try:
        text = pathlib.Path(f"/proc/{pid}/status").read_text()
    except OSError:
        return 0  # ended meanwhile
    for line in text.splitlines():
        if line.startswith(field + ":"):
            return int(line.split()[1])
    return 0


@contextlib.contextmanager
def following(sim, server):
    """ostrel-sim with examples/ostrel.conf, its player pointed at `server`, in a temporary
    directory; killed if it still runs at the end, and the server closed."""
    conf_text = (ROOT / "examples" / "ostrel.conf").read_text().replace(
        'host = "localhost:6600"', f'host = "127.0.0.1:{server.port}"')
    with tempfile.TemporaryDirectory(prefix="ostrel-faults-") as tmp:
        work = pathlib.Path(tmp)
        (work / "ostrel.conf").write_text(conf_text)
        (work / "board").mkdir()
        program = Program(sim, work / "ostrel.conf", work / "board")
        try:
            yield program
        finally:
            if program.proc.poll() is None:
                program.proc.kill()
                program.proc.wait()
            server.close()


def run_endless_keys(sim, seconds, rss_limit_mib):
    server = FakeServer(stream_status)
    limited = False
    exit_line = ""
    with following(sim, server) as program:
        pid = program.proc.pid
        if not server.event.wait(30):
            raise RuntimeError("no status request:\n" + program.log.decode())
        start_hwm = memory_kib(pid, "VmHWM")
        t0 = time.monotonic()
        while time.monotonic() - t0 < seconds:
            if memory_kib(pid, "VmRSS") > rss_limit_mib * 1024:
                limited = True
                break
            time.sleep(0.05)
        span = time.monotonic() - t0
        peak = memory_kib(pid, "VmHWM")
        if not limited:
            exit_s, status = program.interrupt_and_time()
            exit_line = f"; exit after SIGINT {exit_s:.3f} s, status {status}"
    log = program.log.decode()
    bounded = sum(1 for line in log.splitlines()
                  if 'msg="command response read failed"' in line and "response longer than" in line)
    note = f" (passed {rss_limit_mib} MiB: stopped and killed)" if limited else ""
    print(f"over {span:.1f} s: VmHWM {start_hwm / 1024:.1f} MiB when sampling began, "
          f"{peak / 1024:.1f} MiB peak{note}; {getattr(server.event, 'statuses', 0)} status "
          f"requests, {bounded} answers given up at a bound{exit_line}")


def cpu_seconds(pid):
    fields = pathlib.Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def run_junk_idle(sim, seconds):
    server = FakeServer(junk_idle)
    with following(sim, server) as program:
        if not server.event.wait(30):
            raise RuntimeError("no idle request:\n" + program.log.decode())
        cpu0, idles0, t0 = cpu_seconds(program.proc.pid), server.event.idles, time.monotonic()
        time.sleep(seconds)
        cpu1, idles1, t1 = cpu_seconds(program.proc.pid), server.event.idles, time.monotonic()
        program.interrupt_and_time()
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
    elif phase == "stream-status":
        server = FakeServer(stream_status)
    elif phase == "stream-same":
        server = FakeServer(stream_same)
    elif phase == "stream-idle":
        server = FakeServer(stream_idle)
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
            elif phase.startswith("stream-"):
                time.sleep(0.05)  # the answer is under way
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
                           default=["dial", "greeting", "password", "response", "pause", "idle",
                                    "stream-status", "stream-same", "stream-idle"])
    junk = sub.add_parser("junk-idle")
    junk.add_argument("--seconds", type=float, default=20)
    keys = sub.add_parser("endless-keys")
    keys.add_argument("--seconds", type=float, default=10)
    keys.add_argument("--rss-limit", type=int, default=1024, help="MiB")
    args = parser.parse_args()
    if args.command == "junk-idle":
        run_junk_idle(args.sim, args.seconds)
        return 0
    if args.command == "endless-keys":
        run_endless_keys(args.sim, args.seconds, args.rss_limit)
        return 0
    print(f"{'phase':<13} {'runs':>4} {'min s':>7} {'median s':>9} {'max s':>7}  exit status")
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
        print(f"{phase:<13} {len(times):>4} {min(times):7.3f} {statistics.median(times):9.3f} "
              f"{max(times):7.3f}  {sorted(statuses, key=str)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
