#!/bin/sh
# Packs the release archive for the editor's users: OUTDIR/Vantrel-VERSION.zip
# holding, at its root, the plug-in Vantrel.auf, readme.txt and LICENSE.
#
# readme.txt is docs/readme-ja.txt without its "#" lines and with the version
# put in, converted to the editor's code page (932) with CRLF line ends, the
# way the editor's users read text files; LICENSE gets CRLF line ends too.
# A character the code page does not hold as written stops the packing.
#
# Usage: dist.sh PLUGIN VERSION OUTDIR
set -eu
[ $# -eq 3 ] || { echo "usage: dist.sh PLUGIN VERSION OUTDIR" >&2; exit 2; }
plugin=$1
version=$2
outdir=$3
root=$(cd "$(dirname "$0")/.." && pwd)
export LC_ALL=C

mkdir -p "$outdir"
outdir=$(cd "$outdir" && pwd)
archive=$outdir/Vantrel-$version.zip
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/root"

# The readme, in UTF-8 with CRLF, then in code page 932. Converting back must
# give the same text: glibc also takes look-alikes such as the wave dash
# U+301C for 0x81 0x60, which reads back as U+FF5E.
grep -v '^#' "$root/docs/readme-ja.txt" | sed -e "s/@VERSION@/$version/g" -e 's/$/\r/' \
  >"$work/readme.utf8"
if ! iconv -f UTF-8 -t CP932 "$work/readme.utf8" >"$work/root/readme.txt"; then
  echo "dist.sh: docs/readme-ja.txt holds a character code page 932 does not have" >&2
  exit 1
fi
iconv -f CP932 -t UTF-8 "$work/root/readme.txt" >"$work/readme.back"
if ! cmp -s "$work/readme.utf8" "$work/readme.back"; then
  echo "dist.sh: these lines of docs/readme-ja.txt change in code page 932:" >&2
  diff "$work/readme.utf8" "$work/readme.back" | grep '^<' >&2 || true
  exit 1
fi

sed -e 's/$/\r/' "$root/LICENSE" >"$work/root/LICENSE"
cp "$plugin" "$work/root/Vantrel.auf"

# Written beside the archive first, so a failed run leaves no partial archive.
(cd "$work/root" && cmake -E tar cf "$archive.part" --format=zip Vantrel.auf readme.txt LICENSE)
mv "$archive.part" "$archive"
echo "Release archive: $archive"
