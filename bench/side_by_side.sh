#!/bin/sh
# vantrel against FFmpeg's palette filter on one clip, single-threaded, each
# the best of several runs measured in this one run; then vantrel's peak
# memory on a 1080p export.
# Usage: side_by_side.sh BUILD_DIR [RUNS]
set -eu
build=$1
runs=${2:-5}
work=$build/side-by-side
mkdir -p "$work"
vantrel=$build/vantrel
clip=$work/clip-640x480-90.avi
big=$work/clip-1920x1080-300.avi

# Gradients, with a soft-edged disc of opacity moving over them.
make_clip() {  # SIZE FRAMES CODEC OUT
  [ -s "$4" ] && return 0
  ffmpeg -v error -y -f lavfi \
    -i "gradients=s=$1:r=30000/1001:speed=0.05,format=rgba,geq=r='r(X,Y)':g='g(X,Y)':b='b(X,Y)':a='clip(255*(H/2.4-hypot(X-W/2-W/5*sin(2*T),Y-H/2))/(H/10),0,255)'" \
    -frames:v "$2" $3 "$4.part" && mv "$4.part" "$4"
}
make_clip 640x480 90 "-c:v rawvideo -pix_fmt bgra -f avi" "$clip"
"$build/bench/write_palette" "$work/palette.pam"
VANTREL_BENCH_CLIP=$clip "$build/bench/export_bench"

# Best wall-clock seconds of $runs runs of a command.
best() {
  best_s=""
  i=0
  while [ $i -lt "$runs" ]; do
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s.%N)
    best_s=$(echo "$start $end ${best_s:-1e9}" | awk '{t = $2 - $1; print (t < $3 ? t : $3)}')
    i=$((i + 1))
  done
  echo "$best_s"
}

ffmpeg_run() {  # DITHER
  ffmpeg -v error -y -threads 1 -filter_threads 1 -filter_complex_threads 1 \
    -i "$clip" -i "$work/palette.pam" \
    -lavfi "paletteuse=dither=$1:alpha_threshold=128" -threads 1 "$work/ffmpeg-$1.gif"
}

echo "Clip: 640x480, 90 frames, 30000/1001, BGRA with moving transparency; best of $runs runs"
v_none=$(best "$vantrel" --quiet --dither none "$clip" "$work/vantrel-none.gif")
f_none=$(best ffmpeg_run none)
v_light=$(best "$vantrel" --quiet --dither light "$clip" "$work/vantrel-light.gif")
f_fs=$(best ffmpeg_run floyd_steinberg)
v_full=$(best "$vantrel" --quiet --dither full "$clip" "$work/vantrel-full.gif")
o_none=$(best "$vantrel" --quiet --optimize --dither none "$clip" "$work/vantrel-none-optimized.gif")
o_light=$(best "$vantrel" --quiet --optimize --dither light "$clip" "$work/vantrel-light-optimized.gif")

awk -v vn="$v_none" -v fn="$f_none" -v vl="$v_light" -v ff="$f_fs" -v vf="$v_full" \
    -v on="$o_none" -v ol="$o_light" 'BEGIN {
  printf "%-42s %8s %8s %8s\n", "", "vantrel", "ffmpeg", "speed-up"
  printf "%-42s %7.3fs %7.3fs %7.2fx\n", "no dither (paletteuse dither=none)", vn, fn, fn / vn
  printf "%-42s %7.3fs %7.3fs %7.2fx\n", "no dither, --optimize", on, fn, fn / on
  printf "%-42s %7.3fs %7.3fs %7.2fx\n", "light kernel vs floyd_steinberg", vl, ff, ff / vl
  printf "%-42s %7.3fs %7.3fs %7.2fx\n", "light kernel, --optimize", ol, ff, ff / ol
  printf "%-42s %7.3fs %8s\n", "full kernel", vf, "-"
}'

# At 1080p the transparency comes from the gradient's own colours: quicker to make.
if [ ! -s "$big" ]; then
  ffmpeg -v error -y -f lavfi \
    -i "gradients=s=1920x1080:r=30000/1001:speed=0.05:nb_colors=3:c0=red@0.0:c1=yellow@1.0:c2=blue@0.6,format=rgba" \
    -frames:v 300 -c:v utvideo -pix_fmt gbrap -f avi "$big.part" && mv "$big.part" "$big"
fi
/usr/bin/time -f "%M" -o "$work/peak-kb" "$vantrel" --quiet "$big" "$work/vantrel-1080p.gif"
awk -v kb="$(cat "$work/peak-kb")" 'BEGIN {
  frame = 1920 * 1080 * 4 / 1048576
  printf "Peak memory, 1920x1080 x 300 frames: %.1f MB (limit 64 MB + 8 frames = %.1f MB)\n", kb / 1024, 64 + 8 * frame
}'
