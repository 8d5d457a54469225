#!/bin/sh
# Colours chosen for the clip against FFmpeg's best recipe, on the opaque
# clips of the corpus (bench/corpus.sh): PSNR against the source (FFmpeg's
# psnr filter, frame by frame in RGB) and the file's size for vantrel
# --palette clip -O without dither and with the light kernel and
# --stable-dither, for the fixed palette's -O beside them, and for FFmpeg's
# palettegen=stats_mode=diff then paletteuse=dither=sierra2_4a:
# diff_mode=rectangle; then the times of the three, the median of three
# interleaved rounds, begun on the machine whose load the table names, on
# these clips and on the side-by-side clips of 90 frames that
# bench/side_by_side.sh made before (skipped where it has not).
# Every file written with -O shows the pictures of the one written whole
# (Pillow, every hundredth), and its PSNR is that file's.
# Usage: palettes.sh BUILD_DIR
# Writes the table to BUILD_DIR/palettes/table.md as well.
set -eu
build=$1
here=$(dirname "$0")
work=$build/palettes
mkdir -p "$work"
vantrel=$build/vantrel
table=$work/table.md
. "$here/timing.sh"
clips="ui motion slideshow chart page terminal cartoon"
"$here/corpus.sh" "$work/corpus" $clips

ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }
# PSNR of GIF against SOURCE over all frames, frame n against frame n, in
# dB ("inf" where they are equal).
psnr() {  # GIF SOURCE
  ffmpeg -nostats -i "$1" -i "$2" -lavfi \
    "[0:v]setpts=N/TB,format=rgb24[a];[1:v]setpts=N/TB,format=rgb24[b];[a][b]psnr" -f null - 2>&1 |
    sed -n 's/.*PSNR.* average:\([0-9.inf]*\).*/\1/p' | tail -n 1
}
# Whether A (dB) is at least B.
at_least() { awk -v a="$1" -v b="$2" 'BEGIN {a = a == "inf" ? 1e9 : a; b = b == "inf" ? 1e9 : b; exit !(a >= b)}'; }
ffmpeg_recipe() {  # SOURCE PALETTE OUT
  ffmpeg -v error -y -i "$1" -vf palettegen=stats_mode=diff "$2" &&
    ffmpeg -v error -y -i "$1" -i "$2" -lavfi "paletteuse=dither=sierra2_4a:diff_mode=rectangle" "$3"
}

pairs=$work/pairs
: >"$pairs"
met=0
missed=""
rows=$work/rows
: >"$rows"
for clip in $clips; do
  src=$work/corpus/$clip.avi
  base=$work/$clip
  "$vantrel" --quiet --palette clip -O "$src" "$base-clip-O.gif"
  "$vantrel" --quiet --palette clip "$src" "$base-clip.gif"
  "$vantrel" --quiet --palette clip -O --dither light --stable-dither "$src" "$base-clip-light-O.gif"
  "$vantrel" --quiet --palette clip --dither light --stable-dither "$src" "$base-clip-light.gif"
  "$vantrel" --quiet -O "$src" "$base-fixed-O.gif"
  "$vantrel" --quiet "$src" "$base-fixed.gif"
  ffmpeg_recipe "$src" "$base-palette.png" "$base-ffmpeg.gif"
  echo "$base-clip.gif $base-clip-O.gif" >>"$pairs"
  echo "$base-clip-light.gif $base-clip-light-O.gif" >>"$pairs"
  p_none=$(psnr "$base-clip.gif" "$src")
  p_light=$(psnr "$base-clip-light.gif" "$src")
  p_fixed=$(psnr "$base-fixed.gif" "$src")
  p_ffmpeg=$(psnr "$base-ffmpeg.gif" "$src")
  s_none=$(size "$base-clip-O.gif")
  s_light=$(size "$base-clip-light-O.gif")
  s_fixed=$(size "$base-fixed-O.gif")
  s_ffmpeg=$(size "$base-ffmpeg.gif")
  for pair in "$p_none $s_none" "$p_light $s_light"; do
    set -- $pair
    if at_least "$1" "$p_ffmpeg" && [ "$2" -le "$s_ffmpeg" ]; then
      met=$((met + 1))
    else
      missed="$missed $clip"
    fi
  done
  echo "| $clip | $p_none dB | $(commas "$s_none") | $p_light dB | $(commas "$s_light") |" \
    "$p_fixed dB | $(commas "$s_fixed") | $p_ffmpeg dB | $(commas "$s_ffmpeg") |" \
    "$(ratio "$s_none" "$s_ffmpeg") / $(ratio "$s_light" "$s_ffmpeg") |" >>"$rows"
done

python=/usr/bin/python3
if xargs -P "$(nproc)" -n 2 "$python" "$here/../tests/pillow_timeline.py" <"$pairs" >"$work/pillow.txt"; then
  pillow="the same pictures at every hundredth in Pillow for all $(wc -l <"$pairs") pairs"
else
  pillow="**pictures that differ in Pillow**: $(cat "$work/pillow.txt")"
fi

machine=$("$here/load_check.sh" --note)
rm -f "$work"/*.times
timed=""
for clip in $clips 320x240-90 640x480-90 1920x1080-90; do
  case "$clip" in
    *-90) [ -s "$build/side-by-side/clip-$clip.avi" ] || continue ;;
  esac
  timed="$timed $clip"
done
source_of() {  # CLIP
  case "$1" in
    *-90) echo "$build/side-by-side/clip-$1.avi" ;;
    *) echo "$work/corpus/$1.avi" ;;
  esac
}
for round in 1 2 3; do
  echo "palettes: timing round $round of 3" >&2
  for clip in $timed; do
    src=$(source_of "$clip")
    t=$work/$clip
    seconds "$vantrel" --quiet --palette clip -O "$src" "$work/t.gif" >>"$t.none.times"
    seconds "$vantrel" --quiet --palette clip -O --dither light --stable-dither "$src" "$work/t.gif" \
      >>"$t.light.times"
    seconds "$vantrel" --quiet --palette clip "$src" "$work/t.gif" >>"$t.whole.times"
    seconds ffmpeg_recipe "$src" "$work/t.png" "$work/t.gif" >>"$t.ffmpeg.times"
  done
done

{
  echo "| clip | \`--palette clip -O\` | size | with \`--dither light --stable-dither\` | size | fixed palette \`-O\` | size | FFmpeg's recipe | size | size ÷ FFmpeg's |"
  echo "|---|---|---|---|---|---|---|---|---|---|"
  cat "$rows"
  echo
  echo "PSNR against the source and sizes in bytes; at least FFmpeg's PSNR and no larger: $met of $(($(echo $clips | wc -w) * 2))${missed:+ (not:$missed)}. Written with \`-O\` against written whole: $pillow."
  echo
  echo "$machine"
  echo
  echo "| clip | \`--palette clip\` | \`--palette clip -O\` | with \`--dither light --stable-dither\` | FFmpeg's recipe | FFmpeg's ÷ \`--palette clip\` | ÷ \`-O\` | ÷ light \`-O\` |"
  echo "|---|---|---|---|---|---|---|---|"
  for clip in $timed; do
    t=$work/$clip
    awk -v c="$clip" -v w="$(median "$t.whole.times")" -v n="$(median "$t.none.times")" \
      -v l="$(median "$t.light.times")" -v f="$(median "$t.ffmpeg.times")" 'BEGIN {
      printf "| %s | %.3f s | %.3f s | %.3f s | %.3f s | %.2f× | %.2f× | %.2f× |\n", c, w, n, l, f, f / w, f / n, f / l
    }'
  done
  echo
  echo "The clips named by their size and frames are those of bench/side_by_side.sh: a soft-edged disc of opacity moving over gradients."
} >"$table"
echo "$(ffmpeg -version | head -1 | cut -d' ' -f1-3); median of 3 interleaved rounds"
cat "$table"
