#!/bin/sh
# Runs every fuzz target for a bounded time from its seed corpus in the repo.
# New inputs go to the build folder; a crash stops the run with its input kept.
# Usage: fuzz.sh BUILD_DIR SECONDS_EACH
set -eu
build=$1
seconds=$2
here=$(cd "$(dirname "$0")/.." && pwd)
status=0
for fuzzer in "$build"/fuzz/fuzz_*; do
  [ -x "$fuzzer" ] || continue
  name=${fuzzer##*/fuzz_}
  work=$build/work/$name
  crashes=$build/crashes/$name
  mkdir -p "$work" "$crashes"
  printf 'fuzz %-14s %ss ... ' "$name" "$seconds"
  if "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
       -artifact_prefix="$crashes/" "$work" "$here/fuzz/corpus/$name" \
       >"$build/work/$name.log" 2>&1; then
    echo "clean ($(grep -o 'Done [0-9]* runs' "$build/work/$name.log"))"
  else
    echo "FAILED: see $build/work/$name.log and $crashes/"
    status=1
  fi
done
exit $status
