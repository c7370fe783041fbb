#!/usr/bin/env bash
# Runs the cases of tests/windows/console_cases.txt (its head describes
# them): key events put into Wine's console by console_driver.exe, and the
# console's own rows and cursor, what was set and the exit status checked.
# Each runs in a tmux pane, which gives Wine a terminal to make its
# console on. Ends with status 77 when mingw-w64, Wine or tmux is missing.
#
#   run_console_cases.sh WINDOWS_BUILD_DIR PREFIX_DIR TABLE WORK_DIR [CASE]
#
# With CASE, that case alone.
set -euo pipefail
build=$1
WINE_PREFIX_DIR=$2
table=$3
work=$4
only=${5:-}
here=$(dirname "$0")
# shellcheck source=tests/windows/wine_session.sh
. "$here/wine_session.sh"
wine_required
command -v tmux >/dev/null 2>&1 || {
  echo "skipped: tmux is missing (Debian package tmux)"
  exit 77
}
rm -rf "$work"
mkdir -p "$work"
work=$(cd "$work" && pwd)
# Thursday 15 March 1990, 13:14:15, as the cases begin.
NOW=637506855

failures=0
fail() {
  echo "FAIL $*"
  failures=$((failures + 1))
}

# A Unix path as Wine names it.
windows_path() { printf 'Z:%s' "$1"; }

# run_case NAME PROGRAM ARGUMENTS...: the steps in $dir/steps, the
# expected lines in $dir/expected, the set in $set_line.
run_case() {
  local name=$1 program=$2 i
  shift 2
  # A socket of its own, named short: a path in the work directory may be
  # too long for one.
  local tmux=(tmux -u -L "askdate_console_$$" -f "$dir/tmux.conf")
  printf 'set -g remain-on-exit on\nset -g status off\n' >"$dir/tmux.conf"
  "${tmux[@]}" new-session -d -x 80 -y 25 \
    "env -i PATH=/usr/bin:/bin LC_ALL=C.UTF-8 TZ=UTC $(wine_environment) \
     FAKE_CLOCK_NOW=$NOW FAKE_CLOCK_RECORD=Z:$dir/record \
     ${SETPRIV[*]} /usr/lib/wine/wine64 $build/bin/console_driver.exe \
     $(windows_path "$dir/result") $(windows_path "$dir/steps") \
     $(windows_path "$build/bin/fake-clock/$program.exe") $*; \
     echo \$? >$dir/status"
  # The driver waits a minute at most for each step and for the end.
  for ((i = 0; i < 3000; i++)); do
    [ -s "$dir/status" ] && break
    sleep 0.1
  done
  "${tmux[@]}" kill-server 2>/dev/null || true
  [ -s "$dir/status" ] || { fail "$name: the driver did not end"; return; }
  touch "$dir/result"
  [ "$(cat "$dir/status")" = 0 ] ||
    fail "$name: the driver ended with status $(cat "$dir/status")"
  if ! diff -u "$dir/expected" <(tr -d '\r' <"$dir/result") >"$dir/diff"; then
    fail "$name: the console differs (expected, then shown):"
    cat "$dir/diff"
  fi
  local seen="set none" seconds
  if [ -s "$dir/record" ]; then
    seconds=$(head -n 1 "$dir/record" | tr -d '\r')
    if [ "$program" = askdate ]; then
      seen="set date $(date -u -d "@$seconds" +%Y-%m-%d)"
    else
      seen="set time $(date -u -d "@$seconds" +%H:%M:%S)"
    fi
    [ "$(wc -l <"$dir/record")" = 1 ] || seen="$seen (and more)"
  fi
  [ "$seen" = "$set_line" ] || fail "$name: $seen, expected $set_line"
}

dir=""
ran=""
command=()
set_line="set none"
while IFS= read -r line; do
  read -r word rest <<<"$line" || true
  case $word in
  '' | '#'*) ;;
  case)
    read -r -a command <<<"$rest"
    dir=$work/${command[0]}
    mkdir -p "$dir"
    : >"$dir/steps"
    : >"$dir/expected"
    set_line="set none"
    ;;
  expect) printf '%s\n' "$rest" >>"$dir/expected" ;;
  set) set_line="set $rest" ;;
  end)
    [ -n "$only" ] && [ "$only" != "${command[0]}" ] && continue
    run_case "${command[@]}"
    echo "${command[0]}: done"
    ran=yes
    ;;
  *) printf '%s\n' "$line" >>"$dir/steps" ;;
  esac
done <"$table"

[ -n "$ran" ] || fail "no such case in $table: $only"
[ $failures = 0 ] || exit 1
echo "all held"
