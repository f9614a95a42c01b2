#!/bin/sh
# Runs a command in a session bus of its own with a Secret Service of its own: gnome-keyring-daemon, its login
# keyring created and unlocked with a password of its own, in a temporary HOME (and XDG folders) removed afterwards.
# Nothing reaches the user's own bus or keyring. The bus is named to the command in LUMENTRA_TEST_SESSION_BUS: a test
# program keeps a session bus only when it is that one. --without-keyring starts no daemon, for a program that
# answers as the Secret Service itself.
#   keyring_session.sh [--without-keyring] COMMAND [ARGUMENT...]
set -eu
if [ "${LUMENTRA_KEYRING_SESSION_INNER:-}" != 1 ]; then
  daemon=1
  if [ "${1:-}" = --without-keyring ]; then
    daemon=0
    shift
  fi
  home=$(mktemp -d "${TMPDIR:-/tmp}/lumentra-keyring.XXXXXX")
  trap 'rm -rf "$home"' EXIT INT TERM
  mkdir -p "$home/.local/share" "$home/.config" "$home/.cache" "$home/run"
  chmod 700 "$home/run"
  status=0
  env -u DBUS_SESSION_BUS_ADDRESS -u LUMENTRA_TEST_SESSION_BUS HOME="$home" XDG_DATA_HOME="$home/.local/share" \
    XDG_CONFIG_HOME="$home/.config" XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$home/run" \
    LUMENTRA_KEYRING_SESSION_INNER=1 LUMENTRA_KEYRING_DAEMON=$daemon dbus-run-session -- "$0" "$@" || status=$?
  exit $status
fi
LUMENTRA_TEST_SESSION_BUS=$DBUS_SESSION_BUS_ADDRESS
export LUMENTRA_TEST_SESSION_BUS
if [ "${LUMENTRA_KEYRING_DAEMON:-1}" = 1 ]; then
  # Inside the session: the daemon reads the login keyring's password from its standard input.
  printf 'lumentra' | gnome-keyring-daemon --unlock --components=secrets >/dev/null
  # The daemon may still be taking its name when --unlock returns: wait for the name (not for a time), at most 60 s.
  if ! gdbus wait --session --timeout 60 org.freedesktop.secrets; then
    echo "keyring_session.sh: the keyring daemon is not on the bus" >&2
    exit 1
  fi
fi
status=0
env -u LUMENTRA_KEYRING_DAEMON "$@" || status=$?
# The daemon ends with the bus, when dbus-run-session returns.
exit $status
