#!/bin/sh
# Another unit of the boot: it ends a second after askdate has started, so
# that systemd's status line for it falls while the question is open; or
# at once when the questions were over before it saw them.
tries=0
while [ "$tries" -lt 600 ]; do
  for comm in /proc/[0-9]*/comm; do
    name=
    read -r name <"$comm" 2>/dev/null
    if [ "$name" = askdate ]; then
      sleep 1
      exit 0
    fi
  done
  # Questions answered before this saw them: the boot goes on.
  ! systemctl -q is-active askdate.service 2>/dev/null || exit 0
  tries=$((tries + 1))
  sleep 0.1
done
