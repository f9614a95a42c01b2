#!/bin/sh
# Runs a test program as if in the user's own desktop session, with a Secret Service of the user's holding a login,
# and checks that the program left the user's keyring as it found it: the keyring files byte for byte and the items
# with their attributes. The program itself runs inside a keyring session of its own (keyring_session.sh), as its
# test entry does; with --by-hand it runs in the user's session itself, as someone who starts it from a terminal
# does. Exits with the program's status, or 1 when the user's keyring changed.
#   keyring_untouched.sh [--by-hand] PROGRAM [ARGUMENT...]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
if [ "${LUMENTRA_USER_SESSION_INNER:-}" != 1 ]; then
  # The user's session: a bus, a keyring daemon and a home of their own, as keyring_session.sh makes them.
  exec env LUMENTRA_USER_SESSION_INNER=1 "$here/keyring_session.sh" "$0" "$@"
fi
keyrings=$XDG_DATA_HOME/keyrings
printf 'users-own' | secret-tool store --label="The user's login" service SHR_AUTH_SHRTwitter account accessKey
snapshot() {
  (cd "$keyrings" && find . -type f | LC_ALL=C sort | xargs -r sha256sum)
  /usr/bin/python3 -c '
import secretstorage
bus = secretstorage.dbus_init()
for collection in secretstorage.get_all_collections(bus):
    for item in collection.get_all_items():
        print(collection.get_label(), "|", item.get_label(), "|", sorted(item.get_attributes().items()))
' | LC_ALL=C sort
}
before=$(snapshot)
if ! printf '%s\n' "$before" | grep -q "The user's login"; then
  echo "keyring_untouched.sh: the user's login is not in the user's keyring" >&2
  exit 1
fi
status=0
# Nothing of the stand-in's making is passed on but the environment a user would have.
if [ "${1:-}" = --by-hand ]; then
  shift
  env -u LUMENTRA_KEYRING_SESSION_INNER -u LUMENTRA_USER_SESSION_INNER -u LUMENTRA_TEST_SESSION_BUS "$@" || status=$?
else
  # The program's own session.
  env -u LUMENTRA_KEYRING_SESSION_INNER -u LUMENTRA_USER_SESSION_INNER "$here/keyring_session.sh" "$@" || status=$?
fi
after=$(snapshot)
if [ "$before" != "$after" ]; then
  echo "keyring_untouched.sh: the user's keyring changed while the program ran" >&2
  printf 'before:\n%s\nafter:\n%s\n' "$before" "$after" >&2
  exit 1
fi
exit $status
