#!/usr/bin/env bash
# What the audio source costs when its input pushes as hard as it can, measured on ostrel-sim
# (Release) with examples/ostrel-screens.conf (a spectrum screen reads the source) and no
# player to be found, so that nothing but "Offline!" is drawn:
#   flood  a named pipe that `cat /dev/zero` fills as fast as the daemon drains it
#   file   a plain (sparse) file configured at rate = 1e9
# For each run: the CPU of the whole process and of each of its threads (user + system, from
# /proc/<pid>/task/*/stat) over N seconds after a 2-second warm-up, as a percentage of one
# core, and for the flood the rate at which the writer got its bytes into the pipe.
#
# Usage: bench/audio_load.sh [seconds]      (default 10)
# Environment: OSTREL_BUILD_DIR (default build-release).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=bench/common.sh
. "$root/bench/common.sh"
seconds="${1:-10}"

sim=$(release_sim)

work=$(mktemp -d "${TMPDIR:-/tmp}/ostrel-audio-load.XXXXXX")
pids=()
# shellcheck disable=SC2317  # run by the EXIT trap
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

hz=$(getconf CLK_TCK)

# "<tid> <name> <ticks> <user ticks> <system ticks>" for each thread of <pid>; utime and
# stime are the 14th and 15th fields of a task's stat, counted after its name, which may hold
# spaces.
thread_ticks() {
  local task stat rest
  for task in /proc/"$1"/task/*; do
    stat=$(cat "$task/stat" 2>/dev/null) || continue
    rest=${stat##*) }
    # shellcheck disable=SC2086  # split into the fields after the name
    set -- $rest
    echo "${task##*/} $(tr ' ' '_' <"$task/comm") $((${12} + ${13})) ${12} ${13}"
  done
}

# Bytes written so far by <pid>.
written() {
  awk '/^wchar:/ { print $2 }' "/proc/$1/io"
}

percent() {
  awk -v t="$1" -v hz="$hz" -v s="$seconds" 'BEGIN { printf "%.1f", 100 * t / hz / s }'
}

# run <name> <audio block> [writer command]: starts ostrel-sim with the audio block, and the
# writer beside it (a command that gets the pipe's path as $1 and execs the writing program,
# whose pid it keeps), and prints the figures.
run() {
  local name=$1 audio=$2 writer=${3:-} dir="$work/$1"
  mkdir -p "$dir"
  local fifo="$dir/audio.fifo"
  mkfifo "$fifo"
  awk -v port="$(free_port)" -v audio="$audio" -v fifo="$fifo" '
    /^audio \{/ { skip = 1; gsub(/@FIFO@/, fifo, audio); print "audio {\n" audio "\n}"; next }
    skip && /^\}/ { skip = 0; next }
    skip { next }
    { sub(/host = "localhost:6600"/, "host = \"127.0.0.1:" port "\"") }
    { print }' "$root/examples/ostrel-screens.conf" >"$dir/ostrel.conf"
  local writer_pid=""
  if [ -n "$writer" ]; then
    bash -c "$writer" writer "$fifo" &
    writer_pid=$!
    pids+=("$writer_pid")
  fi
  OSTREL_SIM_TERMINAL=0 "$sim" -config "$dir/ostrel.conf" </dev/null >/dev/null 2>"$dir/log" &
  local pid=$!
  pids+=("$pid")
  sleep 2
  local before_bytes=0 after_bytes=0
  if [ -n "$writer_pid" ]; then before_bytes=$(written "$writer_pid"); fi
  thread_ticks "$pid" >"$dir/before"
  sleep "$seconds"
  thread_ticks "$pid" >"$dir/after"
  if [ -n "$writer_pid" ]; then after_bytes=$(written "$writer_pid"); fi
  kill -INT "$pid"
  wait "$pid" || true
  if [ -n "$writer_pid" ]; then kill "$writer_pid" 2>/dev/null || true; fi

  local total
  total=$(awk '{ t += $3 } END { print t + 0 }' "$dir/after")
  total=$((total - $(awk '{ t += $3 } END { print t + 0 }' "$dir/before")))
  local rate="-"
  if [ -n "$writer_pid" ]; then
    rate=$(awk -v b=$((after_bytes - before_bytes)) -v s="$seconds" \
      'BEGIN { printf "%.0f", b / s / 1e6 }')
  fi
  printf '%-6s %8s %12s %14s\n' "$name" "$seconds" "$(percent "$total")" "$rate"
  # Each thread's share, busiest first; a thread that started during the run counts from 0.
  join -a 2 -e 0 -o 2.1,2.2,1.3,2.3,1.4,2.4,1.5,2.5 <(sort "$dir/before") <(sort "$dir/after") |
    awk '{ print $1, $2, $4 - $3, $6 - $5, $8 - $7 }' | sort -k3,3nr |
    while read -r tid comm ticks user system; do
      printf '         thread %-7s %-16s %6s  (user %s, system %s)\n' "$tid" "$comm" \
        "$(percent "$ticks")" "$(percent "$user")" "$(percent "$system")"
    done
  grep -E 'level=(warning|error)' "$dir/log" |
    grep -v 'player disconnected\|connection failed\|terminating by signal' |
    sed 's/^/         log: /' || true
}

echo "ostrel-sim $(git -C "$root" describe --always --dirty 2>/dev/null || echo "") on $(uname -m)," \
  "$(nproc) CPUs; $seconds s per run"
printf '%-6s %8s %12s %14s\n' run seconds cpu_percent writer_MB_s
# shellcheck disable=SC2016  # the writer's $1 is the pipe, expanded by its own shell
run flood "  type = \"fifo\"
  path = \"@FIFO@\"
  rate = 44100
  channels = 2
  bits = 16" 'exec cat /dev/zero >"$1"'
truncate -s 1T "$work/big.pcm"
run file "  type = \"file\"
  path = \"$work/big.pcm\"
  rate = 1e9
  channels = 2
  bits = 16"
