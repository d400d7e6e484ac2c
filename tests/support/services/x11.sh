#!/usr/bin/env bash
# x11.sh start|run|stop DIR
# A private Xvfb server on a free display number. Writes DIR/x11.env.
# `start` leaves the server running and returns; `run` stays the server's
# parent until it ends, and the server ends with this script (a case of the
# end-to-end tests runs it so: whatever ends the case's processes ends its
# server too).
set -eu
cmd=$1; base=$2
d="$base/x11"
stop() {
  if [ -f "$d/pid" ]; then
    kill "$(cat "$d/pid")" 2>/dev/null || true
    for _ in $(seq 30); do kill -0 "$(cat "$d/pid")" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$(cat "$d/pid")" 2>/dev/null || true
    rm -f "$d/pid"
  fi
  rm -f "$base/x11.env"
}
case "$cmd" in
stop) stop; exit 0 ;;
start|run) ;;
*) echo "usage: x11.sh start|run|stop DIR" >&2; exit 2 ;;
esac
stop
mkdir -p "$d"
rm -f "$d/display"
launch=()
[ "$cmd" = run ] && launch=(setpriv --pdeathsig TERM --)
${launch[@]+"${launch[@]}"} Xvfb -displayfd 3 -screen 0 1440x900x24 -nolisten tcp -noreset 3>"$d/display" \
  >"$d/xvfb.log" 2>&1 &
server=$!
echo $server >"$d/pid"
# A busy machine (many servers starting at once) can take a while to
# hand out a display.
for _ in $(seq 300); do [ -s "$d/display" ] && break; sleep 0.1; done
if [ ! -s "$d/display" ]; then
  echo "x11.sh: Xvfb did not start" >&2; cat "$d/xvfb.log" >&2 || true
  stop; exit 1
fi
num=$(tr -d '[:space:]' <"$d/display")
echo "DISPLAY=:$num" >"$base/x11.env.tmp" && mv -f "$base/x11.env.tmp" "$base/x11.env"
echo "x11.sh: Xvfb running on :$num"
if [ "$cmd" = run ]; then
  wait "$server" || true
  rm -f "$d/pid" "$base/x11.env"
fi
