#!/usr/bin/env bash
# The extraction benchmark does its work, not its timing: it checks a FLAC file (whose cut for
# the per-second figure must keep a true length), and a file its extraction refuses ends it
# with the reason in words and no work folder left behind. No figure is asserted.
set -euo pipefail
bench=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/kelvarion-bench-extract-XXXXXX")
trap 'rm -rf "$work"' EXIT
ffmpeg -nostdin -loglevel error -y -f lavfi -i "sine=frequency=440:duration=12" -ar 44100 -ac 2 "$work/tone.flac"

if ! "$bench" "$work/tone.flac" "$work/out.wav" 1 > "$work/figures" 2> "$work/errors"; then
  echo "FAIL the FLAC file: $(cat "$work/errors")" >&2
  exit 1
fi
grep -q "PCM identical to ffmpeg's" "$work/figures" || { echo "FAIL no figures for the FLAC file" >&2; exit 1; }
echo "ok   a FLAC file is checked"

head -c "$(( $(stat -c %s "$work/tone.flac") / 2 ))" "$work/tone.flac" > "$work/cut.flac"
if "$bench" "$work/cut.flac" "$work/cut.wav" 1 > "$work/figures" 2> "$work/errors"; then
  echo "FAIL a cut file gave figures" >&2
  exit 1
fi
if [[ -s $work/figures ]]; then
  echo "FAIL figures printed for a run that failed" >&2
  exit 1
fi
if grep -qE '(^|[^a-z])error\.[a-z_]+' "$work/errors" || ! grep -q "unfinished: .*cut.flac: ." "$work/errors"; then
  echo "FAIL the reason is not said in words: $(cat "$work/errors")" >&2
  exit 1
fi
if compgen -G "$work/.kelvarion-bench-*" > /dev/null; then
  echo "FAIL a work folder was left behind" >&2
  exit 1
fi
echo "ok   a refused file ends it with its reason and no work folder"
