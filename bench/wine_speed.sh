#!/bin/sh
# The plug-in under Wine: a 640 x 480 x 30 export with the light kernel by
# wine_host, on one worker (one frame after another, as the plug-in ran
# before it had workers) and on the workers it chooses itself, taking turns
# for ROUNDS rounds; the medians, and whether both wrote the same bytes.
# Usage: wine_speed.sh WIN32_BUILD_DIR [ROUNDS]
# Writes the table to WIN32_BUILD_DIR/wine-speed/table.md as well.
set -eu
here=$(dirname "$0")
build=$(cd "$1" && pwd)
rounds=${2:-3}
root=$(cd "$here/.." && pwd)
work=$build/wine-speed
mkdir -p "$work"
prefix=$build/wineprefix
host=$build/tests/wine_host/wine_host.exe
plugin=$build/Vantrel.auf
clip=$work/clip-640x480-30.avi
table=$work/table.md

if [ ! -s "$clip" ]; then
  ffmpeg -v error -y -f lavfi \
    -i "gradients=s=640x480:r=30000/1001:speed=0.05:nb_colors=4:c0=0xd04020:c1=0x20a0e0:c2=0xf0e040:c3=0x6030a0:seed=11,format=rgba,geq=r='r(X,Y)':g='g(X,Y)':b='b(X,Y)':a='clip(255*(H/2.4-hypot(X-W/2-W/5*sin(2*T),Y-H/2))/(H/10),0,255)'" \
    -frames:v 30 -c:v rawvideo -pix_fmt bgra -f avi "$clip.part"
  mv "$clip.part" "$clip"
fi

# Seconds of one export on WORKERS (empty: the plug-in's choice), into OUT.
export_once() {  # WORKERS OUT
  start=$(date +%s.%N)
  VANTREL_THREADS=$1 "$root/scripts/wine-run.sh" "$prefix" "$host" "Z:$plugin" "Z:$clip" \
    "Z:$2" 0 29 127 0 1 1 0 0 "Z:$work/report.txt" >/dev/null 2>&1 ||
    { echo "wine_host failed" >&2; exit 1; }
  end=$(date +%s.%N)
  echo "$start $end" | awk '{printf "%.3f\n", $2 - $1}'
}

median() {  # FILE
  sort -g "$1" | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'
}

export_once "" "$work/warm.gif" >/dev/null  # the prefix made and Wine started once
machine=$("$here/load_check.sh" --note)
rm -f "$work"/*.times
round=1
while [ "$round" -le "$rounds" ]; do
  echo "wine round $round of $rounds" >&2
  export_once 1 "$work/one.gif" >>"$work/one.times"
  export_once "" "$work/chosen.gif" >>"$work/chosen.times"
  round=$((round + 1))
done
same=different
cmp -s "$work/one.gif" "$work/chosen.gif" && same=identical
{
  echo "$machine"
  echo
  echo "| the plug-in under Wine, 640×480 × 30, light kernel | median of $rounds | gain |"
  echo "|---|---|---|"
  awk -v one="$(median "$work/one.times")" -v chosen="$(median "$work/chosen.times")" -v same="$same" 'BEGIN {
    printf "| one worker (`VANTREL_THREADS=1`: one frame after another) | %.2f s | – |\n", one
    printf "| the workers it chooses | %.2f s | %.2f× (the GIFs: %s) |\n", chosen, one / chosen, same
  }'
} >"$table"
cat "$table"
