#!/bin/sh
# Lines starting with "@@ " are for the system test on the host.
echo "@@ unit $(systemctl is-active askdate.service)"
echo "@@ timesyncd $(systemctl is-active systemd-timesyncd.service)"
# What the unit recorded, one message a line.
journalctl --no-pager -q -o cat -u askdate.service | sed 's/^/@@ journal /'
# Each clock read once, so that the fields agree with each other.
now=$(date +%s)
rtc=$(cat /sys/class/rtc/rtc0/since_epoch)
echo "@@ clocks after $now $(date -d "@$now" '+%Y-%m-%dT%H:%M:%S')" \
  "$(date -u -d "@$now" '+%Y-%m-%dT%H:%M:%S')" \
  "$(date -u -d "@$rtc" '+%Y-%m-%dT%H:%M:%S') $rtc"
echo "@@ end"
# No D-Bus in minbase: systemctl says so, and powers off all the same.
systemctl poweroff --no-block 2>/dev/null
