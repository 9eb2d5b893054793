#!/bin/sh
# Runs a command inside its own D-Bus session with an unlocked GNOME keyring that keeps
# its files in a private, temporary home: the user's own keyring is never touched, and a
# locked keyring can never open a password prompt.
set -eu
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/data" "$home/config" "$home/cache" "$home/run"
chmod 700 "$home/run"
export HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache" \
  XDG_RUNTIME_DIR="$home/run"
unset DISPLAY WAYLAND_DISPLAY
exec dbus-run-session -- sh -c '
  printf pw | gnome-keyring-daemon --unlock --components=secrets >/dev/null
  exec "$@"' keyring-session "$@"
