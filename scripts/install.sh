#!/bin/sh
# make install and make uninstall.
#
# Installing runs the build's install rules under PREFIX, staged under
# DESTDIR when it is set, the program stripped, and keeps the list of every
# file it installed in PREFIX/share/vantrel/install_manifest.txt (under
# DESTDIR too), one path under PREFIX a line; a list from an earlier install
# is kept in it, so files an older version installed go too.
#
# Uninstalling reads that list and needs no build, so it builds nothing
# after make clean: it removes each file on the list (only paths under
# PREFIX), then the list, then the project's own folders (those named
# vantrel, such as share/doc/vantrel) once they are empty. Shared folders
# such as bin stay.
#
# Usage: install.sh BUILD_DIR PREFIX
#        install.sh --uninstall PREFIX
set -eu
usage() {
  echo "usage: install.sh BUILD_DIR PREFIX | install.sh --uninstall PREFIX" >&2
  exit 2
}
uninstall=false
if [ "${1:-}" = --uninstall ]; then uninstall=true; shift; fi
if $uninstall; then [ $# -eq 1 ] || usage; else [ $# -eq 2 ] || usage; fi
eval "prefix=\${$#}"
case "$prefix" in
  /*) ;;
  *) echo "install.sh: PREFIX must be an absolute path, not '$prefix'" >&2; exit 2 ;;
esac
while [ "$prefix" != / ] && [ "${prefix%/}" != "$prefix" ]; do prefix=${prefix%/}; done
root=${DESTDIR:-}
manifest=$root$prefix/share/vantrel/install_manifest.txt

if ! $uninstall; then
  build=$1
  log=$(mktemp)
  trap 'rm -f "$log" "$log.list"' EXIT
  cmake --install "$build" --prefix "$prefix" --strip | tee "$log"
  sed -n -e 's/^-- Installing: //p' -e 's/^-- Up-to-date: //p' "$log" | while IFS= read -r path; do
    printf '%s\n' "${path#"$root"}"
  done >"$log.list"
  [ -f "$manifest" ] && cat "$manifest" >>"$log.list"
  mkdir -p "${manifest%/*}"
  sort -u "$log.list" >"$manifest"
  chmod 644 "$manifest"
  echo "-- Installed files listed in: $manifest"
  exit 0
fi

if [ ! -f "$manifest" ]; then
  echo "install.sh: no vantrel installed under $root$prefix: $manifest is not there" >&2
  exit 1
fi
folders=$(mktemp)
trap 'rm -f "$folders"' EXIT
while IFS= read -r path; do
  case "$path" in
    "$prefix"/*) ;;
    *) echo "install.sh: skipping '$path', not under $prefix" >&2; continue ;;
  esac
  case "/$path/" in
    */../*|*/./*) echo "install.sh: skipping '$path'" >&2; continue ;;
  esac
  if [ -f "$root$path" ] || [ -L "$root$path" ]; then
    echo "-- Removing: $root$path"
    rm -f "$root$path"
  fi
  folder=${path%/*}
  while [ "$folder" != "$prefix" ]; do
    case "${folder#"$prefix"}/" in */vantrel/*) echo "$folder" >>"$folders" ;; esac
    folder=${folder%/*}
  done
done <"$manifest"
echo "-- Removing: $manifest"
rm -f "$manifest"
echo "$prefix/share/vantrel" >>"$folders"
# The deepest first, so a folder's own folders go before it.
sort -ru "$folders" | while IFS= read -r folder; do
  rmdir "$root$folder" 2>/dev/null || true
done
