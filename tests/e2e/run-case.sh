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
stop() {
  "$services/pulse.sh" stop "$dir" >/dev/null 2>&1
  "$services/x11.sh" stop "$dir" >/dev/null 2>&1
}
trap stop EXIT
trap 'exit 143' TERM INT
"$services/x11.sh" start "$dir" >/dev/null || exit 1
"$services/pulse.sh" start "$dir" >/dev/null || exit 1
set -a
. "$dir/x11.env"
. "$dir/pulse.env"
set +a
"$@"
