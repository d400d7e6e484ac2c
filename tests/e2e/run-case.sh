#!/usr/bin/env bash
# run-case.sh DIR PROGRAM ARG...
#   Runs one case of the end-to-end program with an Xvfb server and a
#   PulseAudio server of its own, kept below DIR and stopped afterwards, so
#   that cases can run side by side without seeing each other's windows,
#   keys or sound.
# run-case.sh --list CASES_FILE PROGRAM
#   Fails when PROGRAM holds a case that CASES_FILE (the cases registered with
#   CTest) does not name, or the other way round.
set -u
services=$(cd "$(dirname "$0")/../support/services" && pwd)

if [ "${1:-}" = "--list" ]; then
  cases_file=$2; program=$3
  listed=$("$program" --gtest_list_tests | awk '
    /^[^ ]/ { suite = $1; next }
    /^  /   { print suite $1 }' | sort)
  registered=$(grep -v '^$' "$cases_file" | sort)
  if [ "$listed" != "$registered" ]; then
    echo "run-case: the program's cases and the registered cases differ:" >&2
    diff <(echo "$registered") <(echo "$listed") >&2
    echo "(run CMake again, and keep every TEST_F(Suite, Name) on one line)" >&2
    exit 1
  fi
  echo "run-case: $(echo "$listed" | wc -l) cases registered"
  exit 0
fi

dir=$1; shift
mkdir -p "$dir"
# The servers' sockets live in a short folder of their own: a Unix socket's
# path may not be longer than 107 bytes, and case names are long. DIR/services
# names it, for stop-all.sh.
base=$(mktemp -d "${TMPDIR:-/tmp}/ovik-e2e.XXXXXX") || exit 1
echo "$base" >"$dir/services"
stop() {
  "$services/pulse.sh" stop "$base" >/dev/null 2>&1
  "$services/x11.sh" stop "$base" >/dev/null 2>&1
  rm -rf "$base" "$dir/services"
}
trap stop EXIT
trap 'exit 143' TERM INT
"$services/x11.sh" start "$base" >/dev/null || exit 1
"$services/pulse.sh" start "$base" >/dev/null || exit 1
set -a
. "$base/x11.env"
. "$base/pulse.env"
set +a
"$@"
