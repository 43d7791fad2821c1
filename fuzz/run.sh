#!/usr/bin/env bash
# Builds libFuzzer targets with AddressSanitizer and UndefinedBehaviorSanitizer and runs each
# for a given time on its seed corpus; exits with 1 when any of them finds a fault.
#
#   fuzz/run.sh config 300     one target for 300 seconds
#   fuzz/run.sh all 60         every target, 60 seconds each, OSTREL_FUZZ_JOBS (3) at a time
#
# The checked-in seeds (fuzz/corpus/<target>/) are only read; inputs the fuzzer finds go to
# the build folder, a fault's input to its artifacts/ folder (what to do with it: README.md
# here). OSTREL_FUZZ_BUILD overrides the build folder, CXX the compiler (clang 16 or later is
# needed for the C++23 library), OSTREL_FUZZ_CXXFLAGS adds compiler flags.
set -euo pipefail

usage="usage: fuzz/run.sh <target|all> <seconds>"
target=${1:?$usage}
seconds=${2:?$usage}
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=${OSTREL_FUZZ_BUILD:-$root/build-fuzz}

targets=("$target")
if [[ $target == all ]]; then
  targets=()
  for declared in "$here"/*.cmake; do
    name=$(basename "$declared" .cmake)
    targets+=("$name")
  done
fi

cxx=${CXX:-}
if [[ -z $cxx ]]; then
  for candidate in clang++-19 clang++-18 clang++-17 clang++-16 clang++; do
    if command -v "$candidate" >/dev/null; then
      cxx=$candidate
      break
    fi
  done
fi
[[ -n $cxx ]] || { echo "no clang++ found" >&2; exit 1; }

# libstdc++ 12 hides std::expected from compilers that announce C++20 concepts as incomplete;
# clang 16 implements what <expected> needs but still announces the older level.
flags="-U__cpp_concepts -D__cpp_concepts=202002L ${OSTREL_FUZZ_CXXFLAGS:-}"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_CXX_FLAGS="$flags" \
  -DOSTREL_FUZZ=ON -DOSTREL_TESTS=OFF -DOSTREL_SANITIZE=address,undefined >/dev/null
ninja -C "$build" "${targets[@]/#/fuzz_}"

# Runs one target; its output goes to fuzz-<target>/log.
fuzz() {
  local name=$1
  local work=$build/fuzz-$name
  mkdir -p "$work/corpus" "$work/artifacts"
  local options=(-max_total_time="$seconds" -artifact_prefix="$work/artifacts/"
    -print_final_stats=1 -timeout=10 -rss_limit_mb=2048)
  [[ -f $here/$name.dict ]] && options+=(-dict="$here/$name.dict")
  if "$build/fuzz/fuzz_$name" "${options[@]}" "$work/corpus" "$here/corpus/$name" \
    >"$work/log" 2>&1; then
    echo "fuzz $name: clean, $(grep -o 'stat::number_of_executed_units: [0-9]*' "$work/log" |
      grep -o '[0-9]*$') runs"
  else
    tail -n 40 "$work/log"
    echo "fuzz $name: FAULT; the input is in $work/artifacts/ (see fuzz/README.md)" >&2
    return 1
  fi
}

jobs=${OSTREL_FUZZ_JOBS:-3}
status=0
running=0
for name in "${targets[@]}"; do
  if ((running == jobs)); then
    wait -n || status=1
    running=$((running - 1))
  fi
  fuzz "$name" &
  running=$((running + 1))
done
while ((running > 0)); do
  wait -n || status=1
  running=$((running - 1))
done
exit "$status"
