# shellcheck shell=bash
# What the Windows tests share (sourced): the tools they need, and running
# a program under Wine in the test's prefix with the right to set the
# clock dropped. WINE_PREFIX_DIR names the prefix (made by prepare_wine.sh).

# Without mingw-w64 or Wine a test is skipped (status 77), never passed.
wine_required() {
  local missing=""
  command -v x86_64-w64-mingw32-g++ >/dev/null 2>&1 ||
    missing="mingw-w64 (Debian package g++-mingw-w64-x86-64)"
  [ -x /usr/lib/wine/wine64 ] ||
    missing="${missing:+$missing, }Wine (Debian packages wine64 and wine)"
  if [ -n "$missing" ]; then
    echo "skipped: $missing is missing"
    exit 77
  fi
}

SETPRIV=(setpriv --bounding-set -sys_time --inh-caps -sys_time --)

# The environment of every Wine run: the test's prefix, no debug output
# unless asked, and no device services that would keep a core busy.
wine_environment() {
  echo "WINEPREFIX=$WINE_PREFIX_DIR WINEDEBUG=${WINEDEBUG:--all}" \
    'WINEDLLOVERRIDES=winebus.sys,wineusb.sys=d'
}

# Runs a Windows program under Wine: wine_run PROGRAM.exe ARGUMENTS...
wine_run() {
  # shellcheck disable=SC2046
  env $(wine_environment) "${SETPRIV[@]}" /usr/lib/wine/wine64 "$@"
}
