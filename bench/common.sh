# shellcheck shell=bash
# Helpers of the bench scripts, sourced by them after they set `root` to the repository.

# Builds ostrel-sim (Release, in OSTREL_BUILD_DIR, by default build-release) and prints its path.
release_sim() {
  local build="${OSTREL_BUILD_DIR:-$root/build-release}"
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DOSTREL_TESTS=OFF >/dev/null
  cmake --build "$build" --target ostrel-sim >/dev/null
  echo "$build/src/ostrel/main/ostrel-sim"
}

# Prints a port on the loopback interface that nothing listens on.
free_port() {
  local port
  for _ in $(seq 50); do
    port=$((20000 + RANDOM % 40000))
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
      echo "$port"
      return
    fi
  done
  echo "no free loopback port" >&2
  exit 1
}
