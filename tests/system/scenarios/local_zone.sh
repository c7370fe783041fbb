# shellcheck shell=sh disable=SC2154 # sourced by /init, which sets phase
# The hardware clock keeps local time in the machine's zone, Berlin, and
# the operator's TZ names another, Tokyo.
ln -sf /usr/share/zoneinfo/Europe/Berlin /etc/localtime
printf '0.0 0 0.0\n0\nLOCAL\n' >/etc/adjtime
export LANG=ja_JP.SJIS
show_clocks before
TZ=Asia/Tokyo asktime /30
show_status asktime $?
show_clocks time
