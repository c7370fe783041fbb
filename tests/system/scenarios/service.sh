# shellcheck shell=sh disable=SC2154 # sourced by /init, which sets phase
# A time service keeps the clock: the set is made, with a notice.
export TZ=UTC LANG=ja_JP.SJIS
time_service
show_status time_service $?
show_clocks before
askdate /30
show_status askdate $?
show_clocks date
