#!/bin/sh
# Runs a Windows program under 32-bit Wine with a private prefix.
# Usage: wine-run.sh PREFIX PROGRAM [ARGS...]
# Its standard error comes out once the program has ended.
set -eu
prefix=$1; shift
export WINEPREFIX="$prefix" WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# No X server: windows go to Wine's own null display driver, which makes
# them, sends their messages and draws nothing.
export DISPLAY=
if ! grep -qs '"Graphics"="null"' "$prefix/user.reg"; then
  mkdir -p "$(dirname "$prefix")"
  # Parallel tests share one prefix: only the first creates it.
  flock "$prefix.lock" sh -c '
    grep -qs "\"Graphics\"=\"null\"" "$WINEPREFIX/user.reg" && exit 0
    [ -f "$WINEPREFIX/system.reg" ] || wineboot -i >/dev/null 2>&1
    wine reg add "HKCU\\Software\\Wine\\Drivers" /v Graphics /d null /f >/dev/null 2>&1
    wineserver -w'
fi
err=$(mktemp)
trap 'rm -f "$err"' EXIT
# Now and then, with many programs starting at once, Wine's server drops a
# program as it connects, before any of the program's own code has run
# ("wine client error: ... Connection reset by peer"). Such a run has done
# nothing, so it is run once more; any other failure is the program's own.
for attempt in 1 2; do
  status=0
  wine "$@" 2>"$err" || status=$?
  if [ "$status" -eq 0 ] || [ "$attempt" -eq 2 ] || ! grep -q '^wine client error' "$err"; then
    break
  fi
  echo "wine-run.sh: Wine's server dropped the program as it started; running it again" >&2
done
cat "$err" >&2
exit "$status"
