#!/usr/bin/env bash
# stop-all.sh DIR — stops every local test service started below DIR, and
# those of the end-to-end cases (each named in DIR/e2e/<case>/services).
here=$(cd "$(dirname "$0")" && pwd)
dirs=("$1")
for f in "$1"/e2e/*/services; do
  [ -f "$f" ] && dirs+=("$(cat "$f")")
done
for d in "${dirs[@]}"; do
  [ -d "$d" ] || continue
  for svc in pulse keyring x11; do "$here/$svc.sh" stop "$d" >/dev/null 2>&1 || true; done
done
for f in "$1"/e2e/*/services; do
  [ -f "$f" ] && rm -rf "$(cat "$f")" "$f"
done
exit 0
