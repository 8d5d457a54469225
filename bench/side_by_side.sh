#!/bin/sh
# vantrel against FFmpeg, every figure of the README's Performance tables in
# one run:
# - speed: FFmpeg's palette filter with the same fixed palette over a matrix
#   of clips (three frame sizes by three lengths), without dither and with
#   the light kernel against Floyd-Steinberg; vantrel with its default
#   workers and with --threads 1 (one frame after another), FFmpeg
#   single-threaded (its threads gain nothing on this filter); then the full
#   kernel and --optimize, and every clip written as only what changed
#   (--optimize) on the default workers, against the export written whole;
# - a phone's H.264 video at 480 pixels wide against FFmpeg decoding and
#   scaling it alone, on its own threads;
# - start-up: a one-frame export against vantrel --version;
# - what opening the 2.5 GB OpenDML clip reads, and the reader's time a
#   frame;
# - --threads 1 as it is against the allocator keeping every block in its
#   heap, and peak memory for every number of workers, at 4K, and for few
#   and many small frames.
# Runs are interleaved (one of each configuration per round) and the median
# of the rounds is reported, so the machine's drift falls on both alike.
# Each table begins with the machine, its cores and its load when its
# timings began, marked as loaded above a load average of 2 (make bench
# refuses to start on such a machine unless told to go on: see
# load_check.sh).
# Usage: side_by_side.sh BUILD_DIR [ROUNDS]
# Writes the tables to BUILD_DIR/side-by-side/table.md as well.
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
# a decoder's; the 1080p clips take 3.5 GB in all, and the one of 300 frames,
# larger than 1 GB, is an OpenDML file of three RIFF lists.
make_clip() {  # WIDTH HEIGHT FRAMES OUT
  [ -s "$4" ] && return 0
  codec="-c:v rawvideo -pix_fmt bgra"
  ffmpeg -v error -y -f lavfi \
    -i "gradients=s=$1x$2:r=30000/1001:speed=0.05:nb_colors=4:c0=0xd04020:c1=0x20a0e0:c2=0xf0e040:c3=0x6030a0:seed=11,format=rgba,geq=r='r(X,Y)':g='g(X,Y)':b='b(X,Y)':a='clip(255*(H/2.4-hypot(X-W/2-W/5*sin(2*T),Y-H/2))/(H/10),0,255)'" \
    -frames:v "$3" $codec -f avi "$4.part"
  mv "$4.part" "$4"
}

# A phone's video: H.264 High profile at 16 Mbit/s, a key frame a second and
# B-frames, 30 frames per second, of a moving test pattern.
make_phone_clip() {  # SIZE FRAMES OUT
  [ -s "$3" ] && return 0
  ffmpeg -v error -y -f lavfi -i "testsrc2=s=$1:r=30" -frames:v "$2" -c:v libx264 \
    -preset fast -profile:v high -pix_fmt yuv420p -b:v 16M -maxrate 20M -bufsize 20M -g 30 \
    -bf 2 -f mp4 "$3.part"
  mv "$3.part" "$3"
}

"$build/bench/write_palette" "$work/palette.pam"

ffmpeg_run() {  # CLIP DITHER OUT
  ffmpeg -v error -y -threads 1 -filter_threads 1 -filter_complex_threads 1 \
    -i "$1" -i "$work/palette.pam" \
    -lavfi "paletteuse=dither=$2:alpha_threshold=128" -threads 1 "$3"
}

# FFmpeg decoding and scaling to 480 pixels wide, and nothing else.
ffmpeg_scale() {  # CLIP
  ffmpeg -v error -i "$1" -vf scale=480:-1 -f null -
}

. "$here/timing.sh"

# Peak resident memory in kB, and minor page faults, of one run: "KB FAULTS".
peak() {
  /usr/bin/time -f "%M %R" -o "$work/peak.out" "$@" >/dev/null 2>&1 ||
    { echo "failed: $*" >&2; exit 1; }
  tail -n 1 "$work/peak.out"
}

# Bytes a command reads from FILE: what strace sees of its reads.
bytes_read() {  # FILE COMMAND...
  file=$1
  shift
  strace -f -qq -e trace=openat,read,pread64,preadv -o "$work/strace.out" "$@" >/dev/null 2>&1 ||
    { echo "failed: $*" >&2; exit 1; }
  awk -v f="$file" '
    # With threads, a call may be told in two lines: its start, then the
    # rest with its result.
    { pid = $1 }
    /openat\(/ && !/resumed>/ { if (index($0, f) && match($0, /= [0-9]+$/)) fds[substr($0, RSTART + 2)] = 1 }
    /^[0-9]+ +(read|pread64|preadv)\(/ {
      call = $0; sub(/^[0-9]+ +[a-z0-9]+\(/, "", call); split(call, a, ",")
      if (/unfinished \.\.\.>$/) { pending[pid] = a[1]; next }
      if ((a[1] in fds) && match($0, /= [0-9]+$/)) n += substr($0, RSTART + 2)
    }
    /<\.\.\. (read|pread64|preadv) resumed>/ {
      if ((pending[pid] in fds) && match($0, /= [0-9]+$/)) n += substr($0, RSTART + 2)
    }
    END { print n + 0 }' "$work/strace.out"
}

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
big_clip=$work/clip-1920x1080-300.avi
phone=$work/phone-1080p.mp4
make_phone_clip 1920x1080 300 "$phone"
uhd=$work/phone-2160p.mp4
make_phone_clip 3840x2160 90 "$uhd"
many=$work/clip-64x48-10000.avi
if [ ! -s "$many" ]; then
  ffmpeg -v error -y -f lavfi -i "testsrc2=s=64x48:r=30,format=rgba" -frames:v 10000 \
    -c:v rawvideo -pix_fmt bgra -f avi "$many.part"
  mv "$many.part" "$many"
fi
cores=$(nproc)

# Making the clips loads the machine itself: that settles (for at most two
# minutes) before the timings begin.
settled=0
while [ "$settled" -lt 120 ] && ! "$here/load_check.sh" --quiet; do
  sleep 5
  settled=$((settled + 5))
done

# --- speed, the phone's video and start-up, in interleaved rounds
speed_machine=$("$here/load_check.sh" --note)
rm -f "$work"/*.times
round=1
while [ "$round" -le "$rounds" ]; do
  echo "round $round of $rounds" >&2
  for c in $configs; do
    clip=$work/clip-$c.avi
    # Read once untimed, so that no run pays for bringing it into the
    # system's cache.
    cat "$clip" >/dev/null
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
  seconds "$vantrel" --quiet --width 480 --dither light "$phone" "$work/v-phone.gif" \
    >>"$work/phone-light.times"
  seconds "$vantrel" --quiet --width 480 "$phone" "$work/v-phone-none.gif" \
    >>"$work/phone-none.times"
  seconds ffmpeg_scale "$phone" >>"$work/phone-ffmpeg.times"
  seconds "$vantrel" --quiet --frames 0 "$work/clip-320x240-30.avi" "$work/v-one.gif" \
    >>"$work/one-frame.times"
  seconds "$vantrel" --version >>"$work/version.times"
  seconds ffmpeg -v error -version >>"$work/ffmpeg-version.times"
  round=$((round + 1))
done
speed_load=$(cut -d' ' -f1 /proc/loadavg)

{
  echo "$speed_machine"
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
  fn=$(median "$work/640x480-90.f-none.times")
  ff=$(median "$work/640x480-90.f-fs.times")
  awk -v vf="$(median "$work/full.times")" -v on="$(median "$work/optimize-none.times")" \
    -v ol="$(median "$work/optimize-light.times")" -v fn="$fn" -v ff="$ff" 'BEGIN {
    printf "\n| 640×480 × 90 | median | ratio |\n|---|---|---|\n"
    printf "| full kernel | %.3f s | – |\n", vf
    printf "| `--optimize`, no dither (against FFmpeg none) | %.3f s | %.2f× |\n", on, fn / on
    printf "| `--optimize`, light kernel (against FFmpeg Floyd–Steinberg) | %.3f s | %.2f× |\n", ol, ff / ol
  }'
  awk -v vl="$(median "$work/phone-light.times")" -v vn="$(median "$work/phone-none.times")" \
    -v f="$(median "$work/phone-ffmpeg.times")" 'BEGIN {
    printf "\n| H.264 1920×1080 × 300 (a phone'"'"'s, 16 Mbit/s) at 480 wide | median | ÷ FFmpeg'"'"'s decode and scale |\n|---|---|---|\n"
    printf "| FFmpeg: decoding and scaling alone (`-vf scale=480:-1 -f null`) | %.3f s | 1.00× |\n", f
    printf "| `vantrel --width 480` | %.3f s | %.2f× |\n", vn, vn / f
    printf "| `vantrel --width 480 --dither light` | %.3f s | %.2f× |\n", vl, vl / f
  }'
  awk -v one="$(median "$work/one-frame.times")" -v v="$(median "$work/version.times")" \
    -v f="$(median "$work/ffmpeg-version.times")" 'BEGIN {
    printf "\n| start-up | median |\n|---|---|\n"
    printf "| `vantrel --frames 0` of the 320×240 clip: one frame exported | %.3f s |\n", one
    printf "| `vantrel --version`: the program and its libraries loaded, nothing done | %.3f s |\n", v
    printf "| `ffmpeg -version`, for comparison | %.3f s |\n", f
  }'
  echo
  echo "The load average was $speed_load when these timings ended."
} >"$table"

# --- the reader: what opening reads, and its time a frame
reader_machine=$("$here/load_check.sh" --note)
clip_bytes=$(size "$big_clip")
opened=$(bytes_read "$big_clip" "$vantrel" --quiet --frames 0 "$big_clip" "$work/v-open.gif")
reader_json=$work/reader.json
VANTREL_BENCH_CLIP=$big_clip "$build/bench/reader_bench" --benchmark_format=json \
  --benchmark_filter='BM_ReadAhead/width:0' >"$reader_json" 2>/dev/null
VANTREL_BENCH_CLIP=$phone "$build/bench/reader_bench" --benchmark_format=json \
  --benchmark_filter='BM_ReadAhead' >"$work/reader-phone.json" 2>/dev/null
# Milliseconds a frame, from the frames a second of real time.
per_frame() {  # JSON NAME
  awk -v name="\"$2\"," '
    $1 == "\"name\":" { found = ($2 == name) }
    found && $1 == "\"items_per_second\":" { sub(",", "", $2); printf "%.2f", 1000 / $2; exit }' "$1"
}
{
  echo
  echo "$reader_machine"
  echo
  echo "| the reader | figure |"
  echo "|---|---|"
  awk -v read="$opened" -v size="$clip_bytes" 'BEGIN {
    printf "| opening the 1920×1080 × 300 OpenDML clip and exporting its first frame: read of its %.2f GB | %.1f MB, %.2f %% |\n", size / 1e9, read / 1e6, 100 * read / size
  }'
  echo "| a 1920×1080 BGRA AVI frame, read straight into the frame (\`bench/reader_bench\`) | $(per_frame "$reader_json" BM_ReadAhead/width:0/real_time) ms |"
  echo "| a 1920×1080 H.264 frame, decoded and converted | $(per_frame "$work/reader-phone.json" BM_ReadAhead/width:0/real_time) ms |"
  echo "| the same, scaled to 480×270 through the filters | $(per_frame "$work/reader-phone.json" BM_ReadAhead/width:480/real_time) ms |"
} >>"$table"

# --- memory: one worker without the faults, and peaks by the budget
memory_machine=$("$here/load_check.sh" --note)
rm -f "$work"/heap-*.times
cat "$big_clip" >/dev/null
round=1
while [ "$round" -le 3 ]; do
  seconds "$vantrel" --quiet --threads 1 "$big_clip" "$work/v-heap.gif" >>"$work/heap-pool.times"
  seconds env MALLOC_MMAP_THRESHOLD_=33554432 "$vantrel" --quiet --threads 1 "$big_clip" \
    "$work/v-heap.gif" >>"$work/heap-kept.times"
  round=$((round + 1))
done
pool=$(peak "$vantrel" --quiet --threads 1 "$big_clip" "$work/v-heap.gif")
kept=$(peak env MALLOC_MMAP_THRESHOLD_=33554432 "$vantrel" --quiet --threads 1 "$big_clip" \
  "$work/v-heap.gif")
# The largest of three runs of each.
largest() {  # COMMAND...
  for run in 1 2 3; do peak "$@"; done | sort -n | tail -n 1 | cut -d' ' -f1
}
{
  echo
  echo "$memory_machine"
  echo
  echo "| 1920×1080 × 300, no dither, \`--threads 1\` | median of 3 | ÷ the heap kept's | peak memory | minor page faults |"
  echo "|---|---|---|---|---|"
  awk -v t="$(median "$work/heap-pool.times")" -v k="$(median "$work/heap-kept.times")" \
    -v pool="$pool" -v kept="$kept" 'BEGIN {
    split(pool, p, " "); split(kept, q, " ")
    printf "| as it is: buffers used again from frame to frame | %.3f s | %.2f× | %.1f MB | %d |\n", t, t / k, p[1] / 1024, p[2]
    printf "| every block kept in the heap by the allocator (`MALLOC_MMAP_THRESHOLD_=33554432`) | %.3f s | 1.00× | %.1f MB | %d |\n", k, q[1] / 1024, q[2]
  }'
  echo
  echo "| peak memory (the largest of three runs) | vantrel | limit |"
  echo "|---|---|---|"
  for workers in 1 2 4 8 $((cores - 1)) 64; do
    kb=$(largest "$vantrel" --quiet --threads "$workers" --dither light "$big_clip" "$work/v-peak.gif")
    awk -v w="$workers" -v kb="$kb" 'BEGIN {
      printf "| 1920×1080 × 300, light kernel, `--threads %d` | %.1f MB | 256 MB |\n", w, kb / 1024 }'
  done
  kb=$(largest "$vantrel" --quiet "$big_clip" "$work/v-peak.gif")
  awk -v kb="$kb" 'BEGIN { printf "| 1920×1080 × 300, no dither, default workers | %.1f MB | 256 MB |\n", kb / 1024 }'
  kb=$(largest "$vantrel" --quiet "$uhd" "$work/v-peak.gif")
  awk -v kb="$kb" 'BEGIN { printf "| H.264 3840×2160 × 90, default workers | %.1f MB | 512 MB |\n", kb / 1024 }'
  few=$(largest "$vantrel" --quiet --frames 0-99 "$many" "$work/v-many.gif")
  all=$(largest "$vantrel" --quiet "$many" "$work/v-many.gif")
  awk -v few="$few" -v all="$all" 'BEGIN {
    printf "| 64×48, 100 frames / 10,000 frames | %.1f MB / %.1f MB | flat |\n", few / 1024, all / 1024 }'
} >>"$table"

echo "Median of $rounds interleaved rounds; ratio = FFmpeg's time / vantrel's"
cat "$table"
