#!/usr/bin/env bash
# The library benchmark does its work, not its timing: every read, in a fresh process and
# repeated, waits for every video's details and reads every segment, so it prints its figures.
# No figure is asserted.
set -euo pipefail
bench=$1
out=$("$bench" 2 3 "" 1)
for expected in "segments read back: 3600 by each" "application read to the last detail" "of which: the rows listed"; do
  if [[ $out != *"$expected"* ]]; then
    echo "FAIL missing \"$expected\" in:" >&2
    echo "$out" >&2
    exit 1
  fi
done
echo "ok   the library benchmark reads every detail and prints its figures"
