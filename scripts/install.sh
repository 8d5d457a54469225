#!/bin/sh
# make install and make uninstall: the build's install rules under PREFIX,
# staged under DESTDIR when it is set, the program stripped.
#
# Uninstalling removes exactly the files the same rules put under the same
# DESTDIR and PREFIX (learnt by installing into a scratch folder), and then
# the project's own folders (those named vantrel, such as share/doc/vantrel)
# once they are empty. Shared folders such as bin stay.
#
# Usage: install.sh [--uninstall] BUILD_DIR PREFIX
set -eu
uninstall=false
if [ "${1:-}" = --uninstall ]; then uninstall=true; shift; fi
[ $# -eq 2 ] || { echo "usage: install.sh [--uninstall] BUILD_DIR PREFIX" >&2; exit 2; }
build=$1
prefix=$2
case "$prefix" in
  /*) ;;
  *) echo "install.sh: PREFIX must be an absolute path, not '$prefix'" >&2; exit 2 ;;
esac

if ! $uninstall; then
  exec cmake --install "$build" --prefix "$prefix" --strip
fi

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
DESTDIR="$stage" cmake --install "$build" --prefix "$prefix" >/dev/null
root=${DESTDIR:-}
(cd "$stage" && find . ! -type d | sort) | while IFS= read -r file; do
  path=$root/${file#./}
  if [ -e "$path" ] || [ -L "$path" ]; then
    echo "-- Removing: $path"
    rm -f "$path"
  fi
done
(cd "$stage$prefix" && find . -depth -type d \( -path '*/vantrel' -o -path '*/vantrel/*' \)) | while IFS= read -r dir; do
  rmdir "$root$prefix/${dir#./}" 2>/dev/null || true
done
