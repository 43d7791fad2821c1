#!/usr/bin/env bash
# What ostrel costs while it runs, measured on ostrel-sim (Release): CPU seconds (user +
# system), peak resident memory and the bytes it sends to its panels, over a run of N seconds
# offline (no player to be found) and N seconds following a private MPD that is playing.
# Each run uses examples/ostrel.conf at the default log level, with its player pointed at a
# loopback port; the figures are read from /proc and bus.log just before the run is
# interrupted, so the bus bytes leave out the switching off at the end.
#
# Usage: bench/resources.sh [seconds]      (default 60)
# Environment: OSTREL_BUILD_DIR (default build-release). The MPD run needs mpd, mpc, sox and
# metaflac (tools/install-deps mpd mpc sox flac) and is skipped without them.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=bench/common.sh
. "$root/bench/common.sh"
seconds="${1:-60}"

sim=$(release_sim)

work=$(mktemp -d "${TMPDIR:-/tmp}/ostrel-resources.XXXXXX")
mpd_pid=""
# shellcheck disable=SC2317  # run by the EXIT trap
cleanup() {
  if [ -n "$mpd_pid" ]; then kill "$mpd_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# A private MPD on `port` playing three 20-second tracks in a loop.
start_mpd() {
  local port=$1 dir="$work/mpd"
  mkdir -p "$dir/music" "$dir/playlists"
  local n
  for n in 1 2 3; do
    sox -n -r 44100 -b 16 -c 2 --comment "" -D "$dir/music/$n.flac" synth 20 sine $((330 * n))
    metaflac --set-tag="ARTIST=Bench" --set-tag="TITLE=Tone $n" "$dir/music/$n.flac"
  done
  cat >"$dir/mpd.conf" <<EOF
music_directory    "$dir/music"
playlist_directory "$dir/playlists"
db_file            "$dir/mpd.db"
log_file           "$dir/mpd.log"
bind_to_address    "127.0.0.1"
port               "$port"
zeroconf_enabled   "no"
auto_update        "no"
input {
  plugin  "curl"
  enabled "no"
}
audio_output {
  type       "null"
  name       "null"
  mixer_type "software"
}
EOF
  setsid mpd --no-daemon "$dir/mpd.conf" </dev/null >"$dir/mpd.out" 2>&1 &
  mpd_pid=$!
  for _ in $(seq 100); do
    mpc -q -h 127.0.0.1 -p "$port" status >/dev/null 2>&1 && break
    sleep 0.1
  done
  local mpc=(mpc -q -h 127.0.0.1 -p "$port")
  "${mpc[@]}" update --wait
  for n in 1 2 3; do "${mpc[@]}" add "$n.flac"; done
  "${mpc[@]}" repeat on
  "${mpc[@]}" play
}

# Runs ostrel-sim for $seconds against 127.0.0.1:<port> and prints one row of figures.
measure() {
  local name=$1 port=$2 dir="$work/$1"
  mkdir -p "$dir/board"
  sed "s|host = \"localhost:6600\"|host = \"127.0.0.1:$port\"|" "$root/examples/ostrel.conf" \
    >"$dir/ostrel.conf"
  OSTREL_SIM_DIR="$dir/board" OSTREL_SIM_TERMINAL=0 "$sim" -config "$dir/ostrel.conf" \
    </dev/null >/dev/null 2>"$dir/log" &
  local pid=$!
  sleep "$seconds"
  # utime and stime are fields 14 and 15 of /proc/<pid>/stat, in clock ticks.
  local ticks hz hwm
  ticks=$(awk '{ print $14 + $15 }' "/proc/$pid/stat")
  hz=$(getconf CLK_TCK)
  hwm=$(awk '/^VmHWM:/ { print $2 }' "/proc/$pid/status")
  # Each bus.log line is "<bus> <device> <address or D/C level> <bytes...>"; the bytes of an
  # I²C line include the SSD1306 control byte, as on the wire.
  local transfers bytes
  transfers=$(wc -l <"$dir/board/bus.log")
  bytes=$(awk '{ n += NF - 3 } END { print n + 0 }' "$dir/board/bus.log")
  kill -INT "$pid"
  wait "$pid" || true
  local connected="no"
  grep -q 'msg="player connected"' "$dir/log" && connected="yes"
  printf '%-8s %8s %10s %14s %10s %10s %10s\n' "$name" "$seconds" \
    "$(awk -v t="$ticks" -v hz="$hz" 'BEGIN { printf "%.2f", t / hz }')" "$hwm" "$bytes" \
    "$transfers" "$connected"
}

echo "ostrel-sim $(git -C "$root" describe --always --dirty 2>/dev/null || echo "") on $(uname -m)," \
  "$(nproc) CPUs; $seconds s per run"
printf '%-8s %8s %10s %14s %10s %10s %10s\n' run seconds cpu_s peak_rss_kib bus_bytes \
  transfers connected
measure offline "$(free_port)"
if command -v mpd >/dev/null && command -v mpc >/dev/null && command -v sox >/dev/null &&
  command -v metaflac >/dev/null; then
  port=$(free_port)
  start_mpd "$port"
  measure mpd "$port"
else
  echo "mpd: skipped (install mpd, mpc, sox and flac)"
fi
