#!/usr/bin/env python3
"""The panels' rest in ostrel-sim, measured from outside, against a loopback fake MPD whose
state the script sets (stopped, playing, paused).

story: a short run with a quick rest block (dim after 5 s, off after 10 s, shift on) and the
track and clock screens: the player stays stopped, then plays, pauses and stops again. Prints
the daemon's rest lines, each panel's picture changes (from the PNGs the virtual board writes,
polled every 0.1 s) and the bus bytes of each part of the run.

idle: two runs side by side while the player stays stopped (the clock on both panels), one
with the given rest block and one without, for a number of seconds; prints the bus bytes each
sent after start-up (the set-up and first pictures left out: both send the same).

Usage: bench/rest_bus.py [--sim PATH] story
       bench/rest_bus.py [--sim PATH] idle [--seconds S] [--rest 'dim = "2m" off = "5m"']
The default program is build-release/src/ostrel/main/ostrel-sim under the repository root.
"""

import argparse
import hashlib
import os
import pathlib
import subprocess
import sys
import tempfile
import time

ROOT = pathlib.Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "bench"))
from fake_mpd import FakeMpd  # noqa: E402

SONG = b"file: a.flac\nTitle: Resting Panels\nArtist: Ostrel\nduration: 200.000\n"


def configuration(addr, screens, rest):
    text = (ROOT / "examples" / "ostrel.conf").read_text()
    text = text.replace('host = "localhost:6600"', 'host = "%s"' % addr)
    text += "screens {\n  %s\n}\n" % screens
    if rest:
        text += "rest {\n  %s\n}\n" % rest
    return text


def bus_bytes(log, after=0):
    """The bytes on the wire (control byte included) of bus.log's lines from line `after` on,
    and the number of lines."""
    lines = log.read_text().splitlines() if log.exists() else []
    return sum(len(l.split()) - 3 for l in lines[after:]), len(lines)


class Sim:
    def __init__(self, sim, work, config):
        self.work = pathlib.Path(work)
        (self.work / "board").mkdir()
        (self.work / "ostrel.conf").write_text(config)
        env = {"PATH": os.environ.get("PATH", ""), "TZ": "UTC0", "HOME": str(self.work),
               "OSTREL_SIM_TERMINAL": "0", "OSTREL_SIM_DIR": str(self.work / "board")}
        self.err = open(self.work / "log", "w")
        self.program = subprocess.Popen([sim, "-config", str(self.work / "ostrel.conf")],
                                        env=env, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=self.err)
        self.log = self.work / "board" / "bus.log"

    def wait_for(self, text, timeout=30):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if text in (self.work / "log").read_text():
                return True
            time.sleep(0.05)
        return False

    def stop(self):
        self.program.send_signal(2)
        self.program.wait(30)
        self.err.close()
        return (self.work / "log").read_text()


def story(args):
    server = FakeMpd(state="stop", song=SONG)
    with tempfile.TemporaryDirectory() as work:
        sim = Sim(args.sim, work, configuration(
            server.addr, 'left = "track"\n  right = "clock"',
            'dim = "5s"\n  off = "10s"\n  shift = true'))
        if not sim.wait_for('msg="player connected"'):
            sys.exit("the player did not connect")
        start = time.monotonic()
        pictures = {}
        changes = []
        marks = []
        plan = [(14, "play"), (24, "pause"), (44, "stop"), (70, None)]
        for at, state in plan:
            while time.monotonic() - start < at:
                for png in sorted((sim.work / "board").glob("i2c-1-3?.png")):
                    digest = hashlib.sha1(png.read_bytes()).hexdigest()[:8]
                    if pictures.get(png.name) != digest:
                        pictures[png.name] = digest
                        changes.append((time.monotonic() - start, png.name, digest))
                time.sleep(0.1)
            marks.append((at, bus_bytes(sim.log)[0]))
            if state:
                server.state = state
        log = sim.stop()
    print("rest lines:")
    for line in log.splitlines():
        if 'msg="panels ' in line:
            print("  " + line)
    print("picture changes (seconds after the connection, panel, picture):")
    for t, name, digest in changes:
        print("  %5.1f  %s  %s" % (t, name, digest))
    print("bus bytes up to each step:", ", ".join("%ds: %d" % m for m in marks))


def idle(args):
    server = FakeMpd(state="stop", song=SONG)
    with tempfile.TemporaryDirectory() as a, tempfile.TemporaryDirectory() as b:
        screens = 'left = "clock"\n  right = "clock"'
        runs = {"with rest { %s }" % args.rest: Sim(args.sim, a, configuration(server.addr,
                                                                                 screens,
                                                                                 args.rest)),
                "without rest": Sim(args.sim, b, configuration(server.addr, screens, ""))}
        for sim in runs.values():
            if not sim.wait_for('msg="player connected"'):
                sys.exit("the player did not connect")
        time.sleep(1)
        base = {name: bus_bytes(sim.log)[1] for name, sim in runs.items()}
        time.sleep(args.seconds)
        for name, sim in runs.items():
            sent, _ = bus_bytes(sim.log, base[name])
            log = sim.stop()
            steps = [l.split("msg=")[1] for l in log.splitlines() if 'msg="panels ' in l]
            print("%-40s %8d bytes in %d s  %s" % (name, sent, args.seconds, "; ".join(steps)))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--sim", default=str(ROOT / "build-release/src/ostrel/main/ostrel-sim"))
    sub = parser.add_subparsers(dest="what", required=True)
    sub.add_parser("story")
    idle_parser = sub.add_parser("idle")
    idle_parser.add_argument("--seconds", type=int, default=600)
    idle_parser.add_argument("--rest", default='dim = "2m"\n  off = "5m"\n  shift = true')
    args = parser.parse_args()
    story(args) if args.what == "story" else idle(args)


if __name__ == "__main__":
    main()
