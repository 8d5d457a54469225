#!/bin/sh
# make deb: the Debian package of vantrel, made by CPack's DEB generator
# (packaging/deb.cmake) from BUILD_DIR's install rules, written to OUTDIR as
# vantrel_VERSION_ARCH.deb.
# Usage: deb.sh BUILD_DIR OUTDIR
set -eu
[ $# -eq 2 ] || { echo "usage: deb.sh BUILD_DIR OUTDIR" >&2; exit 2; }
build=$(cd "$1" && pwd)
mkdir -p "$2"
out=$(cd "$2" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if ! cpack --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log" >&2
  exit 1
fi
for deb in "$work"/*.deb; do
  mv "$deb" "$out/"
  echo "Debian package: $out/${deb##*/}"
done
