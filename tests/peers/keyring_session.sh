#!/bin/sh
# Runs a command in a session bus of its own with a Secret Service of its own: gnome-keyring-daemon, its login
# keyring created and unlocked with a password of its own, in a temporary HOME (and XDG folders) removed afterwards.
# Nothing reaches the user's own bus or keyring.
#   keyring_session.sh COMMAND [ARGUMENT...]
set -eu
if [ "${LUMENTRA_KEYRING_SESSION_INNER:-}" != 1 ]; then
  home=$(mktemp -d "${TMPDIR:-/tmp}/lumentra-keyring.XXXXXX")
  trap 'rm -rf "$home"' EXIT INT TERM
  mkdir -p "$home/.local/share" "$home/.config" "$home/.cache" "$home/run"
  chmod 700 "$home/run"
  status=0
  env -u DBUS_SESSION_BUS_ADDRESS HOME="$home" XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config" \
    XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$home/run" LUMENTRA_KEYRING_SESSION_INNER=1 \
    dbus-run-session -- "$0" "$@" || status=$?
  exit $status
fi
# Inside the session: the daemon reads the login keyring's password from its standard input.
printf 'lumentra' | gnome-keyring-daemon --unlock --components=secrets >/dev/null
# The daemon may still be taking its name when --unlock returns: wait for the name (not for a time), at most 10 s.
if ! gdbus wait --session --timeout 10 org.freedesktop.secrets; then
  echo "keyring_session.sh: the keyring daemon is not on the bus" >&2
  exit 1
fi
status=0
"$@" || status=$?
# The daemon ends with the bus, when dbus-run-session returns.
exit $status
