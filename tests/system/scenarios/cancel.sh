# shellcheck shell=sh disable=SC2154 # sourced by /init, which sets phase
# Enter on an empty line and Ctrl-C: nothing is set.
export TZ=UTC LANG=ja_JP.SJIS
show_clocks before
askdate /30
show_status askdate $?
asktime /30
show_status asktime $?
show_clocks after
