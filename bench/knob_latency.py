#!/usr/bin/env python3
"""The knob of ostrel-sim, measured from outside.

latency: the time from a line written to OSTREL_SIM_INPUT (one detent, "cw" or "ccw") until
the loopback fake MPD has read the "setvol" it causes, over a number of detents a few hundred
milliseconds apart (so that each goes alone, not added up with the next). The path is the
whole of the daemon's: the pipe's reader, the virtual board's encoder and its edges, the knob's
thread and its decoder, the main loop, the player's controls and its connection thread. Both
ends read CLOCK_MONOTONIC.

idle: the CPU time (user + system) of the knob's thread, and of the whole program, while nobody
touches the knob, over a number of seconds, read from /proc/<pid>/task/<tid>/stat; the thread
sleeps in the kernel, so its own figure stays at 0 ticks.

Each run starts ostrel-sim with examples/ostrel-controls.conf at the default log level, its
player pointed at the fake server and its audio at /dev/zero, the terminal view off.

Usage: bench/knob_latency.py [--sim PATH] [--detents N] [--idle-seconds S]
The default program is build-release/src/ostrel/main/ostrel-sim under the repository root.
"""

import argparse
import os
import pathlib
import statistics
import subprocess
import sys
import tempfile
import threading
import time

ROOT = pathlib.Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "bench"))
from fake_mpd import FakeMpd  # noqa: E402


class Setvols:
    """The "setvol" lines the fake MPD read, with the times they arrived."""

    def __init__(self):
        self.lock = threading.Condition()
        self.setvols = []  # (monotonic ns, line)

    def note(self, now, line):
        if line.startswith("setvol"):
            with self.lock:
                self.setvols.append((now, line))
                self.lock.notify_all()

    def wait_setvols(self, count, timeout=10):
        deadline = time.monotonic() + timeout
        with self.lock:
            while len(self.setvols) < count:
                left = deadline - time.monotonic()
                if left <= 0:
                    return None
                self.lock.wait(left)
            return self.setvols[count - 1]


def configuration(addr):
    text = (ROOT / "examples" / "ostrel-controls.conf").read_text()
    text = text.replace('host = "localhost:6600"', 'host = "%s"' % addr)
    text = text.replace('type     = "fifo"\n  path     = "/tmp/mpd.fifo"',
                        'type     = "file"\n  path     = "/dev/zero"')
    return text


def cpu_ticks(path):
    fields = pathlib.Path(path).read_text().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime, stime


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--sim", default=str(ROOT / "build-release/src/ostrel/main/ostrel-sim"))
    parser.add_argument("--detents", type=int, default=50)
    parser.add_argument("--idle-seconds", type=float, default=10)
    args = parser.parse_args()

    seen = Setvols()
    server = FakeMpd(state="play", on_command=seen.note)
    with tempfile.TemporaryDirectory() as work:
        work = pathlib.Path(work)
        (work / "ostrel.conf").write_text(configuration(server.addr))
        fifo = work / "input"
        os.mkfifo(fifo)
        env = {"PATH": os.environ.get("PATH", ""), "TZ": "UTC0", "HOME": str(work),
               "OSTREL_SIM_TERMINAL": "0", "OSTREL_SIM_INPUT": str(fifo)}
        program = subprocess.Popen([args.sim, "-config", str(work / "ostrel.conf")], env=env,
                                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.PIPE, text=True)
        try:
            # Wait for the knob's thread and for two polls, so that the controller knows the
            # volume.
            knob = None
            deadline = time.monotonic() + 30
            while knob is None and time.monotonic() < deadline:
                for task in pathlib.Path("/proc/%d/task" % program.pid).iterdir():
                    if (task / "comm").read_text().strip() == "knob":
                        knob = task
                time.sleep(0.05)
            if knob is None:
                sys.exit("no thread named knob")
            time.sleep(2.5)

            writer = os.open(fifo, os.O_WRONLY)
            latencies = []
            for i in range(args.detents):
                before = len(seen.setvols)
                sent = time.monotonic_ns()
                os.write(writer, b"cw\n" if i % 2 == 0 else b"ccw\n")
                got = seen.wait_setvols(before + 1)
                if got is None:
                    sys.exit("no setvol for detent %d" % i)
                latencies.append((got[0] - sent) / 1e6)
                time.sleep(0.3)
            os.close(writer)
            latencies.sort()
            print("latency, event to command on the socket, %d detents: median %.2f ms, "
                  "90%% %.2f ms, max %.2f ms" % (
                      len(latencies), statistics.median(latencies),
                      latencies[int(len(latencies) * 0.9) - 1], latencies[-1]))

            time.sleep(1)
            hz = os.sysconf("SC_CLK_TCK")
            thread0 = cpu_ticks(knob / "stat")
            process0 = cpu_ticks("/proc/%d/stat" % program.pid)
            time.sleep(args.idle_seconds)
            thread1 = cpu_ticks(knob / "stat")
            process1 = cpu_ticks("/proc/%d/stat" % program.pid)
            print("idle for %.0f s: knob thread %d ticks (%.3f s CPU), whole program %d ticks "
                  "(%.3f s CPU), %d ticks a second" % (
                      args.idle_seconds, thread1 - thread0, (thread1 - thread0) / hz,
                      process1 - process0, (process1 - process0) / hz, hz))
            state = (knob / "stat").read_text().rsplit(")", 1)[1].split()[0]
            wchan = (knob / "wchan").read_text().strip() if (knob / "wchan").exists() else "?"
            print("knob thread state %s, waiting in %s" % (state, wchan))
        finally:
            program.terminate()
            program.wait()


if __name__ == "__main__":
    main()
