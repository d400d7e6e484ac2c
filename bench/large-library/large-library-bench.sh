#!/usr/bin/env bash
# large-library-bench.sh [BUILD_DIR]
#
# A large library in the real `ovik` (after building the targets ovik and
# bench_large_library_home): two homes made by bench_large_library_home,
# each with 10,000 recordings holding 1,000,000 transcript segments —
# "plain" with nothing else, "trash" with as many deleted recordings in the
# desktop's trash (10,000 .trashinfo records) and 20,000 mailed-minutes
# marks — on a private Xvfb with openbox, a private D-Bus and PulseAudio.
#
#   start-up  the time from starting ovik to its home window ("OVIK") being
#             mapped, OVIK_LARGE_RUNS times (5) for each home, in turn,
#             after one start of each that is not counted (it checks the
#             freshly written store file and compiles the views); then the
#             same with the homes' files dropped from the page cache first
#             (posix_fadvise, these files only), OVIK_LARGE_COLD_RUNS (3)
#             times each. Prints each run, the medians and trash/plain.
#   library   in the plain home: the CPU time the GUI thread spends on a
#             click on the sidebar's "Library" row, over the span until
#             OVIK_LARGE_SETTLE seconds (4) after the section's trace line,
#             less what it spends at rest over as long (the home page at
#             rest before the click, and the library page at rest after it:
#             its drawing of the page's own motion is not the click's work), the time until the section's
#             trace line, and the resident memory (VmRSS) before the click,
#             once it has settled, and OVIK_LARGE_LINGER seconds (30) after
#             going back to the home section. The click's figure the ratio
#             below is taken of is its own span: the CPU time from the click
#             until OVIK_LARGE_CLICK_SPAN seconds (1) after the trace line,
#             less the library page's rest over as long. The click's work is
#             done within a few hundred milliseconds of it, and the library
#             page at rest costs a few ms a second, while the home page at
#             rest costs 7 to 30 ms a second from one start to the next (its
#             face moves), so a long span less the home page's rest swings by
#             tens of ms with no change in the click's work.
#   untranscribed  the same click in a home whose 10,000 recordings have
#             audio (two channel files each) and no transcript, so that the
#             library's banner offers them all a new transcript. With both
#             phases the clicks in the two homes take turns, and the ratio
#             of their figures is given pair by pair. The GUI thread's CPU
#             time is the scheduler's (/proc/PID/task/PID/schedstat, to the
#             nanosecond), not the clock ticks of its stat (10 ms each).
#   janitor   in a home whose 10,000 recordings have two channel files each
#             besides their 1,000,000 segments, all past the retention, with
#             the storage janitor due: its automatic run 15 s after the home
#             window, on a fresh copy of the home each time
#             (OVIK_LARGE_JANITOR_RUNS, 3): the GUI thread's CPU time from
#             10 s after the window until the run has stored its date, less
#             what it spends at rest over as long, the longest span in which
#             the GUI thread ran without a pause (sampled every 10 ms; an
#             upper bound of its longest stall), the longest the window
#             took to answer the window manager's ping (_NET_WM_PING, sent
#             every 10 ms; answered on the GUI thread, so its longest
#             stall), and the resident memory
#             10 s after the window, when the run has ended and
#             OVIK_LARGE_LINGER seconds later. bench_janitor's "home" mode
#             measures the stall itself, inside one process.
#
# In the start-up and click phases the janitor has just run (it is not due),
# so that its automatic run is not in what they measure.
#
# Goals: start-up with the trash and the marks within 20 % of without; the
# Library click under 300 ms of GUI-thread time and under 50 MB of memory
# growth, given back when the list goes, with and without transcripts; the
# janitor's run under 100 ms of stall and under 50 MB of memory growth,
# given back. The click is measured
# OVIK_LARGE_CLICKS times (5; at least 5 pairs for the median of the
# ratios), each on a fresh start. Prints the load average at the
# start and the end. OVIK_LARGE_PHASES (default "startup library
# untranscribed janitor") names the phases to run;
# OVIK_LARGE_MAKER names the home maker (to measure another build of ovik);
# OVIK_LARGE_KEEP=1 keeps the work folder.
set -u
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
ovik=$build/ovik
maker=${OVIK_LARGE_MAKER:-$build/bench/large-library/bench_large_library_home}
[ -x "$ovik" ] || { echo "large-library-bench: no program at $ovik (build the target ovik)" >&2; exit 2; }
[ -x "$maker" ] || { echo "large-library-bench: no $maker (build the target bench_large_library_home)" >&2; exit 2; }
for tool in Xvfb openbox xdotool xprop xwininfo dbus-daemon python3; do
  command -v "$tool" >/dev/null || { echo "large-library-bench: $tool is missing (scripts/install-deps)" >&2; exit 2; }
done
runs=${OVIK_LARGE_RUNS:-5}
cold_runs=${OVIK_LARGE_COLD_RUNS:-3}
settle=${OVIK_LARGE_SETTLE:-4}
click_span=${OVIK_LARGE_CLICK_SPAN:-1}
linger=${OVIK_LARGE_LINGER:-30}
services=$root/tests/support/services
. "$root/bench/desktop.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/ovik-large.XXXXXX")
hz=$(getconf CLK_TCK)
echo "load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"

pids=()
pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null; done
  bench_desktop_stop
  if [ "${OVIK_LARGE_KEEP:-0}" = 1 ]; then echo "large-library-bench: kept $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT
trap 'exit 143' TERM INT

phases=${OVIK_LARGE_PHASES:-startup library untranscribed janitor}
has_phase() { case " $phases " in *" $1 "*) return 0 ;; *) return 1 ;; esac; }
"$maker" "$work/plain" plain --janitor-ran || exit 1
"$maker" "$work/trash" trash --janitor-ran || exit 1
has_phase untranscribed && { "$maker" "$work/untranscribed" untranscribed --janitor-ran || exit 1; }
has_phase janitor && { "$maker" "$work/janitor-home" audio || exit 1; }

bench_desktop_start || exit 1
bus=$(dbus-daemon --session --fork --print-address=1 --print-pid=1 --nopidfile) || exit 1
export DBUS_SESSION_BUS_ADDRESS=$(echo "$bus" | head -1)
pids+=("$(echo "$bus" | sed -n 2p)")
export QT_QPA_PLATFORM=xcb

use_home() {
  export HOME=$work/$1 XDG_DATA_HOME=$work/$1/.local/share XDG_CONFIG_HOME=$work/$1/.config \
    XDG_CACHE_HOME=$work/$1/.cache XDG_RUNTIME_DIR=$work/$1/run TMPDIR=$work/$1/tmp
  mkdir -p "$XDG_CACHE_HOME" "$TMPDIR"
  mkdir -m 700 -p "$XDG_RUNTIME_DIR"
  trace_log=$XDG_DATA_HOME/OvikVoice/trace.log
}

# Drops the home's files (and the program's) from the page cache.
drop_cache() {
  python3 - "$work/$1" "$ovik" <<'PY'
import os, sys
def drop(path):
    try:
        fd = os.open(path, os.O_RDONLY)
    except OSError:
        return
    try:
        os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)
    finally:
        os.close(fd)
for top in sys.argv[1:]:
    if os.path.isfile(top):
        drop(top)
    for folder, _, files in os.walk(top):
        for name in files:
            drop(os.path.join(folder, name))
PY
}

main_window() {
  for w in $(xdotool search --onlyvisible --pid "$pid" 2>/dev/null); do
    [ "$(xdotool getwindowname "$w" 2>/dev/null)" = OVIK ] && { echo "$w"; return; }
  done
}

# Starts ovik in the current home; sets pid, window and started_ms.
launch() {
  local t0 t1
  t0=$(date +%s%N)
  "$ovik" >"$HOME/ovik.out" 2>>"$HOME/ovik.log" &
  pid=$!
  window=
  for _ in $(seq 3000); do
    window=$(main_window)
    [ -n "$window" ] && break
    kill -0 "$pid" 2>/dev/null || { echo "large-library-bench: ovik ended at start" >&2; tail -20 "$HOME/ovik.log" >&2; exit 1; }
    sleep 0.02
  done
  t1=$(date +%s%N)
  [ -n "$window" ] || { echo "large-library-bench: no home window within a minute" >&2; exit 1; }
  started_ms=$(((t1 - t0) / 1000000))
}

finish() {
  kill -TERM "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  pid=
}

median() { tr ' ' '\n' | grep . | sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }

startups() {
  local label=$1 count=$2 cold=$3 plain_ms=() trash_ms=() home
  for i in $(seq "$count"); do
    for home in plain trash; do
      use_home "$home"
      [ "$cold" = 1 ] && drop_cache "$home"
      launch
      if [ "$home" = plain ]; then plain_ms+=("$started_ms"); else trash_ms+=("$started_ms"); fi
      finish
    done
  done
  local p t
  p=$(echo "${plain_ms[*]}" | median); t=$(echo "${trash_ms[*]}" | median)
  printf '%-22s plain: %s ms (median %s); trash + marks: %s ms (median %s); trash/plain %s (load average %s)\n' \
    "$label" "${plain_ms[*]}" "$p" "${trash_ms[*]}" "$t" "$(awk -v a="$t" -v b="$p" 'BEGIN { printf "%.2f", a / b }')" \
    "$(cut -d' ' -f1 /proc/loadavg)"
}

# Not counted: the first start of each home (the untranscribed one's too, so
# that its first measured click is not its first start while the other
# home's is not).
warm=(plain trash)
has_phase untranscribed && warm+=(untranscribed)
for home in "${warm[@]}"; do
  use_home "$home"; launch; sleep 3; finish
done
if has_phase startup; then
  startups "start-up, warm" "$runs" 0
  startups "start-up, files cold" "$cold_runs" 1
fi

# ---- the Library click ------------------------------------------------------
ticks() { awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "/proc/$pid/task/$pid/stat" 2>/dev/null || echo 0; }
# The GUI thread's CPU time in microseconds, as the scheduler counts it (to
# the nanosecond; the clock ticks of `ticks` are 10 ms apart, as much as a
# tenth of what a click costs).
cpu_us() { awk '{ printf "%.0f", $1 / 1000 }' "/proc/$pid/task/$pid/schedstat" 2>/dev/null || echo 0; }
rss_mb() { awk '/^VmRSS:/ { printf "%.0f", $2 / 1024 }' "/proc/$pid/status"; }
sections() { { grep -s 'home: section ' "$trace_log" || true; } | wc -l; }
last_section() { grep 'home: section ' "$trace_log" 2>/dev/null | tail -1 | sed 's/.*home: section //'; }
# Puts the pointer `$1` points below the top of the home window's content,
# in its sidebar, and lets it rest there a moment, as a hand's would;
# click_row then clicks there.
hover_row() {
  local x y
  x=$(xwininfo -id "$window" | awk '/Absolute upper-left X/ { print $NF }')
  y=$(xwininfo -id "$window" | awk '/Absolute upper-left Y/ { print $NF }')
  xdotool mousemove "$((x + 120))" "$((y + $1))"
  sleep 0.3
}
click_row() { hover_row "$1"; xdotool click 1; }
# Clicks the sidebar's rows from the top until one opens `section`; prints
# that row's offset. The sidebar's rows are 40 points apart.
find_row() {
  local y before
  for y in $(seq 80 40 480); do
    before=$(sections)
    click_row "$y"
    for _ in $(seq 100); do [ "$(sections)" -gt "$before" ] && break; sleep 0.05; done
    [ "$(last_section)" = "$1" ] && { echo "$y"; return; }
  done
}

use_home plain
launch; sleep "$settle"
library_row=$(find_row library); home_row=$(find_row home)
finish
[ -n "$library_row" ] && [ -n "$home_row" ] || { echo "large-library-bench: no Library or Home row in the sidebar" >&2; exit 1; }

# One click on a fresh start; appends its figures to the lists below.
homes=(); pages=(); owns=(); lags=(); befores=(); opens=(); afters=()
measure_click() {
  launch; sleep $((settle + 4))
  local rss_before before rest0 rest1 t0 t1 own busy rss_open open_rest rss_after
  rss_before=$(rss_mb)
  before=$(sections)
  hover_row "$library_row"
  rest0=$(cpu_us); sleep "$settle"; rest1=$(cpu_us)
  t0=$(date +%s%N)
  xdotool click 1
  for _ in $(seq 1200); do [ "$(sections)" -gt "$before" ] && break; sleep 0.01; done
  t1=$(date +%s%N)
  sleep "$click_span"
  own=$(cpu_us)
  sleep "$(awk -v s="$settle" -v c="$click_span" 'BEGIN { d = s - c; print (d > 0 ? d : 0) }')"
  busy=$(cpu_us)
  rss_open=$(rss_mb)
  # The library page at rest, as long again.
  sleep "$settle"
  open_rest=$(cpu_us)
  [ "$(last_section)" = library ] || echo "large-library-bench: the click did not open the library" >&2
  click_row "$home_row"
  sleep "$linger"
  rss_after=$(rss_mb)
  finish
  local lag=$(((t1 - t0) / 1000000))
  local span; span=$(awk -v lag="$lag" -v s="$settle" 'BEGIN { print lag / 1000 + s }')
  homes+=("$(awk -v a="$rest0" -v b="$rest1" -v c="$busy" -v span="$span" -v s="$settle" \
    'BEGIN { printf "%.0f", ((c - b) - (b - a) * span / s) / 1000 }')")
  pages+=("$(awk -v b="$rest1" -v c="$busy" -v o="$open_rest" -v span="$span" -v s="$settle" \
    'BEGIN { printf "%.0f", ((c - b) - (o - c) * span / s) / 1000 }')")
  owns+=("$(awk -v b="$rest1" -v c="$own" -v c4="$busy" -v o="$open_rest" -v lag="$lag" -v k="$click_span" -v s="$settle" \
    'BEGIN { printf "%.0f", ((c - b) - (o - c4) * (lag / 1000 + k) / s) / 1000 }')")
  lags+=("$lag"); befores+=("$rss_before"); opens+=("$rss_open"); afters+=("$rss_after")
}
report_clicks() {
  local growth=() i
  for i in "${!opens[@]}"; do growth+=($((opens[i] - befores[i]))); done
  printf '%s (goals: < 300 ms of GUI thread, < 50 MB, given back):\n' "$1"
  printf '  GUI thread above the home page at rest:    %s ms (median %s)\n' "${homes[*]}" "$(echo "${homes[*]}" | median)"
  printf '  GUI thread above the library page at rest: %s ms (median %s)\n' "${pages[*]}" "$(echo "${pages[*]}" | median)"
  printf '  GUI thread from the click to %s s after its trace line, above the library page at rest: %s ms (median %s)\n' \
    "$click_span" "${owns[*]}" "$(echo "${owns[*]}" | median)"
  printf '  trace line after %s ms\n' "${lags[*]}"
  printf '  RSS before %s MB, open %s MB (growth %s MB, median %s), %s s after going home %s MB (load average %s)\n' \
    "${befores[*]}" "${opens[*]}" "${growth[*]}" "$(echo "${growth[*]}" | median)" "$linger" "${afters[*]}" \
    "$(cut -d' ' -f1 /proc/loadavg)"
  homes=(); pages=(); owns=(); lags=(); befores=(); opens=(); afters=()
}
# With both phases, the clicks in the two homes take turns (plain, then
# untranscribed, then plain again, ...), so that each pair is measured on the
# machine as it was then, and the ratio is given pair by pair.
kinds=()
has_phase library && kinds+=(plain)
has_phase untranscribed && kinds+=(untranscribed)
for kind in "${kinds[@]}"; do eval "${kind}_homes=() ${kind}_pages=() ${kind}_owns=() ${kind}_lags=() ${kind}_befores=() ${kind}_opens=() ${kind}_afters=()"; done
for _ in $(seq "${OVIK_LARGE_CLICKS:-5}"); do
  for kind in "${kinds[@]}"; do
    use_home "$kind"
    measure_click
    for list in homes pages owns lags befores opens afters; do
      eval "${kind}_${list}+=(\"\${${list}[0]}\")"
      eval "${list}=()"
    done
  done
done
for kind in "${kinds[@]}"; do
  for list in homes pages owns lags befores opens afters; do eval "${list}=(\"\${${kind}_${list}[@]}\")"; done
  if [ "$kind" = plain ]; then report_clicks "library click, 10,000 recordings, 1,000,000 segments"
  else report_clicks "library click, 10,000 recordings with audio and no transcript"; fi
done
if [ ${#kinds[@]} = 2 ]; then
  ratios=(); long_ratios=()
  for i in "${!plain_owns[@]}"; do
    ratios+=("$(awk -v u="${untranscribed_owns[i]}" -v p="${plain_owns[i]}" 'BEGIN { printf "%.2f", (p > 0 ? u / p : 0) }')")
    long_ratios+=("$(awk -v u="${untranscribed_homes[i]}" -v p="${plain_homes[i]}" 'BEGIN { printf "%.2f", (p > 0 ? u / p : 0) }')")
    printf '  pair %d: transcribed %s ms, untranscribed %s ms, ratio %s (over %s s less the home page at rest: %s, %s, %s)\n' \
      "$((i + 1))" "${plain_owns[i]}" "${untranscribed_owns[i]}" "${ratios[i]}" "$settle" \
      "${plain_homes[i]}" "${untranscribed_homes[i]}" "${long_ratios[i]}"
  done
  printf 'untranscribed / transcribed click, GUI thread over the click'"'"'s span, pair by pair: %s (median %s; goal < 1.5)\n' \
    "${ratios[*]}" "$(echo "${ratios[*]}" | median)"
  printf 'the same over %s s less the home page at rest, pair by pair: %s (median %s)\n' \
    "$settle" "${long_ratios[*]}" "$(echo "${long_ratios[*]}" | median)"
fi

# ---- the storage janitor's automatic run --------------------------------------
# The longest span (ms) in which the GUI thread of $pid ran without a pause,
# sampled every 10 ms until the file $1 exists; then its CPU ticks.
busy_spans() {
  python3 - "$pid" "$1" "$hz" <<'PY'
import os, sys, time
pid, stop, hz = sys.argv[1], sys.argv[2], int(sys.argv[3])
def ticks():
    try:
        with open(f"/proc/{pid}/task/{pid}/stat") as f:
            fields = f.read().rsplit(") ", 1)[1].split()
        return int(fields[11]) + int(fields[12])
    except OSError:
        return None
longest = 0.0
start_t = time.monotonic(); start_c = ticks()
span_t = span_c = None
deadline = start_t + 300
while not os.path.exists(stop) and time.monotonic() < deadline:
    time.sleep(0.01)
    t, c = time.monotonic(), ticks()
    if c is None:
        break
    if span_t is None:
        span_t, span_c = t, c
        continue
    # Busy while its CPU time keeps up with the clock (within a tick).
    if (c - span_c) / hz >= (t - span_t) - 1.0 / hz:
        longest = max(longest, t - span_t)
    else:
        span_t, span_c = t, c
print(int(longest * 1000), ticks() or 0)
PY
}
# The longest time (ms) the window $window of ovik took to answer the
# window manager's ping (_NET_WM_PING, answered on its GUI thread), one ping
# every 10 ms until the file $1 exists; then how many were sent.
gui_pings() {
  python3 - "$window" "$1" <<'PY'
import ctypes, ctypes.util, os, sys, time
window, stop = int(sys.argv[1]), sys.argv[2]
x = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11"))
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XDefaultRootWindow.restype = ctypes.c_ulong
x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
x.XFlush.argtypes = [ctypes.c_void_p]
x.XPending.argtypes = [ctypes.c_void_p]
x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("l", ctypes.c_long * 5)]
class Event(ctypes.Union):
    _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]
d = x.XOpenDisplay(None)
root = x.XDefaultRootWindow(d)
protocols = x.XInternAtom(d, b"WM_PROTOCOLS", 0)
ping = x.XInternAtom(d, b"_NET_WM_PING", 0)
x.XSelectInput(d, root, 1 << 17)  # StructureNotifyMask: the answers are sent to the root
sent, longest, count, answered = {}, 0.0, 0, 0
deadline = time.monotonic() + 300
while not os.path.exists(stop) and time.monotonic() < deadline:
    count += 1
    e = Event()
    e.xclient.type = 33  # ClientMessage
    e.xclient.window = window
    e.xclient.message_type = protocols
    e.xclient.format = 32
    e.xclient.l[0] = ping
    e.xclient.l[1] = count
    e.xclient.l[2] = window
    sent[count] = time.monotonic()
    x.XSendEvent(d, window, 0, 0, ctypes.byref(e))
    x.XFlush(d)
    end = time.monotonic() + 0.01
    while time.monotonic() < end:
        while x.XPending(d):
            r = Event()
            x.XNextEvent(d, ctypes.byref(r))
            if r.xclient.type == 33 and r.xclient.message_type == protocols and r.xclient.l[0] == ping:
                t = sent.pop(r.xclient.l[1], None)
                if t is not None:
                    answered += 1
                    longest = max(longest, time.monotonic() - t)
        time.sleep(0.001)
now = time.monotonic()
for t in sent.values():  # never answered
    longest = max(longest, now - t)
print(int(longest * 1000) if answered else "unanswered", count)
PY
}
if has_phase janitor; then
  j_busy=(); j_stall=(); j_ping=(); j_before=(); j_end=(); j_later=(); j_ms=()
  for _ in $(seq "${OVIK_LARGE_JANITOR_RUNS:-3}"); do
    rm -rf "$work/janitor"
    cp -a "$work/janitor-home" "$work/janitor"
    use_home janitor
    launch
    sleep 4
    rest0=$(ticks); sleep 4; rest1=$(ticks)
    sleep 2
    j_before+=("$(rss_mb)")
    t0=$(date +%s%N); c0=$(ticks)
    ran=$work/janitor/ran
    ( for _ in $(seq 3000); do grep -qs storageJanitorLastRun "$XDG_CONFIG_HOME/ovik/settings.conf" && break; sleep 0.1; done
      touch "$ran" ) &
    watcher=$!
    gui_pings "$ran" >"$work/pings" &
    pinger=$!
    read -r stall c1 < <(busy_spans "$ran")
    wait "$watcher"
    wait "$pinger"
    j_ping+=("$(cut -d' ' -f1 "$work/pings")")
    t1=$(date +%s%N)
    j_end+=("$(rss_mb)")
    grep -qs storageJanitorLastRun "$XDG_CONFIG_HOME/ovik/settings.conf" || echo "large-library-bench: the janitor did not finish" >&2
    span_ms=$(((t1 - t0) / 1000000))
    j_ms+=("$span_ms")
    j_stall+=("$stall")
    j_busy+=("$(awk -v a="$rest0" -v b="$rest1" -v c0="$c0" -v c1="$c1" -v span="$span_ms" -v hz="$hz" \
      'BEGIN { printf "%.0f", ((c1 - c0) - (b - a) * span / 4000) * 1000 / hz }')")
    sleep "$linger"
    j_later+=("$(rss_mb)")
    finish
  done
  growth=(); for i in "${!j_end[@]}"; do growth+=($((j_end[i] - j_before[i]))); done
  printf 'janitor, automatic run, 10,000 recordings with channel files, 1,000,000 segments (goals: < 100 ms stall, < 50 MB, given back):\n'
  printf '  run ended %s ms after 10 s past the window\n' "${j_ms[*]}"
  printf '  GUI thread above rest: %s ms (median %s); longest span without a pause %s ms (median %s)\n' \
    "${j_busy[*]}" "$(echo "${j_busy[*]}" | median)" "${j_stall[*]}" "$(echo "${j_stall[*]}" | median)"
  printf '  longest wait for an answer to the window manager'"'"'s ping (the GUI thread'"'"'s longest stall): %s ms (median %s)\n' \
    "${j_ping[*]}" "$(echo "${j_ping[*]}" | median)"
  printf '  RSS before %s MB, at the end %s MB (growth %s MB, median %s), %s s later %s MB (load average %s)\n' \
    "${j_before[*]}" "${j_end[*]}" "${growth[*]}" "$(echo "${growth[*]}" | median)" "$linger" "${j_later[*]}" \
    "$(cut -d' ' -f1 /proc/loadavg)"
fi
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
