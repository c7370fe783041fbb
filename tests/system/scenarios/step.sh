# shellcheck shell=sh disable=SC2154 # sourced by /init, which sets phase
# The clock steps a day ahead one second into the wait: the limit is
# measured on a clock that setting the time does not move.
export TZ=UTC LANG=ja_JP.SJIS
show_clocks before
(sleep 1; date -s "@$(($(date +%s) + 86400))" >/dev/null; echo "@@ stepped") &
askdate /4
show_status askdate $?
wait
show_clocks after
