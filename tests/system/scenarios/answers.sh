# shellcheck shell=sh disable=SC2154 # sourced by /init, which sets phase
# Answers typed at both questions, then a restart: the clock comes back
# from the hardware clock.
export TZ=UTC LANG=ja_JP.SJIS
if [ "$phase" = 1 ]; then
  show_clocks before
  askdate /30
  show_status askdate $?
  show_clocks date
  show_started asktime
  asktime /30
  show_status asktime $?
  show_clocks time
  echo "@@ rebooting"
  reboot -f
  sleep 30
else
  show_clocks after
fi
