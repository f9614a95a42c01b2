#!/bin/sh
# Runs a command with a private message bus standing in for the system bus ($DBUS_SYSTEM_BUS_ADDRESS), so that a
# GeoClue stand-in can own its name there; the user's own buses are out of reach.
#   geoclue_session.sh COMMAND [ARGUMENT...]
set -eu
if [ "${LUMENTRA_GEOCLUE_SESSION_INNER:-}" != 1 ]; then
  exec env -u DBUS_SESSION_BUS_ADDRESS LUMENTRA_GEOCLUE_SESSION_INNER=1 dbus-run-session -- "$0" "$@"
fi
DBUS_SYSTEM_BUS_ADDRESS=$DBUS_SESSION_BUS_ADDRESS LUMENTRA_TEST_GEOCLUE=1 exec "$@"
