#!/bin/sh
# Whether the machine is quiet enough for timings: the one-minute load
# average at most 2. Figures from a busier machine measure the other work as
# much as vantrel's, so make bench refuses to take them, unless
# VANTREL_BENCH_LOADED=1 asks to go on anyway: then it warns loudly, and the
# side-by-side table says so at its top.
# Usage: load_check.sh           exit 0 to go on, 1 refused
#        load_check.sh --quiet   the same without a word: 0 quiet, 1 loaded
#        load_check.sh --note    the table's line on the machine and its load
set -eu
limit=2
load=$(cut -d' ' -f1 /proc/loadavg)
loaded=$(awk -v l="$load" -v m="$limit" 'BEGIN {print (l > m) ? 1 : 0}')

if [ "${1:-}" = "--note" ]; then
  cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)
  echo "Machine: ${cpu:-unknown processor}, $(nproc) logical cores; one-minute load average $load when the timings began."
  if [ "$loaded" = 1 ]; then
    echo
    echo "**Measured on a loaded machine (load $load, above $limit): these figures are not the product's.**"
  fi
  exit 0
fi

[ "$loaded" = 0 ] && exit 0
[ "${1:-}" = "--quiet" ] && exit 1
if [ "${VANTREL_BENCH_LOADED:-0}" = 1 ]; then
  cat >&2 <<MSG
************************************************************************
* WARNING: the load average is $load, above $limit. Other work is running,
* so every timing below is slower and noisier than the product is.
* Going on because VANTREL_BENCH_LOADED=1; do not publish these figures.
************************************************************************
MSG
  exit 0
fi
cat >&2 <<MSG
make bench: the one-minute load average is $load, above $limit: other work
would be measured along with vantrel. Wait for a quiet machine, or set
VANTREL_BENCH_LOADED=1 to run anyway with the figures marked as loaded.
MSG
exit 1
