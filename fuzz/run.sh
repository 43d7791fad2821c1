#!/usr/bin/env bash
# Builds one libFuzzer target with AddressSanitizer and UndefinedBehaviorSanitizer and runs it
# for a given time on its seed corpus.
#
#   fuzz/run.sh config 300
#
# The checked-in seeds (fuzz/corpus/<target>/) are only read; inputs the fuzzer finds go to
# the build folder, crashes to its artifacts/ folder. OSTREL_FUZZ_BUILD overrides the build
# folder, CXX the compiler (clang 16 or later is needed for the C++23 library),
# OSTREL_FUZZ_CXXFLAGS adds compiler flags.
set -euo pipefail

usage="usage: fuzz/run.sh <target> <seconds>"
target=${1:?$usage}
seconds=${2:?$usage}
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=${OSTREL_FUZZ_BUILD:-$root/build-fuzz}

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
ninja -C "$build" "fuzz_$target"

work=$build/fuzz-$target
mkdir -p "$work/corpus" "$work/artifacts"
options=(-max_total_time="$seconds" -artifact_prefix="$work/artifacts/" -print_final_stats=1
  -timeout=10 -rss_limit_mb=2048)
[[ -f $here/$target.dict ]] && options+=(-dict="$here/$target.dict")

"$build/fuzz/fuzz_$target" "${options[@]}" "$work/corpus" "$here/corpus/$target"
