#!/usr/bin/env bash
# pulse.sh start|run|stop DIR
# `start` leaves the server running and returns; `run` stays the server's
# parent until it ends, and the server ends with this script.
# A private PulseAudio server for audio tests: a null sink "ovik_null" as the
# default sink (its monitor is the system audio) and a virtual microphone
# "ovik_mic" as the default source, fed by whatever is played into the sink
# "ovik_mic_sink". Writes DIR/pulse.env for the tests.
# A null sink renders in blocks of up to two seconds until a reader asks for
# less, and applies a new request only when its current block is due; two
# low-latency loopbacks into a spare sink keep both inputs delivering at once
# to every new reader, as hardware devices do.
set -eu
cmd=$1; base=$2
d="$base/pulse"
stop() {
  if [ -f "$d/pid" ]; then
    kill "$(cat "$d/pid")" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "$(cat "$d/pid")" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$(cat "$d/pid")" 2>/dev/null || true
    rm -f "$d/pid"
  fi
  rm -f "$base/pulse.env"
}
case "$cmd" in
stop) stop; exit 0 ;;
start|run) ;;
*) echo "usage: pulse.sh start|run|stop DIR" >&2; exit 2 ;;
esac
stop
mkdir -p "$d/home" "$d/run" "$d/config"
chmod 700 "$d/run"
export HOME="$d/home" XDG_RUNTIME_DIR="$d/run" XDG_CONFIG_HOME="$d/config"
socket="$d/native"
rm -f "$socket"
# OVIK_PULSE_PLAIN=1 starts the server as a desktop would run it (shared
# memory on, no loopbacks), for benchmarks; tests keep the defaults below.
extra_args=(--disable-shm=yes
  -L "module-null-sink sink_name=ovik_keepalive sink_properties=device.description=OvikKeepAlive"
  -L "module-loopback source=ovik_null.monitor sink=ovik_keepalive latency_msec=20 source_dont_move=true sink_dont_move=true"
  -L "module-loopback source=ovik_mic sink=ovik_keepalive latency_msec=20 source_dont_move=true sink_dont_move=true")
[ "${OVIK_PULSE_PLAIN:-0}" = 1 ] && extra_args=()
launch=()
[ "$cmd" = run ] && launch=(setpriv --pdeathsig TERM --)
${launch[@]+"${launch[@]}"} pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no \
  --log-target=file:"$d/pulse.log" \
  -L "module-native-protocol-unix socket=$socket auth-anonymous=1" \
  -L "module-null-sink sink_name=ovik_null sink_properties=device.description=OvikSystemAudio" \
  -L "module-null-sink sink_name=ovik_mic_sink sink_properties=device.description=OvikMicFeed" \
  -L "module-remap-source master=ovik_mic_sink.monitor source_name=ovik_mic source_properties=device.description=OvikMicrophone" \
  "${extra_args[@]}" \
  </dev/null >"$d/stdout.log" 2>&1 &
server=$!
echo $server >"$d/pid"
export PULSE_SERVER="unix:$socket"
for _ in $(seq 100); do
  if pactl info >/dev/null 2>&1; then break; fi
  sleep 0.1
done
if ! pactl info >/dev/null 2>&1; then
  echo "pulse.sh: the PulseAudio server did not come up" >&2
  cat "$d/pulse.log" "$d/stdout.log" >&2 2>/dev/null || true
  stop; exit 1
fi
pactl set-default-sink ovik_null
pactl set-default-source ovik_mic
# The null sinks' first blocks were scheduled at their start-up latency (up to
# two seconds); after that they follow the loopbacks.
sleep 2
# Written whole, then renamed: a reader waiting for the file never reads
# it half written.
cat >"$base/pulse.env.tmp" <<ENV
PULSE_SERVER=unix:$socket
OVIK_TEST_MIC_SINK=ovik_mic_sink
OVIK_TEST_MIC_SOURCE=ovik_mic
OVIK_TEST_SYSTEM_SINK=ovik_null
ENV
mv -f "$base/pulse.env.tmp" "$base/pulse.env"
echo "pulse.sh: PulseAudio running at $socket"
if [ "$cmd" = run ]; then
  wait "$server" || true
  rm -f "$d/pid" "$base/pulse.env"
fi
