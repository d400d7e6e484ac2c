#!/usr/bin/env bash
# run-case-test.sh RUN_CASE DIR
# A case that is ended from outside leaves none of its servers running:
# ended the way CTest ends a case at its time limit (the case's process
# stopped, every descendant killed, then the process itself), by a kill of
# the case's own process alone, or by a termination signal. Each row runs
# run-case.sh with a program that only waits, once its servers are up.
set -u
runner=$1; work=$2
rm -rf "$work"
mkdir -p "$work"
failed=0

# The processes with a file open below the folder $1 (the servers write
# their logs there, their service scripts their errors), or with the file $2
# open (the output of the case and of every process it started).
holders() {
  find /proc/[0-9]*/fd -maxdepth 1 \( -lname "$1/*" -o -lname "${2:-$1/*}" \) 2>/dev/null | cut -d/ -f3 | sort -u
}

describe() {
  local pid
  for pid in "$@"; do
    echo "  $pid: $(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null)"
  done
}

# As CTest ends a test: the process is stopped so that it starts nothing
# more, its children are ended the same way, then it is killed.
kill_tree() {
  local pid=$1 child
  kill -STOP "$pid" 2>/dev/null
  for child in $(ps -o pid= --ppid "$pid"); do kill_tree "$child"; done
  kill -KILL "$pid" 2>/dev/null
}

# Whether the child $1 has ended (a zombie waiting to be reaped has).
ended() {
  local state
  state=$(ps -o stat= -p "$1" 2>/dev/null)
  [ -z "$state" ] || [[ $state == Z* ]]
}

# Waits up to $2 seconds for the command $1 to succeed.
wait_until() {
  local deadline=$((SECONDS + $2))
  while ((SECONDS < deadline)); do
    eval "$1" && return 0
    sleep 0.1
  done
  eval "$1"
}

row() {
  local how=$1
  local dir="$work/$how" mark="$work/$how.up" base pid left
  # The program: says that it runs (its servers are up by then), then waits.
  "$runner" "$dir" bash -c 'echo up >"$0"; exec sleep 3600' "$mark" >"$work/$how.log" 2>&1 &
  pid=$!
  if ! wait_until "[ -f '$mark' ] || ! kill -0 $pid 2>/dev/null" 180 || [ ! -f "$mark" ]; then
    echo "FAIL $how: the case never ran its program"; cat "$work/$how.log"
    kill_tree "$pid"; failed=1; return
  fi
  base=$(cat "$dir/services")
  if [ -z "$(holders "$base")" ]; then
    echo "FAIL $how: no server of the case is seen below $base"
    kill_tree "$pid"; failed=1; return
  fi
  case "$how" in
    ctest-timeout) kill_tree "$pid" ;;
    kill-alone) kill -KILL "$pid" ;;
    sigterm) kill -TERM "$pid" ;;
  esac
  if ! wait_until "ended $pid" 60; then
    echo "FAIL $how: the case did not end"
    kill_tree "$pid"; failed=1
  fi
  wait "$pid" 2>/dev/null
  if wait_until "[ -z \"\$(holders '$base' '$work/$how.log')\" ]" 60; then
    echo "ok   $how: nothing of the case left"
  else
    left=$(holders "$base" "$work/$how.log")
    echo "FAIL $how: still running after the case ended:"
    describe $left
    kill -KILL $left 2>/dev/null
    failed=1
  fi
  rm -rf "$base"
}

# Servers that an earlier run of a case left behind (as one ended before
# this runner stopped them could): the next run of the case stops them.
rerun() {
  local services dir="$work/rerun" old
  services=$(cd "$(dirname "$runner")/../support/services" && pwd)
  old=$(mktemp -d "${TMPDIR:-/tmp}/ovik-e2e.XXXXXX")
  mkdir -p "$dir"
  echo "$old" >"$dir/services"
  "$services/x11.sh" start "$old" >/dev/null && "$services/pulse.sh" start "$old" >/dev/null || {
    echo "FAIL rerun: the earlier run's servers did not start"; failed=1; return; }
  if ! "$runner" "$dir" true >"$work/rerun.log" 2>&1; then
    echo "FAIL rerun: the case did not run"; cat "$work/rerun.log"; failed=1
  fi
  if wait_until "[ -z \"\$(holders '$old')\" ]" 60; then
    echo "ok   rerun: the earlier run's servers are stopped"
  else
    echo "FAIL rerun: the earlier run's servers still run:"
    describe $(holders "$old")
    "$services/pulse.sh" stop "$old"; "$services/x11.sh" stop "$old"
    failed=1
  fi
  rm -rf "$old"
}

for how in ctest-timeout kill-alone sigterm; do row "$how"; done
rerun
rm -rf "$work"
exit $failed
