#!/bin/sh
# make dist in two fresh clones of the repository's current commit, at paths
# of different lengths and at different times: the two archives must be the
# same bytes, and their entries must carry the commit's time, as a zip holds
# it (UTC, to the even second).
# Usage: reproducible_dist.sh SOURCE_DIR WORKDIR
set -eu
source=$1
work=$2
fail() { echo "FAILED: $*" >&2; exit 1; }
unset SOURCE_DATE_EPOCH

rm -rf "$work"
mkdir -p "$work"
commit=$(git -C "$source" rev-parse HEAD)
[ -z "$(git -C "$source" status --porcelain --untracked-files=no)" ] ||
  echo "note: uncommitted changes in $source are not part of this check" >&2

for clone in "$work/a" "$work/second/clone"; do
  git clone -q --no-hardlinks "$source" "$clone"
  git -C "$clone" checkout -q --detach "$commit"
  make -C "$clone" dist >"$clone.log" 2>&1 || fail "make dist in $clone: $(tail -20 "$clone.log")"
done

first=$(ls "$work"/a/dist/*.zip)
second=$(ls "$work"/second/clone/dist/*.zip)
cmp "$first" "$second" >/dev/null || {
  python3 - "$first" "$second" >&2 <<'EOF'
import sys, zipfile
a, b = (zipfile.ZipFile(p) for p in sys.argv[1:3])
for x, y in zip(a.infolist(), b.infolist()):
    same = x.date_time == y.date_time and a.read(x) == b.read(y)
    print(x.filename, "same" if same else f"differs: {x.date_time} {y.date_time}")
EOF
  fail "two clones of $commit gave different archives"
}

stamp=$(git -C "$source" log -1 --format=%ct "$commit")
python3 - "$first" "$stamp" <<'EOF' || fail "the archive's entry times are not the commit's"
import sys, time, zipfile
expected = time.gmtime(int(sys.argv[2]) // 2 * 2)[:6]
times = {entry.date_time for entry in zipfile.ZipFile(sys.argv[1]).infolist()}
sys.exit(0 if times == {expected} else print(times, "expected", expected) or 1)
EOF
echo "$(basename "$first"): the same bytes from two clones of $commit ($(sha256sum <"$first" | cut -c1-16))"
