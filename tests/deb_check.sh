#!/bin/sh
# make deb's package, made as make deb makes it and read back: its files
# under /usr, exactly (the manual page and the changelog compressed, the
# copyright file, no licence file of its own); its control fields, the
# libraries it links among its dependencies; the changelog's latest entry
# and the manual page naming the project's version; lintian finding no
# error or warning, when lintian is there; and in a scratch root, dpkg
# installing it and removing it (as apt remove does) without a trace.
# Usage: deb_check.sh BUILD_DIR VERSION WORKDIR
set -eu
build=$1
version=$2
work=$3
root=$(cd "$(dirname "$0")/.." && pwd)
fail() { echo "FAILED: $*" >&2; exit 1; }

rm -rf "$work"
mkdir -p "$work"
"$root/scripts/deb.sh" "$build" "$work/out" >"$work/deb.log"
arch=$(dpkg --print-architecture)
deb=$work/out/vantrel_${version}_$arch.deb
[ "$(ls "$work/out")" = "vantrel_${version}_$arch.deb" ] ||
  fail "make deb wrote $(ls "$work/out"), expected vantrel_${version}_$arch.deb"

dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ {print $1, $2, $6}' | sort -k3 >"$work/files"
cat >"$work/expected" <<LIST
-rwxr-xr-x root/root ./usr/bin/vantrel
-rw-r--r-- root/root ./usr/share/bash-completion/completions/vantrel
-rw-r--r-- root/root ./usr/share/doc/vantrel/README.md
-rw-r--r-- root/root ./usr/share/doc/vantrel/changelog.gz
-rw-r--r-- root/root ./usr/share/doc/vantrel/copyright
-rw-r--r-- root/root ./usr/share/doc/vantrel/docs/example-frames.png
-rw-r--r-- root/root ./usr/share/doc/vantrel/docs/example.gif
-rw-r--r-- root/root ./usr/share/locale/ja/LC_MESSAGES/vantrel.mo
-rw-r--r-- root/root ./usr/share/man/man1/vantrel.1.gz
-rw-r--r-- root/root ./usr/share/zsh/site-functions/_vantrel
LIST
cmp -s "$work/files" "$work/expected" ||
  fail "the package's files differ from the expected ones: $(diff "$work/expected" "$work/files")"

field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = vantrel ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', expected $version"
for library in libavcodec libavformat libavfilter libswscale libavutil libc6; do
  field Depends | grep -q "$library" || fail "Depends does not name $library: $(field Depends)"
done
[ -n "$(field Maintainer)" ] && [ -n "$(field Section)" ] || fail "no Maintainer or Section"

dpkg-deb --extract "$deb" "$work/tree"
zcat "$work/tree/usr/share/doc/vantrel/changelog.gz" | head -n 1 | grep -q "^vantrel ($version) " ||
  fail "the changelog's latest entry is not $version: $(zcat "$work/tree/usr/share/doc/vantrel/changelog.gz" | head -n 1)"
zcat "$work/tree/usr/share/man/man1/vantrel.1.gz" | grep -q "^\.TH VANTREL 1 [^ ]* \"Vantrel $version\"" ||
  fail "the packaged manual page does not name version $version"

if command -v lintian >/dev/null; then
  lintian --fail-on error,warning "$deb" >"$work/lintian.log" 2>"$work/lintian.err" ||
    fail "lintian: $(cat "$work/lintian.log")"
  lintian_said="lintian clean"
else
  lintian_said="lintian not installed (make deb installs it)"
fi

# A root of its own with an empty package database: the package's
# dependencies are this system's, not that root's.
scratch=$work/root
mkdir -p "$scratch/var/lib/dpkg/info" "$scratch/var/lib/dpkg/updates"
: >"$scratch/var/lib/dpkg/status"
dpkg --root="$scratch" --log=/dev/null --force-depends --force-not-root -i "$deb" >"$work/dpkg.log" 2>&1 ||
  fail "dpkg could not install the package: $(cat "$work/dpkg.log")"
said=$("$scratch/usr/bin/vantrel" --version)
[ "$said" = "vantrel $version" ] || fail "the packaged vantrel --version says '$said'"
dpkg --root="$scratch" --log=/dev/null --force-not-root -r vantrel >>"$work/dpkg.log" 2>&1 ||
  fail "dpkg could not remove the package: $(cat "$work/dpkg.log")"
left=$(cd "$scratch" && find . -mindepth 1 ! -path './var' ! -path './var/lib' ! -path './var/lib/dpkg*')
[ -z "$left" ] || fail "removing the package left: $left"
echo "$(basename "$deb"): $(wc -l <"$work/files") files under /usr; $lintian_said; installed and removed cleanly"
