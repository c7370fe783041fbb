#!/bin/sh
# Lines starting with "@@ " are for the system test on the host.
echo "@@ unit $(systemctl is-active askdate.service)"
echo "@@ clocks after $(date +%s) $(date '+%Y-%m-%dT%H:%M:%S') \
$(date -u '+%Y-%m-%dT%H:%M:%S') $(cat /sys/class/rtc/rtc0/date)T$(cat /sys/class/rtc/rtc0/time) \
$(cat /sys/class/rtc/rtc0/since_epoch)"
echo "@@ end"
# No D-Bus in minbase: systemctl says so, and powers off all the same.
systemctl poweroff --no-block 2>/dev/null
