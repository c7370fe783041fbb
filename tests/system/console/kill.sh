#!/bin/sh
# Kills the boot helper (askdate-boot, the unit's main process) with
# SIGKILL some seconds into the first question, for the system test: the
# question's program itself is then stopped by systemd with SIGTERM, and
# must put the console's font back.
for _ in $(seq 240); do
  [ -z "$(pidof askdate)" ] || break
  sleep 0.5
done
sleep 8
kill -KILL "$(systemctl show -P MainPID askdate.service)"
echo "@@ helper killed" >/dev/ttyS0
