#!/bin/bash
# The bash and zsh completion against vantrel --help: bash loads the script
# and its function completes every option --help lists (long and short),
# nothing after an option that takes a value but the modes after --dither and
# --palette, any file for INPUT and folders and .gif files for OUTPUT.gif; the
# zsh script parses and names every option, with a value exactly where --help
# shows one.
# Usage: completion_check.sh VANTREL COMPLETION_DIR WORKDIR
set -eu
vantrel=$1
scripts=$2
work=$3
export LC_ALL=C
fail() { echo "FAILED: $*" >&2; exit 1; }
sorted() { printf '%s\n' "$@" | sort; }

rm -rf "$work"
mkdir -p "$work/sub"
cd "$work"
: >clip.mp4
: >old.gif
: >notes.txt

# The option lines of --help: "  -t, --threshold N", "      --no-loop".
# Each line's head alone: its text may name other options.
help=$(LANGUAGE= "$vantrel" --help | grep -oE '^  (-[A-Za-z], |    )--[a-z][a-z-]*( [A-Z])?')
longs=$(printf '%s\n' "$help" | grep -oE -- '--[a-z][a-z-]*' | sort)
letters=$(printf '%s\n' "$help" | grep -oE -- '^  -[A-Za-z]' | sed 's/^  //' | sort)
valued=$(printf '%s\n' "$help" | grep -E ' [A-Z]$' | grep -oE -- '--[a-z][a-z-]*' | sort)
[ -n "$longs" ] && [ -n "$letters" ] && [ -n "$valued" ] || fail "no options found in --help"

# What the completion function offers for the words given, the last being
# the one completed, one a line, sorted.
offers() {
  bash -c 'source "$1"; shift; complete -p vantrel >/dev/null || exit 3
           COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _vantrel
           printf "%s\n" "${COMPREPLY[@]}"' _ "$scripts/vantrel.bash" vantrel "$@" | sort | sed '/^$/d'
}
expect() {
  want=$1
  shift
  got=$(offers "$@")
  [ "$got" = "$want" ] || fail "completing 'vantrel $*' offers [$(echo $got)], expected [$(echo $want)]"
}

expect "$longs" --
expect "$(sorted $longs $letters)" -
expect --width --wid
expect "$(sorted full fs jjn light none)" --dither ''
expect "$(sorted full fs)" -d f
expect light --dither = l
expect "$(sorted clip fixed)" --palette ''
expect clip --palette = c
expect "$(sorted clip.mp4 notes.txt old.gif sub)" ''
expect "$(sorted old.gif sub)" clip.mp4 ''
expect old.gif --width 480 clip.mp4 o
expect "$(sorted old.gif sub)" -O --dither=light clip.mp4 ''
# Every option: nothing after one that takes a value, names after a flag.
for option in $longs; do
  case " $(echo $valued) " in
    *" $option "*) case "$option" in --dither|--palette) ;; *) expect "" "$option" '' ;; esac ;;
    *) case "$option" in --help|--version) ;; *) expect "$(sorted clip.mp4 notes.txt old.gif sub)" "$option" '' ;; esac ;;
  esac
done

zsh -n "$scripts/_vantrel" || fail "zsh cannot parse _vantrel"
head -n 1 "$scripts/_vantrel" | grep -qx '#compdef vantrel' || fail "_vantrel does not start with #compdef vantrel"
for option in $longs; do
  case " $(echo $valued) " in
    *" $option "*) grep -q -- "$option=[[}]" "$scripts/_vantrel" || fail "_vantrel gives $option no value" ;;
    *) grep -q -- "$option[[}]" "$scripts/_vantrel" || fail "_vantrel does not name $option as a flag" ;;
  esac
done
echo "completion: $(echo $longs | wc -w) options in bash and zsh, as --help lists them"
