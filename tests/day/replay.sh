#!/bin/sh
# The day twice from fresh folders with one seed, side by side, the second with every worker job delayed at
# random; both must end alike (exit code, failing lines) and every shot of the two runs must be the same bytes.
# usage: replay.sh CRADLE ASSETS SCRIPT
set -u
cradle=$1 assets=$2 script=$3
rm -rf replay-a replay-b
# One run of the day; both run side by side.
play() {
  run=$1
  delay=""
  [ "$run" = b ] && delay="--delay-jobs 40"
  mkdir -p "replay-$run/shots"
  "$cradle" --headless --quiet --audio null --seed 20261227 $delay --assets "$assets" --data "replay-$run/data" \
    --script "$script" --shots "replay-$run/shots" > "replay-$run/log" 2>&1
  echo "$?" > "replay-$run/code"
  grep 'FAILED' "replay-$run/log" > "replay-$run/failed"
}
play a &
play b &
wait
for run in a b; do
  code=$(cat "replay-$run/code")
  # A failing line is the day's own test's business; here only sameness counts. Anything else is a crash.
  if [ "$code" -ne 0 ] && [ "$code" -ne 1 ]; then
    tail -n 40 "replay-$run/log"
    echo "replay: run $run exited with $code"
    exit 1
  fi
done
if ! cmp -s replay-a/code replay-b/code || ! cmp -s replay-a/failed replay-b/failed; then
  echo "replay: the runs ended differently"
  diff replay-a/failed replay-b/failed
  exit 1
fi
a=$(cd replay-a/shots && ls) b=$(cd replay-b/shots && ls)
if [ -z "$a" ]; then
  echo "replay: no shots (no GL context?)"
  exit 1
fi
if [ "$a" != "$b" ]; then
  echo "replay: the runs took different shots"
  exit 1
fi
differ=0
for f in $a; do
  if ! cmp -s "replay-a/shots/$f" "replay-b/shots/$f"; then
    echo "replay: $f differs"
    differ=1
  fi
done
[ "$differ" -eq 0 ] && echo "replay: $(echo "$a" | wc -l) shots the same"
exit $differ
