# Sourced by the benches that start the real ovik: a private Xvfb with
# openbox and a private PulseAudio (the test services of $services) whose
# files live in $work. bench_desktop_start exports their environment and adds
# openbox to the array `pids`; bench_desktop_stop (for the cleanup) ends the
# servers.
bench_desktop_start() {
  "$services/x11.sh" start "$work" >/dev/null || return 1
  "$services/pulse.sh" start "$work" >/dev/null || return 1
  set -a
  . "$work/x11.env"
  . "$work/pulse.env"
  set +a
  openbox --sm-disable >"$work/openbox.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 300); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
  done
}

bench_desktop_stop() {
  "$services/pulse.sh" stop "$work" >/dev/null 2>&1
  "$services/x11.sh" stop "$work" >/dev/null 2>&1
}
