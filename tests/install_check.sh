#!/bin/sh
# make install's and make uninstall's rules, run into a scratch DESTDIR as
# make runs them: exactly the program (stripped), its Japanese catalogue, its
# manual page, the README with the pictures it links and the licence land
# under the prefix; the installed program runs, reports the project's version
# and speaks Japanese under a Japanese locale; the manual page
# names that version, formats without a single warning and documents every
# option that vantrel --help lists; the bash and zsh completion land where
# those shells look under the prefix, and the list of what was installed in
# share/vantrel. Uninstalling then removes all of it and the project's own
# folders, and nothing that was there before; shared folders stay. It reads
# the list alone and needs no build: make uninstall runs nothing else, and
# the uninstall here is given no build folder.
# Usage: install_check.sh BUILD_DIR VERSION WORKDIR GROFF
set -eu
build=$1
version=$2
work=$3
groff=$4
install=$(cd "$(dirname "$0")/.." && pwd)/scripts/install.sh
prefix=/opt/vantrel
fail() { echo "FAILED: $*" >&2; exit 1; }

rm -rf "$work"
mkdir -p "$work"
top=$work/root$prefix
# Files of other packages in the folders the install shares.
mkdir -p "$top/bin" "$top/share/man/man1"
: >"$top/bin/other"
: >"$top/share/man/man1/other.1"
DESTDIR="$work/root" "$install" "$build" "$prefix" >"$work/install.log"

(cd "$top" && find . -type f | sort) >"$work/files"
cat >"$work/expected" <<LIST
./bin/other
./bin/vantrel
./share/bash-completion/completions/vantrel
./share/doc/vantrel/LICENSE
./share/doc/vantrel/README.md
./share/doc/vantrel/docs/example-frames.png
./share/doc/vantrel/docs/example.gif
./share/locale/ja/LC_MESSAGES/vantrel.mo
./share/man/man1/other.1
./share/man/man1/vantrel.1
./share/vantrel/install_manifest.txt
./share/zsh/site-functions/_vantrel
LIST
cmp -s "$work/files" "$work/expected" ||
  fail "installed files differ from the expected ones: $(diff "$work/expected" "$work/files")"
[ -z "$(cd "$work/root" && find . -path "./${prefix#/}" -prune -o -type f -print)" ] ||
  fail "files installed outside the prefix"

[ -x "$top/bin/vantrel" ] || fail "bin/vantrel is not executable"
readelf -S "$top/bin/vantrel" | grep -q -e '\.symtab' -e '\.debug_' &&
  fail "bin/vantrel is not stripped"
said=$("$top/bin/vantrel" --version)
[ "$said" = "vantrel $version" ] || fail "the installed vantrel --version says '$said'"
# The catalogue is found beside the installed program, wherever the prefix.
usage=$(LC_ALL=ja_JP.UTF-8 LANGUAGE= "$top/bin/vantrel" --help | head -n 1)
[ "${usage#使い方: }" != "$usage" ] || fail "the installed vantrel --help under ja_JP says '$usage'"

for link in $(grep -o '](\([^)]*\))' "$top/share/doc/vantrel/README.md" | sed 's/^](\(.*\))$/\1/'); do
  case "$link" in
    http://*|https://*|'#'*) ;;
    *) [ -f "$top/share/doc/vantrel/$link" ] || fail "the installed README links $link, not installed" ;;
  esac
done

page=$top/share/man/man1/vantrel.1
grep -q "^\.TH VANTREL 1 [^ ]* \"Vantrel $version\"" "$page" ||
  fail "the man page's title line does not name version $version: $(grep '^\.TH' "$page")"
"$groff" -k -man -Tutf8 -ww -z "$page" 2>"$work/groff.err" || fail "groff failed on the man page"
[ ! -s "$work/groff.err" ] || fail "groff warns about the man page: $(cat "$work/groff.err")"

"$groff" -k -man -Tascii -P-cbou "$page" 2>/dev/null >"$work/page.txt"
for option in $("$top/bin/vantrel" --help | grep -o -- '--[a-z][a-z-]*' | sort -u); do
  grep -q -- "$option" "$work/page.txt" || fail "the man page does not document $option"
done
# The list: every file installed but itself, by its path under the prefix.
(cd "$top" && find . -type f ! -name other ! -name other.1 ! -name install_manifest.txt |
  sed "s|^\.|$prefix|" | sort) >"$work/listed"
cmp -s "$top/share/vantrel/install_manifest.txt" "$work/listed" ||
  fail "the install's list differs from what it installed: $(diff "$work/listed" "$top/share/vantrel/install_manifest.txt")"
echo "installed under $prefix: $(tr '\n' ' ' <"$work/files")"

# make uninstall depends on nothing and runs the uninstall alone.
recipe=$(make -s -n -C "$(dirname "$install")/.." uninstall PREFIX="$prefix" DESTDIR="$work/root")
[ "$recipe" = "DESTDIR=\"$work/root\" scripts/install.sh --uninstall \"$prefix\"" ] ||
  fail "make uninstall would run: $recipe"
DESTDIR="$work/root" "$install" --uninstall "$prefix" >"$work/uninstall.log"
left=$(cd "$work/root" && find . -mindepth 1 | sort | tr '\n' ' ')
[ "$left" = "./opt ./opt/vantrel ./opt/vantrel/bin ./opt/vantrel/bin/other ./opt/vantrel/share \
./opt/vantrel/share/bash-completion ./opt/vantrel/share/bash-completion/completions \
./opt/vantrel/share/doc ./opt/vantrel/share/locale ./opt/vantrel/share/locale/ja \
./opt/vantrel/share/locale/ja/LC_MESSAGES ./opt/vantrel/share/man ./opt/vantrel/share/man/man1 \
./opt/vantrel/share/man/man1/other.1 ./opt/vantrel/share/zsh ./opt/vantrel/share/zsh/site-functions " ] ||
  fail "make uninstall left: $left"
DESTDIR="$work/root" "$install" --uninstall "$prefix" >"$work/again.log" 2>&1 &&
  fail "a second uninstall found something to remove"
echo "uninstalled: $(grep -c Removing "$work/uninstall.log") files removed, the others' files kept"
