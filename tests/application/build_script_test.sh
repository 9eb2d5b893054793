#!/usr/bin/env bash
# scripts/build configures CMake only when it must (no build folder, or a preset file changed
# since the last configure), so that scripts/run starts at once on an unchanged tree; the
# build itself runs every time, and never configures a second time on its own. Run over a copy
# of the script, with a cmake that records what it is asked and, like ninja, configures again
# when the build file is older than CMake's cache.
set -euo pipefail
script=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/kelvarion-build-script-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/tree/scripts" "$work/bin"
cp "$script" "$work/tree/scripts/build"
cat > "$work/bin/cmake" <<'STUB'
#!/usr/bin/env bash
echo "$*" >> "$KV_CALLS"
if [[ $1 == --preset ]]; then
  # A configure writes the cache when it changed (here: when missing), then the build file.
  mkdir -p build
  [[ -f build/CMakeCache.txt ]] || : > build/CMakeCache.txt
  : > build/build.ninja
elif [[ $1 == --build && build/CMakeCache.txt -nt build/build.ninja ]]; then
  echo "configure again" >> "$KV_CALLS"
  : > build/build.ninja
fi
STUB
chmod +x "$work/bin/cmake"
export KV_CALLS=$work/calls PATH=$work/bin:$PATH
cd "$work/tree"

calls() {
  : > "$KV_CALLS"
  scripts/build
  tr '\n' ';' < "$KV_CALLS"
}
expect() {
  local got
  got=$(calls)
  if [[ $got != "$1" ]]; then
    echo "FAIL $2: expected '$1', got '$got'" >&2
    exit 1
  fi
  echo "ok   $2"
}
# Everything in the build folder an hour old, as after a configure long ago.
age() {
  find build -exec touch -h -d '-1 hour' {} +
}

configure="--preset default;--build build;"
build="--build build;"
touch CMakePresets.json
expect "$configure" "no build folder yet"
expect "$build" "an unchanged tree"
expect "$build" "an unchanged tree, again"
age
touch CMakePresets.json
expect "$configure" "the presets changed"
expect "$build" "the changed presets seen, though the configure left the cache alone"
age
touch CMakeUserPresets.json
expect "$configure" "a user preset file appeared"
rm build/build.ninja
expect "$configure" "a build folder without its build file"
expect "$build" "back to unchanged"

# A build folder configured before this script kept its own mark: its cache stands for it.
touch -d '-2 hours' CMakePresets.json CMakeUserPresets.json
rm -rf build
mkdir build
: > build/CMakeCache.txt
: > build/build.ninja
age
expect "$build" "an older build folder, presets unchanged"
touch CMakePresets.json
expect "$configure" "an older build folder, presets changed"
expect "$build" "an older build folder, then unchanged"
