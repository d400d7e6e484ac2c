#!/usr/bin/env bash
# stop-all.sh DIR — stops every local test service started below DIR.
here=$(cd "$(dirname "$0")" && pwd)
for svc in pulse keyring x11; do "$here/$svc.sh" stop "$1" >/dev/null 2>&1 || true; done
