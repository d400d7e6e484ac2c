#!/usr/bin/env bash
# idle-bench.sh [BUILD_DIR]
#
# What the real `ovik` costs while it waits: it starts the built program in a
# temporary home (onboarded, English) on a private Xvfb with openbox and a
# private PulseAudio (the test services), with the home window, the notch
# panel and the floating orb showing, lets it settle, and then reads its CPU
# time and memory from /proc over a measuring span, in these phases:
#
#   all       the three windows showing, nothing recording
#   main      the home window alone (notch and orb minimised)
#   notch     the notch alone (home window and orb minimised)
#   orb       the orb alone
#   hidden    every window minimised
#   record    the three windows, recording both channels through
#             ovik://record with speech playing into the microphone and
#             the system sound; then ovik://stop, and memory once the
#             final pass has ended and again OVIK_IDLE_LINGER seconds
#             later (40), once the recognisers it loaded are let go
#   day       a day of meetings in one running program: OVIK_IDLE_MEETINGS
#             (12) meetings back to back, each OVIK_IDLE_MEETING seconds
#             (40) of speech on both channels between ovik://record and
#             ovik://stop, then its final pass, then OVIK_IDLE_PAUSE
#             seconds (20) of rest; per meeting it prints memory late in
#             the recording, the highest reading during the pass, and at
#             rest; and memory OVIK_IDLE_LINGER + 5 seconds after the
#             first meeting and after the last, once its recognisers are
#             let go
#
# For each phase it prints the share of one core, the busiest threads, and
# resident (RSS) and proportional (PSS) memory from smaps_rollup; then the
# load average. The log and trace stay in the work folder it names.
#
# Environment: OVIK_IDLE_SETTLE (seconds before the first phase, 10),
# OVIK_IDLE_SECONDS (each phase's span, 60), OVIK_IDLE_LINGER (seconds
# between the two readings after the pass, 40), OVIK_IDLE_PHASES (the phases
# to run, in order; default all of them but day), OVIK_IDLE_KEEP=1 keeps
# the work folder (and, in the day phase, /proc/PID/smaps at rest after
# each meeting, as smaps.dayN).
# Anything else in the environment reaches the program (QT_QUICK_BACKEND=...).
set -u
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
ovik=$build/ovik
[ -x "$ovik" ] || { echo "idle-bench: no program at $ovik (build the target ovik)" >&2; exit 2; }
for tool in Xvfb openbox xdotool xprop dbus-daemon espeak-ng paplay sqlite3; do
  command -v "$tool" >/dev/null || { echo "idle-bench: $tool is missing (scripts/install-deps)" >&2; exit 2; }
done
settle=${OVIK_IDLE_SETTLE:-10}
span=${OVIK_IDLE_SECONDS:-60}
linger=${OVIK_IDLE_LINGER:-40}
phases=${OVIK_IDLE_PHASES:-"all main notch orb hidden record"}
services=$root/tests/support/services
. "$root/bench/desktop.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/ovik-idle.XXXXXX")
hz=$(getconf CLK_TCK)

pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null; done
  bench_desktop_stop
  if [ "${OVIK_IDLE_KEEP:-0}" = 1 ]; then echo "idle-bench: kept $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT
trap 'exit 143' TERM INT

bench_desktop_start || exit 1

# A home of its own, onboarded, in English.
export HOME=$work/home XDG_DATA_HOME=$work/home/.local/share XDG_CONFIG_HOME=$work/home/.config \
  XDG_CACHE_HOME=$work/home/.cache XDG_RUNTIME_DIR=$work/run TMPDIR=$work/tmp
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME/ovik" "$XDG_CACHE_HOME" "$TMPDIR"
mkdir -m 700 -p "$XDG_RUNTIME_DIR"
cat >"$XDG_CONFIG_HOME/ovik/settings.conf" <<'CONF'
[General]
macOnboarded=true
companionTourDone=true
morningBriefHour=24
appLanguage=english
transcribeLocale=en-US
CONF
bus=$(dbus-daemon --session --fork --print-address=1 --print-pid=1 --nopidfile) || exit 1
export DBUS_SESSION_BUS_ADDRESS=$(echo "$bus" | head -1)
pids+=("$(echo "$bus" | sed -n 2p)")
export QT_QPA_PLATFORM=xcb

"$ovik" >"$work/ovik.out" 2>"$work/ovik.log" &
pid=$!
pids+=("$pid")
for _ in $(seq 600); do
  grep -q 'started for account' "$work/ovik.log" && break
  kill -0 "$pid" 2>/dev/null || { echo "idle-bench: ovik ended at start" >&2; cat "$work/ovik.log" >&2; exit 1; }
  sleep 0.1
done
grep -h '^\[OvikVoice\] rendering' "$work/ovik.log"
sleep "$settle"

# The program's windows by their titles.
window_of() {
  for w in $(xdotool search --pid "$pid" 2>/dev/null); do
    [ "$(xdotool getwindowname "$w" 2>/dev/null)" = "$1" ] && { echo "$w"; return; }
  done
}
main_w=$(window_of OVIK); notch_w=$(window_of "OVIK Notch"); orb_w=$(window_of "OVIK Orb")
echo "windows: main ${main_w:-none}, notch ${notch_w:-none}, orb ${orb_w:-none}"
show_only() {
  for w in $main_w $notch_w $orb_w; do
    case " $* " in
      *" $w "*) xdotool windowmap "$w" 2>/dev/null; xdotool windowactivate "$w" 2>/dev/null ;;
      *) xdotool windowminimize "$w" 2>/dev/null ;;
    esac
  done
  sleep 2
}

ticks() { awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "$1" 2>/dev/null || echo 0; }
threads() {
  for t in /proc/"$pid"/task/*; do
    printf '%s\t%s\n' "$(cat "$t/comm" 2>/dev/null)" "$(ticks "$t/stat")"
  done | awk -F'\t' '{ a[$1] += $2 } END { for (k in a) print k "\t" a[k] }' | sort
}
memory() { awk '/^Rss:/ { r = $2 } /^Pss:/ { p = $2 } END { printf "RSS %.0f MB, PSS %.0f MB", r / 1024, p / 1024 }' /proc/"$pid"/smaps_rollup; }

measure() {
  local name=$1 before after t0 t1 b a
  threads >"$work/threads.before"; before=$(ticks /proc/"$pid"/stat); t0=$(date +%s.%N)
  sleep "$span"
  after=$(ticks /proc/"$pid"/stat); t1=$(date +%s.%N); threads >"$work/threads.after"
  local load; load=$(cut -d' ' -f1 /proc/loadavg)
  awk -v n="$name" -v b="$before" -v a="$after" -v t0="$t0" -v t1="$t1" -v hz="$hz" -v m="$(memory)" -v l="$load" \
    'BEGIN { printf "%-7s %5.1f %% of one core, %s (load average %s)\n", n, 100 * (a - b) / hz / (t1 - t0), m, l }'
  join -t $'\t' "$work/threads.before" "$work/threads.after" \
    | awk -F'\t' -v hz="$hz" -v s="$span" '{ d = ($3 - $2) / hz / s * 100; if (d >= 0.1) printf "          %-18s %5.1f %%\n", $1, d }' \
    | sort -t% -k1 -rn | head -6
}

speak_loop() {
  local text=$1 sink=$2 file=$work/$3.wav
  espeak-ng -v en-us -s 150 -w "$file" "$text" 2>/dev/null || return
  ( while :; do paplay --device="$sink" "$file" 2>/dev/null || sleep 1; sleep 0.5; done ) &
  pids+=($!)
  speakers+=($!)
}

store=$XDG_DATA_HOME/OvikVoiceBeta/ovik-beta.store
sessions() { sqlite3 -readonly "$store" "SELECT count(*) FROM RecordingSession $1" 2>/dev/null; }
rss_mb() { awk '/^Rss:/ { print int($2 / 1024) }' /proc/"$pid"/smaps_rollup; }
start_speech() {
  speakers=()
  speak_loop "good morning everyone, thank you for joining. we will ship the new product next week." \
    "$OVIK_TEST_MIC_SINK" owner
  speak_loop "i think we should hire two more people before the end of the quarter." \
    "$OVIK_TEST_SYSTEM_SINK" other
}
stop_speech() {
  for s in "${speakers[@]}"; do kill "$s" 2>/dev/null; wait "$s" 2>/dev/null; done
  speakers=()
}
# After ovik://stop: the recording is saved a moment later, waiting for its
# pass; the pass is over once a new recording is there and none waits.
# Sets pass_seconds and pass_peak (the highest RSS read meanwhile, in MB).
wait_for_pass() {
  local before=$1 start saved pending now
  start=$(date +%s); pass_peak=0
  while :; do
    kill -0 "$pid" 2>/dev/null || { echo "idle-bench: ovik ended during the pass" >&2; tail -5 "$work/ovik.log" >&2; exit 1; }
    now=$(rss_mb); [ "${now:-0}" -gt "$pass_peak" ] && pass_peak=$now
    saved=$(sessions ""); pending=$(sessions "WHERE qualityPassPending != 0")
    [ -n "$saved" ] && [ "$saved" -gt "${before:-0}" ] && [ "$pending" = 0 ] && break
    [ $(($(date +%s) - start)) -gt 900 ] && { echo "        the final pass did not end in 15 minutes"; break; }
    sleep 0.25
  done
  pass_seconds=$(($(date +%s) - start))
}

for phase in $phases; do
  case $phase in
    all) show_only $main_w $notch_w $orb_w; measure all ;;
    main) show_only $main_w; measure main ;;
    notch) show_only $notch_w; measure notch ;;
    orb) show_only $orb_w; measure orb ;;
    hidden) show_only; measure hidden ;;
    record)
      show_only $main_w $notch_w $orb_w
      idle_rss=$(rss_mb)
      start_speech
      "$ovik" ovik://record >/dev/null 2>&1
      sleep 3
      measure record
      saved_before=$(sessions "")
      "$ovik" ovik://stop >/dev/null 2>&1
      stop_speech
      wait_for_pass "$saved_before"
      echo "record  final pass over after $pass_seconds s (highest RSS meanwhile $pass_peak MB); then $(memory) (idle before: RSS $idle_rss MB)"
      # Loaded recognisers stay for a while in case another pass follows.
      sleep "$linger"
      echo "record  $linger s later: $(memory)"
      ;;
    day)
      show_only $main_w $notch_w $orb_w
      meetings=${OVIK_IDLE_MEETINGS:-12}
      talk=${OVIK_IDLE_MEETING:-40}
      pause=${OVIK_IDLE_PAUSE:-20}
      echo "day     idle before the first meeting: $(memory) (load average $(cut -d' ' -f1 /proc/loadavg))"
      for n in $(seq "$meetings"); do
        start_speech
        "$ovik" ovik://record >/dev/null 2>&1
        sleep $((talk - 5))
        during=$(memory)
        sleep 5
        saved_before=$(sessions "")
        "$ovik" ovik://stop >/dev/null 2>&1
        stop_speech
        wait_for_pass "$saved_before"
        state=$(sqlite3 -readonly "$store" "SELECT stateRaw FROM RecordingSession ORDER BY rowid DESC LIMIT 1" 2>/dev/null)
        sleep "$pause"
        # With OVIK_IDLE_KEEP=1 the mappings at rest stay for comparison.
        [ "${OVIK_IDLE_KEEP:-0}" = 1 ] && cat /proc/"$pid"/smaps >"$work/smaps.day$n" 2>/dev/null
        printf 'day %3d recording: %s; pass %s s, highest RSS %s MB (%s); %s s later: %s (load average %s)\n' \
          "$n" "$during" "$pass_seconds" "$pass_peak" "${state:-?}" "$pause" "$(memory)" "$(cut -d' ' -f1 /proc/loadavg)"
        # Once, the memory at rest after the first meeting with its
        # recognisers let go: what the last meeting is held against.
        if [ "$n" = 1 ]; then
          sleep $((linger + 5 - pause))
          echo "day     idle $((linger + 5)) s after the first meeting: $(memory) (load average $(cut -d' ' -f1 /proc/loadavg))"
        fi
      done
      sleep $((linger + 5))
      echo "day     idle $((linger + 5)) s after the last meeting: $(memory) (load average $(cut -d' ' -f1 /proc/loadavg))"
      ;;
    *) echo "idle-bench: unknown phase $phase" >&2 ;;
  esac
done
echo "machine: load average $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
