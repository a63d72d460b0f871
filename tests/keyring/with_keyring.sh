#!/usr/bin/env bash
# with_keyring.sh PROGRAM [ARGUMENTS...]
# Runs PROGRAM on a private session bus with a GNOME keyring of its own, unlocked with a test
# password, in a temporary home: no test reads or changes the user's keyring. The program finds
# VELKIN_TEST_KEYRING set to "unlocked".
set -euo pipefail
if [[ -z ${VELKIN_TEST_KEYRING:-} ]]; then
  export VELKIN_TEST_KEYRING=starting
  exec dbus-run-session -- bash "$0" "$@"
fi
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME=$home
export XDG_DATA_HOME=$home/.local/share XDG_CONFIG_HOME=$home/.config XDG_CACHE_HOME=$home/.cache
export XDG_RUNTIME_DIR=$home/run
# Without a display, an unlock prompt cannot open and is dismissed.
unset DISPLAY WAYLAND_DISPLAY
mkdir -m 700 "$XDG_RUNTIME_DIR"
# --unlock creates the "login" keyring with this password, as a desktop log-in does.
printf '%s' velkin-test | gnome-keyring-daemon --unlock --components=secrets --daemonize >/dev/null
VELKIN_TEST_KEYRING=unlocked "$@"
