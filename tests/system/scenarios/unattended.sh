# shellcheck shell=sh disable=SC2154 # sourced by /init, which sets phase
# Nobody at the keyboard: each question ends by itself at its limit.
export TZ=UTC LANG=ja_JP.SJIS
show_clocks before
askdate /3
show_status askdate $?
asktime /3
show_status asktime $?
show_clocks after
