#!/usr/bin/env bash
# stop-all.sh DIR — stops every local test service started below DIR,
# including those of the end-to-end cases (DIR/e2e/<case>).
here=$(cd "$(dirname "$0")" && pwd)
for d in "$1" "$1"/e2e/*/; do
  [ -d "$d" ] || continue
  for svc in pulse keyring x11; do "$here/$svc.sh" stop "${d%/}" >/dev/null 2>&1 || true; done
done
