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
stop_services() {
  "$services/pulse.sh" stop "$1" >/dev/null 2>&1
  "$services/x11.sh" stop "$1" >/dev/null 2>&1
  rm -rf "$1"
}
# A run of this case that was ended without a chance to stop its servers
# left their folder named in DIR/services: they go before the new ones come.
if [ -f "$dir/services" ]; then
  left=$(cat "$dir/services")
  case "$left" in "${TMPDIR:-/tmp}"/ovik-e2e.*) stop_services "$left" ;; esac
fi
# The servers' sockets live in a short folder of their own: a Unix socket's
# path may not be longer than 107 bytes, and case names are long. DIR/services
# names it, for stop-all.sh.
base=$(mktemp -d "${TMPDIR:-/tmp}/ovik-e2e.XXXXXX") || exit 1
echo "$base" >"$dir/services"
stop() {
  stop_services "$base"
  rm -f "$dir/services"
}
trap stop EXIT
program=
trap '[ -n "$program" ] && kill -TERM "$program" 2>/dev/null; exit 143' TERM INT HUP

# CTest ends a case that outlives its time limit by killing its process and
# that process's descendants, which a server started in the background by a
# script that has since ended no longer is. So each server stays a child of
# its service script (`run`), which stays a child of this one; and each ends
# with its parent (a parent-death signal) when only this script is killed.
start_service() {
  local svc=$1 pid
  setpriv --pdeathsig TERM -- "$services/$svc.sh" run "$base" >/dev/null 2>"$base/$svc.err" &
  pid=$!
  while [ ! -f "$base/$svc.env" ]; do
    if ! kill -0 "$pid" 2>/dev/null; then
      cat "$base/$svc.err" >&2
      return 1
    fi
    sleep 0.1
  done
}
start_service x11 || exit 1
start_service pulse || exit 1
set -a
. "$base/x11.env"
. "$base/pulse.env"
set +a
# In the background, so that a signal to this script is acted on at once.
setpriv --pdeathsig TERM -- "$@" &
program=$!
wait "$program"
