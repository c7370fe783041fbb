#!/usr/bin/env bash
# Makes the test's Wine prefix and starts its server, once, before the
# Windows tests: a fresh prefix takes seconds, a warm run a tenth. The
# server and wineboot write to a log, not to the test's output, which a
# runner would otherwise wait on for ever (the services inherit it).
#
#   prepare_wine.sh PREFIX_DIR        start: wineserver -p, wineboot
#   prepare_wine.sh PREFIX_DIR stop   end the server
set -euo pipefail
WINE_PREFIX_DIR=$1
here=$(dirname "$0")
# shellcheck source=tests/windows/wine_session.sh
. "$here/wine_session.sh"
wine_required

log=$WINE_PREFIX_DIR.log
if [ "${2:-}" = stop ]; then
  # shellcheck disable=SC2046
  env $(wine_environment) /usr/lib/wine/wineserver -k >>"$log" 2>&1 || true
  exit 0
fi
mkdir -p "$WINE_PREFIX_DIR"

# shellcheck disable=SC2046
end_server() {
  env $(wine_environment) /usr/lib/wine/wineserver -k >>"$log" 2>&1 || true
  env $(wine_environment) /usr/lib/wine/wineserver -w >>"$log" 2>&1 || true
}
# shellcheck disable=SC2046
start_server() {
  env $(wine_environment) "${SETPRIV[@]}" /usr/lib/wine/wineserver -p \
    >>"$log" 2>&1 </dev/null
  env $(wine_environment) "${SETPRIV[@]}" timeout 240 \
    /usr/lib/wine/wine64 wineboot "$@" >>"$log" 2>&1 </dev/null ||
    { echo "wineboot failed; see $log"; exit 1; }
}

# A server left from a run whose stop did not come (ctest -R of a few
# tests) would make -p fail: it is ended first.
end_server
if [ ! -e "$WINE_PREFIX_DIR/system.reg" ]; then
  # A new prefix: its first boot goes on working in the background for a
  # while after wineboot returns, and a console started meanwhile loses
  # keys. The prefix is made with a server of its own, which is then ended.
  start_server -i
  end_server
fi
start_server
echo "Wine prefix ready: $WINE_PREFIX_DIR (log $log)"
