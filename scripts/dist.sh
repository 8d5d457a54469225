#!/bin/sh
# Packs the release archive for the editor's users: OUTDIR/Vantrel-VERSION.zip
# holding, at its root, the plug-in Vantrel.auf, readme.txt and LICENSE.
#
# readme.txt is docs/readme-ja.txt without its "#" lines and with the version
# put in, converted to the editor's code page (932) with CRLF line ends, the
# way the editor's users read text files; LICENSE gets CRLF line ends too.
# A character the code page does not hold as written stops the packing.
#
# The archive is the same bytes from every build of one commit: each entry
# has mode 0644 and the time SOURCE_DATE_EPOCH gives (seconds since 1970,
# UTC), by default the commit's own time, and no other attribute. Outside a
# git checkout the default is the newest time of the packed sources.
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

if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git -C "$root" log -1 --format=%ct 2>/dev/null) ||
    SOURCE_DATE_EPOCH=$(stat -c %Y "$root/docs/readme-ja.txt" "$root/LICENSE" | sort -n | tail -1)
fi
case "$SOURCE_DATE_EPOCH" in
  ''|*[!0-9]*)
    echo "dist.sh: SOURCE_DATE_EPOCH must be seconds since 1970, not '$SOURCE_DATE_EPOCH'" >&2
    exit 1 ;;
esac

# Written beside the archive first, so a failed run leaves no partial archive.
# A zip entry's time is a local date: the UTC one is written, and nothing
# earlier than 1980, the first a zip can hold.
(cd "$work/root" && python3 - "$archive.part" "$SOURCE_DATE_EPOCH" Vantrel.auf readme.txt LICENSE) <<'EOF'
import sys, time, zipfile
archive, epoch, names = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
stamp = time.gmtime(max(epoch, 315532800))[:6]
with zipfile.ZipFile(archive, "w") as z:
    for name in names:
        entry = zipfile.ZipInfo(name, stamp)
        entry.compress_type = zipfile.ZIP_DEFLATED
        entry.external_attr = 0o100644 << 16
        with open(name, "rb") as f:
            z.writestr(entry, f.read())
EOF
mv "$archive.part" "$archive"
echo "Release archive: $archive"
