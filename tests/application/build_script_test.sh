#!/usr/bin/env bash
# scripts/build configures CMake only when it must (no build folder, or a preset file changed
# since the last configure), so that scripts/run starts at once on an unchanged tree; the
# build itself runs every time. Run over a copy of the script, with a cmake that records
# what it is asked.
set -euo pipefail
script=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/kelvarion-build-script-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/tree/scripts" "$work/bin"
cp "$script" "$work/tree/scripts/build"
cat > "$work/bin/cmake" <<'STUB'
#!/usr/bin/env bash
echo "$*" >> "$KV_CALLS"
# A configure leaves a build folder as CMake does; it need not touch an existing cache.
if [[ $1 == --preset ]]; then
  mkdir -p build
  : > build/build.ninja
  [[ -f build/CMakeCache.txt ]] || : > build/CMakeCache.txt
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

configure="--preset default;--build build;"
build="--build build;"
touch CMakePresets.json
expect "$configure" "no build folder yet"
expect "$build" "an unchanged tree"
expect "$build" "an unchanged tree, again"
touch -d '-1 hour' build/CMakeCache.txt
touch CMakePresets.json
expect "$configure" "the presets changed"
expect "$build" "the changed presets seen"
touch -d '-1 hour' build/CMakeCache.txt
touch CMakeUserPresets.json
expect "$configure" "a user preset file appeared"
rm build/build.ninja
expect "$configure" "a build folder without its build file"
expect "$build" "back to unchanged"
