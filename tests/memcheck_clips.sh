#!/bin/sh
# Makes the clips of the memcheck tests: a 12-frame RGBA clip, the same
# clip as PNG frames with the seventh frame's image data overwritten, so an
# export fails there, part way, and an H.264 MP4 26 pixels wide (no multiple
# of the blocks FFmpeg's converters write) whose display matrix turns it a
# quarter clockwise.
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
"$ffmpeg" -v error -y -f lavfi -i "testsrc2=s=26x14:r=25" -frames:v 3 -c:v libx264 -pix_fmt yuv420p \
  "$dir/odd.mp4"
python3 - "$dir/odd.mp4" "$dir/turned.mp4" <<'PY'
import struct, sys
data = bytearray(open(sys.argv[1], 'rb').read())
# The matrix's nine values follow 40 bytes of the version 0 track header:
# stored (p, q) is shown at (14 - q, p).
at = data.find(b'tkhd') + 44
data[at:at + 36] = struct.pack('>9i', 0, 1 << 16, 0, -1 << 16, 0, 0, 14 << 16, 0, 1 << 30)
open(sys.argv[2], 'wb').write(data)
PY
