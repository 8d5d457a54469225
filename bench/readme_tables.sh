#!/bin/sh
# Puts the tables a make bench run wrote into the README, each between its
# two marker lines, so that the README quotes that run and nothing older:
#   <!-- bench: NAME -->  ...  <!-- end of bench: NAME -->
# Usage: readme_tables.sh README NAME=TABLE_FILE...
set -eu
readme=$1
shift
for pair in "$@"; do
  name=${pair%%=*}
  file=${pair#*=}
  [ -s "$file" ] || { echo "readme_tables.sh: no table in $file" >&2; exit 1; }
  grep -qx "<!-- bench: $name -->" "$readme" ||
    { echo "readme_tables.sh: no marker for $name in $readme" >&2; exit 1; }
  awk -v start="<!-- bench: $name -->" -v end="<!-- end of bench: $name -->" -v file="$file" '
    $0 == start { print; while ((getline line < file) > 0) print line; skipping = 1; next }
    $0 == end { skipping = 0 }
    !skipping' "$readme" >"$readme.part"
  mv "$readme.part" "$readme"
done
