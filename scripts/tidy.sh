#!/bin/sh
# Runs clang-tidy with the checks of .clang-tidy over the program's own
# sources and its tests, as a build compiles them (its compile_commands.json),
# several files at a time. Prints every finding once (a header's, once for
# all the files that include it), then how many each check found; fails when
# there is any finding, or a file clang cannot compile.
# Usage: scripts/tidy.sh [BUILD_DIR]  (default build/native)
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/native}" && pwd)
[ -f "$build/compile_commands.json" ] || {
  echo "tidy.sh: no compile_commands.json in $build: configure it first" >&2; exit 2; }
log=$build/tidy.log

# GCC's -Werror would turn clang's own warnings into errors that hide the
# checks' findings. run-clang-tidy asks for colours, which go.
run-clang-tidy -quiet -p "$build" -extra-arg=-Wno-error -j "$(nproc)" \
  "^$root/(color|cpu|encode|export|gif|host|language|plugin|reader|cli|winstub|tests)/" 2>&1 |
  sed 's/\x1b\[[0-9;]*m//g' >"$log" || true

findings=$build/tidy-findings.txt
grep -E '^/[^:]+:[0-9]+:[0-9]+: (warning|error): ' "$log" | sed "s|^$root/||" | sort -u >"$findings"
if [ ! -s "$findings" ]; then
  # The commands run-clang-tidy echoes name -Wno-error: only other lines tell.
  if grep -v '^clang-tidy' "$log" | grep -qi 'error'; then
    cat "$log" >&2
    echo "tidy.sh: clang-tidy failed (the whole run is in $log)" >&2
    exit 1
  fi
  echo "tidy.sh: no finding"
  exit 0
fi
cat "$findings"
echo
echo "findings by check:"
sed -n 's/.*\[\([^]]*\)\]$/\1/p' "$findings" | tr ',' '\n' | sort | uniq -c | sort -rn
echo "tidy.sh: $(wc -l <"$findings") findings (also in $findings)" >&2
exit 1
