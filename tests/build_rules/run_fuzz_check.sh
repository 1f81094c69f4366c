#!/usr/bin/env bash
# scripts/run-fuzz.sh against stand-in fuzz targets (scripts that record their
# run) named after the tree's fuzz sources: every registered target runs and
# passes; a failing one, one not built and a source not registered each fail
# the script.   run_fuzz_check.sh SOURCE_DIR WORK_DIR
set -uo pipefail
source_dir=$1
work=$2
rm -rf "$work"
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT

mapfile -t names < <(find "$source_dir/fuzz" -name 'fuzz_*.cpp' -exec basename {} .cpp \; | sort)
[ "${#names[@]}" -ge 1 ] || { echo "no fuzz sources found"; exit 1; }

failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

# A build folder with a stand-in for each name; `failing` exits 1.
make_build() { # folder failing-name-or-empty names...
  local dir=$1 failing=$2 name
  shift 2
  mkdir -p "$dir"
  : > "$dir/fuzz_targets.txt"
  for name in "$@"; do
    printf '#!/bin/sh\necho "$@" > "%s/%s.ran"\nexit %s\n' "$dir" "$name" "$([ "$name" = "$failing" ] && echo 1 || echo 0)" \
      > "$dir/$name"
    chmod +x "$dir/$name"
    echo "$dir/$name" >> "$dir/fuzz_targets.txt"
  done
}
run_fuzz() { FUZZ_JOBS=2 bash "$source_dir/scripts/run-fuzz.sh" "$1" 30 > "$1.out" 2>&1; }

all=$work/all
make_build "$all" "" "${names[@]}"
if run_fuzz "$all"; then
  for name in "${names[@]}"; do
    [ -e "$all/$name.ran" ] || fail "$name was registered but not run"
    grep -q -- '-max_total_time=30' "$all/$name.ran" 2>/dev/null || fail "$name did not get the time limit"
  done
  grep -q "${#names[@]} of ${#names[@]} fuzz targets ran" "$all.out" || fail "no summary: $(cat "$all.out")"
else
  fail "every target passes, yet run-fuzz.sh failed: $(cat "$all.out")"
fi

failing=$work/failing
make_build "$failing" "${names[-1]}" "${names[@]}"
run_fuzz "$failing" && fail "a failing target went unnoticed"

unbuilt=$work/unbuilt
make_build "$unbuilt" "" "${names[@]}"
rm "$unbuilt/${names[0]}"
run_fuzz "$unbuilt" && fail "a target that was not built went unnoticed"
grep -q "is not built" "$unbuilt.out" || fail "no word about the target not built: $(cat "$unbuilt.out")"

unregistered=$work/unregistered
make_build "$unregistered" "" "${names[@]:1}"
run_fuzz "$unregistered" && fail "a fuzz source without a target went unnoticed"
grep -q "${names[0]}.cpp is not a registered fuzz target" "$unregistered.out" \
  || fail "no word about the unregistered source: $(cat "$unregistered.out")"
[ -e "$unregistered/${names[1]:-none}.ran" ] && fail "targets ran although the list was incomplete"

[ "$failures" = 0 ] && echo "run-fuzz.sh: all checks passed"
exit "$failures"
