#!/bin/sh
# vantrel against FFmpeg's palette filter with the same fixed palette over a
# matrix of clips: three frame sizes by three lengths, without dither and
# with the light kernel against Floyd-Steinberg. vantrel runs with its
# default workers and with --threads 1 (one frame after another), FFmpeg
# single-threaded (its threads gain nothing on this filter).
# Runs are interleaved (one of each configuration per round) and the median
# of the rounds is reported, so the machine's drift falls on both alike.
# Every clip is also written as only what changed (--optimize) on the
# default workers, against the export written whole.
# Then the full kernel and peak memory.
# The table begins with the machine and its load when the timings began,
# marked as loaded above a load average of 2 (make bench refuses to start on
# such a machine unless told to go on: see load_check.sh).
# Usage: side_by_side.sh BUILD_DIR [ROUNDS]
# Writes the table to BUILD_DIR/side-by-side/table.md as well.
set -eu
here=$(dirname "$0")
build=$1
rounds=${2:-5}
work=$build/side-by-side
mkdir -p "$work"
vantrel=$build/vantrel
table=$work/table.md

# A soft-edged disc of opacity moving over gradients of fixed colours: the
# same pixels on every run and machine. Stored as uncompressed BGRA, so both
# programs read the frames as they are and the time is the export's own, not
# a decoder's (a 1080p UtVideo frame takes longer to decode, single-threaded,
# than vantrel takes to export it); the 1080p clips take 3.5 GB in all.
make_clip() {  # WIDTH HEIGHT FRAMES OUT
  [ -s "$4" ] && return 0
  codec="-c:v rawvideo -pix_fmt bgra"
  ffmpeg -v error -y -f lavfi \
    -i "gradients=s=$1x$2:r=30000/1001:speed=0.05:nb_colors=4:c0=0xd04020:c1=0x20a0e0:c2=0xf0e040:c3=0x6030a0:seed=11,format=rgba,geq=r='r(X,Y)':g='g(X,Y)':b='b(X,Y)':a='clip(255*(H/2.4-hypot(X-W/2-W/5*sin(2*T),Y-H/2))/(H/10),0,255)'" \
    -frames:v "$3" $codec -f avi "$4.part"
  mv "$4.part" "$4"
}

"$build/bench/write_palette" "$work/palette.pam"

ffmpeg_run() {  # CLIP DITHER OUT
  ffmpeg -v error -y -threads 1 -filter_threads 1 -filter_complex_threads 1 \
    -i "$1" -i "$work/palette.pam" \
    -lavfi "paletteuse=dither=$2:alpha_threshold=128" -threads 1 "$3"
}

. "$here/timing.sh"

sizes="320x240 640x480 1920x1080"
lengths="30 90 300"
configs=""
for size in $sizes; do
  for frames in $lengths; do
    w=${size%x*}
    h=${size#*x}
    make_clip "$w" "$h" "$frames" "$work/clip-$size-$frames.avi"
    configs="$configs $size-$frames"
  done
done
full_clip=$work/clip-640x480-90.avi

# Making the clips loads the machine itself: that settles (for at most two
# minutes) before the timings begin.
settled=0
while [ "$settled" -lt 120 ] && ! "$here/load_check.sh" --quiet; do
  sleep 5
  settled=$((settled + 5))
done
machine=$("$here/load_check.sh" --note)

rm -f "$work"/*.times
round=1
while [ "$round" -le "$rounds" ]; do
  echo "round $round of $rounds" >&2
  for c in $configs; do
    clip=$work/clip-$c.avi
    seconds "$vantrel" --quiet --dither none "$clip" "$work/v-none.gif" >>"$work/$c.v-none.times"
    seconds "$vantrel" --quiet --threads 1 --dither none "$clip" "$work/v-none-1.gif" \
      >>"$work/$c.v-none-1.times"
    seconds ffmpeg_run "$clip" none "$work/f-none.gif" >>"$work/$c.f-none.times"
    seconds "$vantrel" --quiet --dither light "$clip" "$work/v-light.gif" >>"$work/$c.v-light.times"
    seconds "$vantrel" --quiet --threads 1 --dither light "$clip" "$work/v-light-1.gif" \
      >>"$work/$c.v-light-1.times"
    seconds ffmpeg_run "$clip" floyd_steinberg "$work/f-fs.gif" >>"$work/$c.f-fs.times"
    seconds "$vantrel" --quiet --optimize --dither none "$clip" "$work/v-O-none.gif" \
      >>"$work/$c.v-O-none.times"
    seconds "$vantrel" --quiet --optimize --dither light "$clip" "$work/v-O-light.gif" \
      >>"$work/$c.v-O-light.times"
  done
  seconds "$vantrel" --quiet --dither full "$full_clip" "$work/v-full.gif" >>"$work/full.times"
  seconds "$vantrel" --quiet --optimize --dither none "$full_clip" "$work/v-opt-none.gif" \
    >>"$work/optimize-none.times"
  seconds "$vantrel" --quiet --optimize --dither light "$full_clip" "$work/v-opt-light.gif" \
    >>"$work/optimize-light.times"
  round=$((round + 1))
done

{
  echo "$machine"
  echo
  echo "| clip (RGBA, frames) | none, --threads 1 | none | gain | FFmpeg none | ratio | light, --threads 1 | light | gain | FFmpeg Floyd–Steinberg | ratio |"
  echo "|---|---|---|---|---|---|---|---|---|---|---|"
  for c in $configs; do
    vn1=$(median "$work/$c.v-none-1.times")
    vn=$(median "$work/$c.v-none.times")
    fn=$(median "$work/$c.f-none.times")
    vl1=$(median "$work/$c.v-light-1.times")
    vl=$(median "$work/$c.v-light.times")
    ff=$(median "$work/$c.f-fs.times")
    awk -v c="$c" -v vn1="$vn1" -v vn="$vn" -v fn="$fn" -v vl1="$vl1" -v vl="$vl" -v ff="$ff" 'BEGIN {
      split(c, p, "-"); sub("x", "×", p[1])
      printf "| %s × %s | %.3f s | %.3f s | %.2f× | %.3f s | %.2f× | %.3f s | %.3f s | %.2f× | %.3f s | %.2f× |\n", p[1], p[2], vn1, vn, vn1 / vn, fn, fn / vn, vl1, vl, vl1 / vl, ff, ff / vl
    }'
  done
  printf "\n| clip (RGBA, frames) | none | \`--optimize\` | ÷ none | light | \`--optimize\` | ÷ light |\n|---|---|---|---|---|---|---|\n"
  for c in $configs; do
    awk -v c="$c" -v vn="$(median "$work/$c.v-none.times")" -v on="$(median "$work/$c.v-O-none.times")" \
      -v vl="$(median "$work/$c.v-light.times")" -v ol="$(median "$work/$c.v-O-light.times")" 'BEGIN {
      split(c, p, "-"); sub("x", "×", p[1])
      printf "| %s × %s | %.3f s | %.3f s | %.2f× | %.3f s | %.3f s | %.2f× |\n", p[1], p[2], vn, on, on / vn, vl, ol, ol / vl
    }'
  done
  vn=$(median "$work/640x480-90.v-none.times")
  fn=$(median "$work/640x480-90.f-none.times")
  ff=$(median "$work/640x480-90.f-fs.times")
  vf=$(median "$work/full.times")
  on=$(median "$work/optimize-none.times")
  ol=$(median "$work/optimize-light.times")
  awk -v vf="$vf" -v on="$on" -v ol="$ol" -v fn="$fn" -v ff="$ff" 'BEGIN {
    printf "\n| 640×480 × 90 | median | ratio |\n|---|---|---|\n"
    printf "| full kernel | %.3f s | – |\n", vf
    printf "| `--optimize`, no dither (against FFmpeg none) | %.3f s | %.2f× |\n", on, fn / on
    printf "| `--optimize`, light kernel (against FFmpeg Floyd–Steinberg) | %.3f s | %.2f× |\n", ol, ff / ol
  }'
} >"$table"

# Peak memory: a long 1080p export, and many small frames, whose peak must
# not grow with the frame count.
# Every run at --threads 1 must stay under its limit, so it is measured
# three times and the largest shown.
for run in 1 2 3; do
  /usr/bin/time -f "%M" -o "$work/peak-1080p-1.$run" "$vantrel" --quiet --threads 1 \
    "$work/clip-1920x1080-300.avi" "$work/v-1080p.gif"
done
sort -n "$work"/peak-1080p-1.* | tail -n 1 >"$work/peak-1080p-1"
/usr/bin/time -f "%M" -o "$work/peak-1080p" "$vantrel" --quiet "$work/clip-1920x1080-300.avi" "$work/v-1080p.gif"
/usr/bin/time -f "%M" -o "$work/peak-1080p-8" "$vantrel" --quiet --threads 8 --dither light \
  "$work/clip-1920x1080-300.avi" "$work/v-1080p.gif"
many=$work/clip-64x48-10000.avi
if [ ! -s "$many" ]; then
  ffmpeg -v error -y -f lavfi -i "testsrc2=s=64x48:r=30,format=rgba" -frames:v 10000 \
    -c:v rawvideo -pix_fmt bgra -f avi "$many.part"
  mv "$many.part" "$many"
fi
/usr/bin/time -f "%M" -o "$work/peak-many" "$vantrel" --quiet --frames 0-99 "$many" "$work/v-many.gif"
/usr/bin/time -f "%M" -o "$work/peak-many-all" "$vantrel" --quiet "$many" "$work/v-many.gif"
awk -v one="$(cat "$work/peak-1080p-1")" -v big="$(cat "$work/peak-1080p")" -v eight="$(cat "$work/peak-1080p-8")" -v few="$(cat "$work/peak-many")" -v all="$(cat "$work/peak-many-all")" 'BEGIN {
  frame = 1920 * 1080 * 4 / 1048576
  printf "\n| peak memory (`/usr/bin/time -v`) | vantrel | limit |\n|---|---|---|\n"
  printf "| 1920×1080 × 300 frames, `--threads 1` (the largest of three runs) | %.1f MB | 64 MB + 8 frames = %.1f MB |\n", one / 1024, 64 + 8 * frame
  printf "| 1920×1080 × 300 frames, default workers, no dither | %.1f MB | 256 MB |\n", big / 1024
  printf "| 1920×1080 × 300 frames, `--threads 8 --dither light` | %.1f MB | 256 MB |\n", eight / 1024
  printf "| 64×48, 100 frames / 10,000 frames | %.1f MB / %.1f MB | flat |\n", few / 1024, all / 1024
}' >>"$table"

echo "Median of $rounds interleaved rounds; ratio = FFmpeg's time / vantrel's"
cat "$table"
