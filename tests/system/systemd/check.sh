#!/bin/sh
# Lines starting with "@@ " are for the system test on the host.
echo "@@ unit $(systemctl is-active askdate.service)"
echo "@@ timesyncd $(systemctl is-active systemd-timesyncd.service)"
# The boot as a whole, once it has ended (this unit starts with it and
# waits): systemd's view, and what the questions may have left behind.
tries=0
while :; do
  state=$(systemctl is-system-running 2>/dev/null)
  case $state in initializing | starting) ;; *) break ;; esac
  [ "$tries" -lt 600 ] || break
  # What the boot still waits for, after some seconds.
  [ "$tries" -ne 100 ] || systemctl --no-legend list-jobs 2>/dev/null | sed 's/^/@@ waiting for /'
  tries=$((tries + 1))
  sleep 0.1
done
echo "@@ system ${state:-unknown}"
systemctl --no-legend --failed 2>/dev/null | sed 's/^/@@ failed /'
# Password agents running, and requests waiting for one.
for cmdline in /proc/[0-9]*/cmdline; do
  command=$(tr '\0' ' ' <"$cmdline" 2>/dev/null)
  case $command in
  *systemd-tty-ask-password-agent* | *systemd-ask-password*) echo "@@ agent $command" ;;
  esac
done
for request in /run/systemd/ask-password/*; do
  [ ! -e "$request" ] || echo "@@ request $request"
done
systemctl show -P ActiveState systemd-ask-password-console.path systemd-ask-password-wall.path 2>/dev/null |
  grep . | tr '\n' ' ' | sed 's/^/@@ watches /; s/ $//'
echo
# Whether the busy loops ran during the questions (askdate.load).
echo "@@ load $(systemctl show -P ConditionResult askdate-load.service 2>/dev/null)" \
  "$(systemctl show -P Result askdate-load.service 2>/dev/null)"
# What the unit recorded, one message a line.
journalctl --no-pager -q -o cat -u askdate.service | sed 's/^/@@ journal /'
# What systemd-timesyncd did at its start.
journalctl --no-pager -q -o cat -u systemd-timesyncd.service | sed 's/^/@@ timesyncd-journal /'
echo "@@ report end"
# When the unit became active (its questions answered), by the guest's
# monotonic clock: the clock's advance since the answer is held to the
# guest's own time since then, which a slow emulation under host load does
# not skew.
answered=$(systemctl show -P ActiveEnterTimestampMonotonic askdate.service)
# Each clock read once, so that the fields agree with each other, as in the
# initramfs guest: then the seconds since boot, how many the reading took,
# and how far the hardware clock is ahead, measured at its next tick.
read -r up_before _ </proc/uptime
now=$(date +%s)
read -r rtc </sys/class/rtc/rtc0/since_epoch
read -r up_after _ </proc/uptime
echo "@@ clocks after $now $(date -d "@$now" '+%Y-%m-%dT%H:%M:%S')" \
  "$(date -u -d "@$now" '+%Y-%m-%dT%H:%M:%S')" \
  "$(date -u -d "@$rtc" '+%Y-%m-%dT%H:%M:%S') $rtc" \
  "$up_before $(awk "BEGIN { printf \"%.2f\", $up_after - $up_before }")" \
  "$(/usr/local/bin/rtc_edge)"
echo "@@ since the answer $(awk -v up="$up_before" -v at="$answered" \
  'BEGIN { printf "%.2f", up - at / 1e6 }')"
echo "@@ end"
# No D-Bus in minbase: systemctl says so, and powers off all the same.
systemctl poweroff --no-block 2>/dev/null
