#!/bin/sh
# Lines starting with "@@ " are for the system test on the host.
echo "@@ unit $(systemctl is-active askdate.service)"
echo "@@ timesyncd $(systemctl is-active systemd-timesyncd.service)"
# What the unit recorded, one message a line.
journalctl --no-pager -q -o cat -u askdate.service | sed 's/^/@@ journal /'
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
