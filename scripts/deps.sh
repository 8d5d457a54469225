#!/bin/sh
# Installs the Debian packages the build needs, and only those that are missing.
# Usage: scripts/deps.sh [build|base|cli|win32|check|aarch64|bench|fuzz|deb|tidy|all]...
#   (no argument: all)
#   build  what any native build needs: compiler, CMake, Ninja, giflib
#   base   build, and GoogleTest for the test suites
#   cli    FFmpeg's libraries for vantrel (its filters for keying and scaling
#          included), the ffmpeg tool that makes clips, gettext's tools that
#          build vantrel's Japanese catalogue and check it, and the C library's
#          own translations (the system's reasons, such as a missing file)
#   win32  the cross compiler, 32-bit Wine, Python (make dist packs the
#          archive with it) with the modules the Windows checks read GIFs
#          (Pillow) and the plug-in's resources with, and the Japanese
#          locale Wine needs to run the plug-in under code page 932
#   check  valgrind for the memcheck runs, groff to check the man page, zsh
#          to read the zsh completion, the locales the character set tests
#          run in, Pillow (the optimized GIFs are decoded by it as well), for
#          the output tests strace (the GIF on the disk before its name) and
#          a FAT file system in user space (mkfs.fat, fusefat), and the
#          aarch64 cross compiler that every source of vantrel must compile with
#   aarch64  the aarch64 cross compiler, qemu's user-mode emulator that runs
#          what it builds, and giflib for arm64 (through multiarch), which the
#          unit tests of the export's layers link statically
#   bench  Google Benchmark, GNU time, gifsicle for the size comparison and
#          Pillow, which reads the files it compares, and strace for the
#          bytes opening a file reads
#   deb    make deb's tools: dpkg-shlibdeps for the package's dependencies,
#          lintian to check the package
#   tidy   clang-tidy, which make tidy runs
set -eu

want=""
add() { want="$want $*"; }
for group in ${@:-all}; do
  case "$group" in
    build) add build-essential cmake ninja-build pkg-config libgif-dev ;;
    base)  add build-essential cmake ninja-build pkg-config libgif-dev googletest libgtest-dev ;;
    cli)   add ffmpeg libavformat-dev libavcodec-dev libswscale-dev libavutil-dev libavfilter-dev gettext libc-l10n ;;
    win32) add g++-mingw-w64-i686-posix binutils-mingw-w64-i686 wine wine32:i386 python3 python3-pil python3-pefile locales-all ;;
    bench) add libbenchmark-dev time gifsicle python3 python3-pil strace ;;
    fuzz)  add clang libclang-rt-14-dev ;;
    check) add valgrind groff-base zsh locales-all dosfstools fusefat strace g++-aarch64-linux-gnu python3 python3-pil ;;
    aarch64) add g++-aarch64-linux-gnu qemu-user libgif-dev:arm64 ;;
    deb)   add dpkg-dev lintian ;;
    tidy)  add clang-tidy ;;
    all)   "$0" base win32 cli bench fuzz check aarch64 deb tidy; exit 0 ;;
    *) echo "deps.sh: unknown group '$group'" >&2; exit 2 ;;
  esac
done

missing=""
for pkg in $want; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
    missing="$missing $pkg"
  fi
done
[ -z "$missing" ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
# Packages of another architecture (wine32:i386, libgif-dev:arm64) need it
# added to dpkg's list once.
for arch in $(printf '%s\n' $missing | sed -n 's/^[^:]*://p' | sort -u); do
  if ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
    $sudo dpkg --add-architecture "$arch"
  fi
done
echo "Installing missing packages:$missing" >&2
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends $missing >&2
