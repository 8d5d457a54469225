#!/bin/sh
# make install's rules, run into a scratch DESTDIR as make install runs them:
# exactly the program, its manual page, the README and the licence land under
# the prefix; the installed program runs and reports the project's version;
# the manual page formats without a single warning and documents every
# option that vantrel --help lists.
# Usage: install_check.sh BUILD_DIR VERSION WORKDIR GROFF
set -eu
build=$1
version=$2
work=$3
groff=$4
prefix=/opt/vantrel
fail() { echo "FAILED: $*" >&2; exit 1; }

rm -rf "$work"
mkdir -p "$work"
DESTDIR="$work/root" cmake --install "$build" --prefix "$prefix" >"$work/install.log"
top=$work/root$prefix

(cd "$top" && find . -type f | sort) >"$work/files"
cat >"$work/expected" <<EOF
./bin/vantrel
./share/doc/vantrel/LICENSE
./share/doc/vantrel/README.md
./share/man/man1/vantrel.1
EOF
cmp -s "$work/files" "$work/expected" ||
  fail "installed files differ from the expected ones: $(diff "$work/expected" "$work/files")"
[ -z "$(cd "$work/root" && find . -path "./${prefix#/}" -prune -o -type f -print)" ] ||
  fail "files installed outside the prefix"

[ -x "$top/bin/vantrel" ] || fail "bin/vantrel is not executable"
said=$("$top/bin/vantrel" --version)
[ "$said" = "vantrel $version" ] || fail "the installed vantrel --version says '$said'"

page=$top/share/man/man1/vantrel.1
"$groff" -k -man -Tutf8 -ww -z "$page" 2>"$work/groff.err" || fail "groff failed on the man page"
[ ! -s "$work/groff.err" ] || fail "groff warns about the man page: $(cat "$work/groff.err")"

"$groff" -k -man -Tascii -P-cbou "$page" 2>/dev/null >"$work/page.txt"
for option in $("$top/bin/vantrel" --help | grep -o -- '--[a-z][a-z-]*' | sort -u); do
  grep -q -- "$option" "$work/page.txt" || fail "the man page does not document $option"
done
echo "installed under $prefix: $(tr '\n' ' ' <"$work/files")"
