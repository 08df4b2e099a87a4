#!/usr/bin/env bash
# Runs every fuzz target of a CRADLE_FUZZ build folder for a few seconds on its seed corpus
# (tests/fuzz/<target>/corpus); new inputs go to a temporary folder, the committed corpus stays as it is.
# usage: tests/fuzz/run-all.sh BUILD_DIR [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:?usage: tests/fuzz/run-all.sh BUILD_DIR [SECONDS]}
seconds=${2:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
count=0
failed=0
for dir in tests/fuzz/*/; do
  name=$(basename "$dir")
  [ -f "$dir/CMakeLists.txt" ] && [ -d "$dir/corpus" ] || continue
  exe=$(find "$build/tests/fuzz/$name" -maxdepth 1 -type f -name 'fuzz_*' -perm -u+x 2>/dev/null | head -n 1)
  if [ -z "$exe" ]; then
    echo "fuzz: no target built for tests/fuzz/$name" >&2
    status=1
    failed=$((failed + 1))
    count=$((count + 1))
    continue
  fi
  mkdir -p "$work/$name"
  if ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=0 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    "$exe" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
    -artifact_prefix="$work/$name/" "$work/$name" "$dir/corpus" >"$work/$name.log" 2>&1; then
    echo "fuzz: $(basename "$exe") ok ($(grep -o 'Done [0-9]* runs' "$work/$name.log" || echo 'done'))"
  else
    echo "fuzz: $(basename "$exe") FAILED; its output:" >&2
    tail -n 60 "$work/$name.log" >&2
    for a in "$work/$name"/crash-* "$work/$name"/leak-* "$work/$name"/timeout-* "$work/$name"/oom-*; do
      [ -f "$a" ] && { mkdir -p "$build/fuzz-artifacts"; cp "$a" "$build/fuzz-artifacts/$name-$(basename "$a")"; }
    done
    status=1
    failed=$((failed + 1))
  fi
  count=$((count + 1))
done
[ "$count" -gt 0 ] || { echo "fuzz: no target ran" >&2; exit 1; }
echo "fuzz: $((count - failed)) passed, $failed failed"
exit $status
