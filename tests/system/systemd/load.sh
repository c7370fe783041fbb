#!/bin/sh
# Busy loops from early in the boot until askdate-boot has ended (or two
# minutes have passed), so that the units around the question finish late
# and out of step.
loops=
for _ in 1 2 3; do
  sh -c 'while :; do :; done' &
  loops="$loops $!"
done
seen=no
tries=0
while [ "$tries" -lt 1200 ]; do
  running=no
  for comm in /proc/[0-9]*/comm; do
    name=
    read -r name <"$comm" 2>/dev/null
    [ "$name" != askdate-boot ] || running=yes
  done
  [ "$running" = yes ] && seen=yes
  [ "$seen" = yes ] && [ "$running" = no ] && break
  tries=$((tries + 1))
  sleep 0.1
done
# shellcheck disable=SC2086
kill $loops
