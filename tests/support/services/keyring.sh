#!/usr/bin/env bash
# keyring.sh start|stop DIR
# A private D-Bus session bus with gnome-keyring's Secret Service on it, its
# login collection created and unlocked. Writes DIR/keyring.env for the tests.
set -eu
cmd=$1; base=$2
d="$base/keyring"
stop() {
  for f in keyring.pid dbus.pid; do
    if [ -f "$d/$f" ]; then
      kill "$(cat "$d/$f")" 2>/dev/null || true
      for _ in $(seq 30); do kill -0 "$(cat "$d/$f")" 2>/dev/null || break; sleep 0.1; done
      kill -9 "$(cat "$d/$f")" 2>/dev/null || true
      rm -f "$d/$f"
    fi
  done
  rm -f "$base/keyring.env"
}
case "$cmd" in
stop) stop; exit 0 ;;
start) ;;
*) echo "usage: keyring.sh start|stop DIR" >&2; exit 2 ;;
esac
stop
rm -rf "$d"
mkdir -p "$d/home/.local/share" "$d/run"
chmod 700 "$d/run"
export HOME="$d/home" XDG_RUNTIME_DIR="$d/run" XDG_DATA_HOME="$d/home/.local/share"
bus="unix:path=$d/bus"
dbus-daemon --session --address="$bus" --nofork --nopidfile </dev/null >"$d/dbus.log" 2>&1 &
echo $! >"$d/dbus.pid"
export DBUS_SESSION_BUS_ADDRESS="$bus"
for _ in $(seq 50); do [ -S "$d/bus" ] && break; sleep 0.1; done
# --unlock reads the login keyring's password from standard input and creates
# that keyring when it does not exist yet.
printf 'ovik-test' | gnome-keyring-daemon --foreground --unlock --components=secrets \
  >"$d/keyring.log" 2>&1 &
echo $! >"$d/keyring.pid"
for _ in $(seq 100); do
  if dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner \
       string:org.freedesktop.secrets 2>/dev/null | grep -q 'boolean true'; then
    break
  fi
  sleep 0.1
done
if ! dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner \
     string:org.freedesktop.secrets 2>/dev/null | grep -q 'boolean true'; then
  echo "keyring.sh: the Secret Service did not come up" >&2
  cat "$d/keyring.log" >&2 || true
  stop; exit 1
fi
# Written whole, then renamed: a reader waiting for the file never reads
# it half written.
cat >"$base/keyring.env.tmp" <<ENV
DBUS_SESSION_BUS_ADDRESS=$bus
ENV
mv -f "$base/keyring.env.tmp" "$base/keyring.env"
echo "keyring.sh: Secret Service running on $bus"
