#!/bin/sh
# Compiles each source, without linking, with a cross compiler and the flags
# in a response file, several at a time; fails when any of them does not
# compile, after printing what the compiler said about each that did not.
# Usage: cross_compile_check.sh COMPILER FLAGS_FILE SOURCE...
set -eu

compiler=$1
flags=$2
shift 2
[ $# -gt 0 ] || { echo "cross_compile_check.sh: no sources" >&2; exit 2; }

if ! printf '%s\n' "$@" | xargs -d '\n' -n 1 -P "$(nproc)" sh -c '
    if ! out=$("$0" "@$1" -c -o /dev/null "$2" 2>&1); then
      printf "%s does not compile:\n%s\n" "$2" "$out" >&2
      exit 1
    fi' "$compiler" "$flags"; then
  echo "cross_compile_check.sh: not every source compiles with $compiler" >&2
  exit 1
fi
echo "all $# sources compile with $compiler"
