#!/bin/sh
# Runs vantrel under valgrind's memcheck and fails on any memory error or
# leak, or when vantrel's own exit status is not the expected one. Leaks of
# the system's libraries alone (valgrind.supp beside this script) are not
# vantrel's.
# Usage: memcheck.sh EXPECTED_STATUS VANTREL ARGS...
set -u
expected=$1; shift
log=$(mktemp)
valgrind --quiet --suppressions="$(dirname "$0")/valgrind.supp" --error-exitcode=99 \
  --leak-check=full --show-leak-kinds=definite,indirect --errors-for-leak-kinds=definite,indirect \
  --track-origins=yes --log-file="$log" "$@" >/dev/null 2>&1
status=$?
cat "$log"
rm -f "$log"
if [ "$status" -eq 99 ]; then
  echo "memcheck: errors or leaks"
  exit 1
fi
if [ "$status" -ne "$expected" ]; then
  echo "memcheck: vantrel exited with $status, expected $expected"
  exit 1
fi
