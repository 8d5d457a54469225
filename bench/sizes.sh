#!/bin/sh
# File sizes side by side on three deterministic 640x480 clips of 90 frames:
# vantrel written whole and written as only what changed (--optimize), FFmpeg
# with the same fixed palette (its GIF encoder crops each frame to what
# changed), and gifsicle -O3 run on vantrel's whole output; without dither
# and with the light kernel against FFmpeg's Floyd-Steinberg.
# Usage: sizes.sh BUILD_DIR
set -eu
build=$1
work=$build/sizes
mkdir -p "$work"
vantrel=$build/vantrel
rate=30000/1001

make_clip() {  # OUT FILTERGRAPH
  [ -s "$1" ] && return 0
  ffmpeg -v error -y -filter_complex "$2" -frames:v 90 -c:v rawvideo -pix_fmt bgra -f avi \
    "$1.part" && mv "$1.part" "$1"
}

# A still gradient, opaque, with a 96x72 test pattern moving across it.
make_clip "$work/static.avi" \
  "gradients=s=640x480:r=$rate:nb_colors=2:c0=0x2050a0:c1=0xf0c070:x0=0:y0=0:x1=640:y1=480:seed=1,trim=end_frame=1,loop=loop=-1:size=1[bg];testsrc2=s=96x72:r=$rate[fg];[bg][fg]overlay=x='40+5*n':y='200+40*sin(n/9)',format=bgra"
# A disc with a pattern of its own moving over a transparent background.
cx='(320+220*sin(1.7*T))'
cy='(240+150*sin(1.1*T))'
make_clip "$work/sprite.avi" \
  "color=c=black@0:s=640x480:r=$rate,format=rgba,geq=r='clip(128+2.5*(X-$cx),0,255)':g='clip(128+2.5*(Y-$cy),0,255)':b='clip(255-4*hypot(X-$cx,Y-$cy),0,255)':a='if(lt(hypot(X-$cx,Y-$cy),44),255,0)',format=bgra"
# A fractal zooming in: every pixel changes, opaque.
make_clip "$work/motion.avi" "mandelbrot=s=640x480:r=$rate,format=bgra"

"$build/bench/write_palette" "$work/palette.pam"

size() { wc -c <"$1" | tr -d ' '; }

ffmpeg_gif() {  # CLIP DITHER OUT
  ffmpeg -v error -y -i "$1" -i "$work/palette.pam" \
    -lavfi "paletteuse=dither=$2:alpha_threshold=128" "$3"
}

printf '%-9s %-6s %12s %12s %12s %12s\n' clip dither vantrel optimized ffmpeg "gifsicle -O3"
for clip in static sprite motion; do
  for dither in none light; do
    base=$work/$clip-$dither
    "$vantrel" --quiet --dither "$dither" "$work/$clip.avi" "$base.gif"
    "$vantrel" --quiet --optimize --dither "$dither" "$work/$clip.avi" "$base-optimized.gif"
    if [ "$dither" = none ]; then ffmpeg_dither=none; else ffmpeg_dither=floyd_steinberg; fi
    ffmpeg_gif "$work/$clip.avi" "$ffmpeg_dither" "$base-ffmpeg.gif"
    gifsicle -O3 "$base.gif" -o "$base-gifsicle.gif"
    printf '%-9s %-6s %12s %12s %12s %12s\n' "$clip" "$dither" "$(size "$base.gif")" \
      "$(size "$base-optimized.gif")" "$(size "$base-ffmpeg.gif")" "$(size "$base-gifsicle.gif")"
  done
done
