# Timing and table helpers the bench scripts share; sourced, not run.

# Wall-clock seconds of one run of a command, which must succeed.
seconds() {
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
  end=$(date +%s.%N)
  echo "$start $end" | awk '{printf "%.4f\n", $2 - $1}'
}

# The median of the numbers in FILE, one a line.
median() {  # FILE
  sort -g "$1" | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'
}

# A file's size in bytes.
size() { wc -c <"$1" | tr -d ' '; }

# Numbers with thousands separated by commas.
commas() { echo "$1" | sed ':a;s/\B[0-9]\{3\}\>/,&/;ta'; }
