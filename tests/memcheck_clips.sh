#!/bin/sh
# Makes the clips of the memcheck tests: a 12-frame RGBA clip, and the same
# clip as PNG frames with the seventh frame's image data overwritten, so an
# export fails there, part way.
# Usage: memcheck_clips.sh FFMPEG FOLDER
set -eu
ffmpeg=$1
dir=$2
mkdir -p "$dir"
"$ffmpeg" -v error -y -f lavfi \
  -i "testsrc2=s=48x32:r=30000/1001,format=rgba,geq=r='r(X,Y)':g='g(X,Y)':b='b(X,Y)':a='mod(X*9+N*40,256)'" \
  -frames:v 12 -c:v rawvideo -pix_fmt bgra "$dir/clip.avi"
"$ffmpeg" -v error -y -i "$dir/clip.avi" -c:v png -pix_fmt rgba "$dir/png.avi"
python3 - "$dir/png.avi" "$dir/broken.avi" <<'PY'
import sys
data = bytearray(open(sys.argv[1], 'rb').read())
chunks = [i for i in range(len(data)) if data[i:i + 4] == b'IDAT']
start = chunks[6] + 8
data[start:start + 192] = b'\x55' * 192
open(sys.argv[2], 'wb').write(data)
PY
