# shellcheck shell=sh disable=SC2154 # sourced by /init, which sets phase
# The hardware clock keeps local time, in a zone with summer time.
ln -sf /usr/share/zoneinfo/Europe/Berlin /etc/localtime
printf '0.0 0 0.0\n0\nLOCAL\n' >/etc/adjtime
export LANG=ja_JP.SJIS
show_clocks before
askdate /30
show_status askdate $?
show_clocks date
