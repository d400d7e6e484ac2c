#!/usr/bin/env bash
# run-with-services.sh SERVICES_DIR "svc1;svc2" COMMAND [ARG...]
# Loads the environment that each named local service left in SERVICES_DIR
# (PULSE_SERVER, DBUS_SESSION_BUS_ADDRESS, DISPLAY …), then runs COMMAND.
set -eu
dir=$1; services=$2; shift 2
IFS=';' read -r -a list <<<"$services"
for svc in "${list[@]}"; do
  [ -n "$svc" ] || continue
  env_file="$dir/$svc.env"
  if [ ! -f "$env_file" ]; then
    echo "run-with-services: service '$svc' is not running (no $env_file)" >&2
    exit 1
  fi
  set -a; . "$env_file"; set +a
done
exec "$@"
