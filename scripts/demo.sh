#!/bin/sh
# Makes a small RGBA clip and exports it with vantrel, as a new user would.
# Usage: demo.sh BUILD_DIR
set -eu
build=$1
demo=$build/demo
mkdir -p "$demo"
clip=$demo/sample.avi
gif=$demo/sample.gif

# 320 x 240 at 29.97 frames per second: a colour wheel turning inside a
# soft-edged disc, transparent around it.
ffmpeg -v error -y -f lavfi \
  -i "gradients=s=320x240:r=30000/1001:type=circular:speed=0.03:nb_colors=4:c0=0xff4040:c1=0xffd020:c2=0x20b0ff:c3=0xb040ff:seed=7,format=rgba,geq=r='r(X,Y)':g='g(X,Y)':b='b(X,Y)':a='clip(255*(100-hypot(X-160-50*sin(PI*T/2),Y-120))/16,0,255)'" \
  -frames:v 60 -c:v rawvideo -pix_fmt bgra "$clip"
echo "Sample clip: $clip (320x240, 60 frames, RGBA)"
"$build/vantrel" --dither light "$clip" "$gif"
echo "Animated GIF: $gif"
