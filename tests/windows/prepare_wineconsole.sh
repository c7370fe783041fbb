#!/usr/bin/env bash
# Starts what the screen cases in Wine's windowed console (wineconsole)
# need, once, before them: a virtual X server of their own and a Wine
# prefix whose server runs with that display. A prefix of its own, because
# Wine's desktop process, which every window of a prefix goes through,
# stays on the display it was started with: the cases in tmux, which have
# none, share the other one.
#
#   prepare_wineconsole.sh PREFIX_DIR        start
#   prepare_wineconsole.sh PREFIX_DIR stop   end Wine's server, then X's
#
# Writes the display's number to PREFIX_DIR.display and the X server's
# process to PREFIX_DIR.xvfb; without Xvfb or its fonts it writes the
# reason to PREFIX_DIR.skipped, which the cases give when they skip, and
# ends with 77.
set -euo pipefail
prefix=$1
here=$(dirname "$0")
# shellcheck source=tests/windows/wine_session.sh
. "$here/wine_session.sh"
wine_required

# The X server this script started, and only that one: the process named
# in the file, while it is still Xvfb.
end_x_server() {
  local pid
  pid=$(cat "$prefix.xvfb" 2>/dev/null) || return 0
  if [ -n "$pid" ] && tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null |
    grep -q '^Xvfb '; then
    kill "$pid" 2>/dev/null || true
    for ((i = 0; i < 50; i++)); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
  fi
  rm -f "$prefix.xvfb" "$prefix.display"
}

if [ "${2:-}" = stop ]; then
  bash "$here/prepare_wine.sh" "$prefix" stop
  end_x_server
  exit 0
fi

rm -f "$prefix.skipped"
skip() {
  echo "$1" >"$prefix.skipped"
  echo "skipped: $1"
  exit 77
}
command -v Xvfb >/dev/null 2>&1 || skip "Xvfb is missing (Debian package xvfb)"
# The server's default font, without which it does not start.
[ -r /usr/share/fonts/X11/misc/6x13.pcf.gz ] ||
  skip "the X server's fixed font is missing (Debian package xfonts-base)"

# A server left from a run whose stop did not come (ctest -R of a few
# tests) is ended first, Wine's server with it.
bash "$here/prepare_wine.sh" "$prefix" stop
end_x_server
mkdir -p "$(dirname "$prefix")"
# The server picks a display no other server holds and writes its number
# to the descriptor named (-displayfd). It runs on after this script, so
# its output goes to a log and it is started in a session of its own.
log=$prefix.xvfb.log
fifo=$(mktemp -u "${TMPDIR:-/tmp}/askdate_display.XXXXXX")
mkfifo "$fifo"
setsid Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 1280x1024x24 \
  3>"$fifo" </dev/null >>"$log" 2>&1 &
echo $! >"$prefix.xvfb"
number=""
read -r -t 60 number <"$fifo" || true
rm -f "$fifo"
if [ -z "$number" ]; then
  end_x_server
  echo "Xvfb did not start; see $log"
  exit 1
fi
echo "$number" >"$prefix.display"

DISPLAY=:$number bash "$here/prepare_wine.sh" "$prefix"
echo "X server for wineconsole: display :$number"
