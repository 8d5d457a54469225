#!/bin/sh
# File sizes side by side, in one run, and what writing only what changed
# costs in time.
#
# The corpus (bench/corpus.sh: eleven generated clips) in all three dither
# modes: vantrel written whole, gifsicle -O1 (which only crops) and -O3 of
# that file, vantrel --optimize, and with light and full diffusion vantrel
# --stable-dither --optimize; for these two, how many of the pixels whose
# source is the frame before's get another index (written whole, so frame by
# frame), with and without --stable-dither. Every file written as only what
# changed is then decoded by Pillow beside the one written whole and must
# show the same pictures at every hundredth (tests/pillow_timeline.py).
#
# Then the time --optimize takes against the export written whole, on the
# default workers and with --threads 1: the median of three interleaved
# rounds, begun on the machine whose load the table names.
#
# Last, three 640x480 clips of 90 frames against FFmpeg with the same fixed
# palette (its GIF encoder crops every frame to what changed): a still
# gradient with a moving test pattern, a patterned disc over a transparent
# background, a fractal zooming in.
# Usage: sizes.sh BUILD_DIR
# Writes the tables to BUILD_DIR/sizes/table.md as well.
set -eu
build=$1
work=$build/sizes
here=$(dirname "$0")
mkdir -p "$work"
vantrel=$build/vantrel
table=$work/table.md
rate=30000/1001
. "$here/timing.sh"
clips="ui sprites lower-third particles motion slideshow spinner chart page terminal cartoon"

ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.3f", a / b}'; }

# The share of still pixels that change index, in percent, from the whole
# export of CLIP to GIF.
still_changes() {  # CLIP GIF
  wh=$(ffprobe -v error -select_streams v:0 -show_entries stream=width,height -of csv=p=0:s=x "$1" | tr x ' ')
  ffmpeg -v error -i "$1" -f rawvideo -pix_fmt bgra - |
    "$build/bench/still_pixels" $wh "$2" | awk '{printf "%.2f %%", $1 ? 100 * $2 / $1 : 0}'
}

"$here/corpus.sh" "$work/corpus"
machine=$("$here/load_check.sh" --note)
{
  echo "$machine"
  echo
  echo "| clip | dither | vantrel | gifsicle -O1 of it | gifsicle -O3 of it | vantrel \`-O\` | \`-O\` ÷ -O3 | \`-O\` ÷ -O1 | \`--stable-dither -O\` | ÷ \`-O\` | still pixels changing index, without / with \`--stable-dither\` |"
  echo "|---|---|---|---|---|---|---|---|---|---|---|"
} >"$table"
totals=$work/totals
pairs=$work/pairs
: >"$totals"
: >"$pairs"
for dither in none light full; do
  for clip in $clips; do
    avi=$work/corpus/$clip.avi
    base=$work/$clip-$dither
    "$vantrel" --quiet --dither "$dither" "$avi" "$base.gif"
    gifsicle -O1 "$base.gif" -o "$base-gifsicle1.gif"
    gifsicle -O3 "$base.gif" -o "$base-gifsicle.gif"
    "$vantrel" --quiet --optimize --dither "$dither" "$avi" "$base-O.gif"
    echo "$base.gif $base-O.gif" >>"$pairs"
    whole=$(size "$base.gif")
    crop=$(size "$base-gifsicle1.gif")
    gifsicle=$(size "$base-gifsicle.gif")
    optimized=$(size "$base-O.gif")
    stable="–"
    stable_ratio="–"
    still="–"
    if [ "$dither" != none ]; then
      "$vantrel" --quiet --optimize --stable-dither --dither "$dither" "$avi" "$base-SO.gif"
      "$vantrel" --quiet --stable-dither --dither "$dither" "$avi" "$base-S.gif"
      echo "$base-S.gif $base-SO.gif" >>"$pairs"
      stable=$(size "$base-SO.gif")
      stable_ratio=$(awk -v s="$stable" -v o="$optimized" 'BEGIN {printf "%.2f", s / o}')
      still="$(still_changes "$avi" "$base.gif") / $(still_changes "$avi" "$base-S.gif")"
      stable=$(commas "$stable")
    fi
    echo "$dither $whole $crop $gifsicle $optimized" >>"$totals"
    echo "| $clip | $dither | $(commas "$whole") | $(commas "$crop") | $(commas "$gifsicle") |" \
      "$(commas "$optimized") | $(ratio "$optimized" "$gifsicle") | $(ratio "$optimized" "$crop") |" \
      "$stable | $stable_ratio | $still |" >>"$table"
  done
done
for dither in none light full; do
  set -- $(awk -v d="$dither" '$1 == d {w += $2; c += $3; g += $4; o += $5} END {print w, c, g, o}' "$totals")
  echo "| all eleven | $dither | $(commas "$1") | $(commas "$2") | $(commas "$3") | $(commas "$4") |" \
    "$(ratio "$4" "$3") | $(ratio "$4" "$2") | | | |" >>"$table"
done

# Pillow shows every optimized file as the file written whole, several
# pairs at a time.
python=/usr/bin/python3
if xargs -P "$(nproc)" -n 2 "$python" "$here/../tests/pillow_timeline.py" <"$pairs" >"$work/pillow.txt"; then
  pillow="the same pictures at every hundredth in Pillow $("$python" -c 'import PIL; print(PIL.__version__)') for all $(wc -l <"$pairs") pairs"
else
  pillow="**pictures that differ in Pillow**: $(cat "$work/pillow.txt")"
fi
echo >>"$table"
echo "Written as only what changed, against written whole: $pillow." >>"$table"

# The time --optimize takes, against the export written whole.
rm -f "$work"/*.times
for round in 1 2 3; do
  echo "timing round $round of 3" >&2
  for dither in none light full; do
    for clip in $clips; do
      avi=$work/corpus/$clip.avi
      t=$work/$clip-$dither
      seconds "$vantrel" --quiet --dither "$dither" "$avi" "$work/t.gif" >>"$t.whole.times"
      seconds "$vantrel" --quiet --optimize --dither "$dither" "$avi" "$work/t.gif" >>"$t.O.times"
      seconds "$vantrel" --quiet --threads 1 --dither "$dither" "$avi" "$work/t.gif" >>"$t.whole-1.times"
      seconds "$vantrel" --quiet --threads 1 --optimize --dither "$dither" "$avi" "$work/t.gif" \
        >>"$t.O-1.times"
    done
  done
done
{
  echo
  echo "$machine"
  echo
  echo "| clip | dither | whole | \`-O\` | ÷ whole | whole, \`--threads 1\` | \`-O\`, \`--threads 1\` | ÷ whole |"
  echo "|---|---|---|---|---|---|---|---|"
  for dither in none light full; do
    for clip in $clips; do
      t=$work/$clip-$dither
      awk -v c="$clip" -v d="$dither" -v w="$(median "$t.whole.times")" -v o="$(median "$t.O.times")" \
        -v w1="$(median "$t.whole-1.times")" -v o1="$(median "$t.O-1.times")" 'BEGIN {
        printf "| %s | %s | %.3f s | %.3f s | %.2f× | %.3f s | %.3f s | %.2f× |\n", c, d, w, o, o / w, w1, o1, o1 / w1
      }'
    done
  done
} >>"$table"

# The three clips against FFmpeg.
make_clip() {  # OUT FILTERGRAPH
  [ -s "$1" ] && return 0
  ffmpeg -v error -y -filter_complex "$2" -frames:v 90 -c:v rawvideo -pix_fmt bgra -f avi \
    "$1.part" && mv "$1.part" "$1"
}
make_clip "$work/static.avi" \
  "gradients=s=640x480:r=$rate:nb_colors=2:c0=0x2050a0:c1=0xf0c070:x0=0:y0=0:x1=640:y1=480:seed=1,trim=end_frame=1,loop=loop=-1:size=1[bg];testsrc2=s=96x72:r=$rate[fg];[bg][fg]overlay=x='40+5*n':y='200+40*sin(n/9)',format=bgra"
cx='(320+220*sin(1.7*T))'
cy='(240+150*sin(1.1*T))'
make_clip "$work/sprite.avi" \
  "color=c=black@0:s=640x480:r=$rate,format=rgba,geq=r='clip(128+2.5*(X-$cx),0,255)':g='clip(128+2.5*(Y-$cy),0,255)':b='clip(255-4*hypot(X-$cx,Y-$cy),0,255)':a='if(lt(hypot(X-$cx,Y-$cy),44),255,0)',format=bgra"
make_clip "$work/fractal.avi" "mandelbrot=s=640x480:r=$rate,format=bgra"
"$build/bench/write_palette" "$work/palette.pam"
{
  echo
  echo "| clip | dither | vantrel | vantrel \`-O\` | FFmpeg | gifsicle -O3 of vantrel's |"
  echo "|---|---|---|---|---|---|"
} >>"$table"
for clip in static sprite fractal; do
  for dither in none light; do
    base=$work/$clip-$dither
    "$vantrel" --quiet --dither "$dither" "$work/$clip.avi" "$base.gif"
    "$vantrel" --quiet --optimize --dither "$dither" "$work/$clip.avi" "$base-O.gif"
    if [ "$dither" = none ]; then ffmpeg_dither=none; else ffmpeg_dither=floyd_steinberg; fi
    ffmpeg -v error -y -i "$work/$clip.avi" -i "$work/palette.pam" \
      -lavfi "paletteuse=dither=$ffmpeg_dither:alpha_threshold=128" "$base-ffmpeg.gif"
    gifsicle -O3 "$base.gif" -o "$base-gifsicle.gif"
    echo "| $clip | $dither | $(commas "$(size "$base.gif")") | $(commas "$(size "$base-O.gif")") |" \
      "$(commas "$(size "$base-ffmpeg.gif")") | $(commas "$(size "$base-gifsicle.gif")") |" >>"$table"
  done
done

echo "Sizes in bytes, one run; $(gifsicle --version | head -1), $(ffmpeg -version | head -1 | cut -d' ' -f1-3)"
cat "$table"
