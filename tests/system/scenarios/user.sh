# shellcheck shell=sh disable=SC2154 # sourced by /init, which sets phase
# A user without the right to set the clock.
export TZ=UTC LANG=ja_JP.SJIS
show_clocks before
su -s /bin/sh user -c 'askdate /30'
show_status askdate $?
show_clocks after
