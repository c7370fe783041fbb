# shellcheck shell=sh disable=SC2154 # sourced by /init, which sets phase
# The init script from contrib/ at boot, in the character set that phase
# names: sjis or utf8.
export TZ=UTC
if [ "$phase" = utf8 ]; then
  export LANG=ja_JP.UTF-8
else
  export LANG=ja_JP.SJIS
fi
show_clocks before
show_started init
ASKDATE_TIMEOUT=30 /etc/init.d/askdate start
show_status init $?
show_clocks after
