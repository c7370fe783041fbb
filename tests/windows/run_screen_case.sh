#!/usr/bin/env bash
# Runs one case of the table of key scripts and screens (tests/screen_cases.txt,
# whose head describes its lines) with a Windows program under Wine in a
# tmux pane, and checks the screen as tmux drew it, what was set and the
# exit status. Ends with status 77 when mingw-w64, Wine or tmux is missing.
#
#   run_screen_case.sh WINDOWS_BUILD_DIR PREFIX_DIR TABLE CASE WORK_DIR
#
# The programs are those of bin/fake-clock, whose clock starts at the
# table's "now" and writes down what it is asked to set (Wine refuses
# every set). The screen is read from tmux, not from Wine's console, which
# counts a kanji as one cell.
set -euo pipefail

if [ $# -ne 5 ]; then
  echo "usage: $0 WINDOWS_BUILD_DIR PREFIX_DIR TABLE CASE WORK_DIR" >&2
  exit 2
fi
build=$1
WINE_PREFIX_DIR=$2
table=$3
case_name=$4
work=$5
here=$(dirname "$0")
# shellcheck source=tests/windows/wine_session.sh
. "$here/wine_session.sh"
wine_required
command -v tmux >/dev/null 2>&1 || {
  echo "skipped: tmux is missing (Debian package tmux)"
  exit 77
}

fail() {
  echo "FAIL $case_name: $*"
  exit 1
}

# ---- The platform's side ------------------------------------------------
# Thursday 15 March 1990, 13:14:15, as the table's cases begin.
NOW=637506855

# What a special key sends in the pane: xterm's sequences, the pane's
# erase (DEL) and kill (Ctrl-U) characters. Wine reads them from the
# terminal as a Windows console would get them from the keyboard.
key_bytes() {
  case $1 in
  left) printf '\033[D' ;;
  right) printf '\033[C' ;;
  up) printf '\033[A' ;;
  down) printf '\033[B' ;;
  home) printf '\033[H' ;;
  end) printf '\033[F' ;;
  insert) printf '\033[2~' ;;
  delete) printf '\033[3~' ;;
  pgup) printf '\033[5~' ;;
  pgdn) printf '\033[6~' ;;
  f1) printf '\033OP' ;;
  f2) printf '\033OQ' ;;
  f3) printf '\033OR' ;;
  f4) printf '\033OS' ;;
  f5) printf '\033[15~' ;;
  f6) printf '\033[17~' ;;
  f7) printf '\033[18~' ;;
  f8) printf '\033[19~' ;;
  f9) printf '\033[20~' ;;
  f10) printf '\033[21~' ;;
  f11) printf '\033[23~' ;;
  f12) printf '\033[24~' ;;
  erase) printf '\177' ;;
  kill) printf '\025' ;;
  *) return 1 ;;
  esac
}
# --------------------------------------------------------------------------

lines=$(awk -v name="$case_name" '
  $1 == "case" && $2 == name { inside = 1; next }
  inside && $1 == "end" { exit }
  inside { print }' "$table")
[ -n "$lines" ] || fail "no such case in $table"

command=()
steps=()
expected_rows=()
set_line="set none"
expected_status=0
rows=none # whose the screen rows are: all, windows (from "screen on"), none
windows_rows=()
windows_screen=0
windows_set_line=""
while IFS= read -r line; do
  if [[ $line == '|'* ]]; then
    case $rows in
    all) expected_rows+=("${line#|}") ;;
    windows) windows_rows+=("${line#|}") ;;
    esac
    continue
  fi
  rows=none
  read -r word rest <<<"$line" || true
  case $word in
  '' | '#'*) ;;
  on) [[ " $rest " == *" windows "* ]] || fail "not a case for windows" ;;
  run) read -r -a command <<<"$rest" ;;
  width) [ "$rest" = 80 ] || fail "Wine's console is 80 columns here" ;;
  type) steps+=("type ${line#type }") ;;
  key) steps+=("key $rest") ;;
  wait) steps+=("wait $rest") ;;
  screen)
    if [ -z "$rest" ]; then
      rows=all
    elif [[ " $rest " == ' on '*' windows '* ]]; then
      rows=windows
      windows_screen=1
    fi
    ;;
  set)
    if [[ $rest == 'on '* ]]; then
      # "set on PLACE... WHAT": the places run up to the kind of set.
      read -r -a words <<<"${rest#on }"
      places=" "
      while [ ${#words[@]} -gt 0 ] && [[ ! ${words[0]} =~ ^(date|time|none)$ ]]; do
        places+="${words[0]} "
        words=("${words[@]:1}")
      done
      [[ $places != *" windows "* ]] || windows_set_line="set ${words[*]}"
    else
      set_line="set $rest"
    fi
    ;;
  status) expected_status=$rest ;;
  *) fail "a step Wine cannot take: $line" ;;
  esac
done <<<"$lines"
[ ${#command[@]} -gt 0 ] || fail "no run line"
# What holds under Wine, where the case says so.
[ $windows_screen = 0 ] || expected_rows=("${windows_rows[@]}")
[ -z "$windows_set_line" ] || set_line=$windows_set_line

rm -rf "$work"
mkdir -p "$work"
work=$(cd "$work" && pwd)
tmux=(tmux -u -S "$work/tmux" -f "$work/tmux.conf")
printf 'set -g remain-on-exit on\nset -g status off\n' >"$work/tmux.conf"
trap '"${tmux[@]}" kill-server 2>/dev/null || true' EXIT

program=$build/bin/fake-clock/${command[0]}.exe
[ -f "$program" ] || fail "$program is not built"
arguments=$(printf ' %q' "${command[@]:1}")
# A case that types Ctrl-C: the program's control handler must take it.
# Were it to leave it to the next handler, Wine's default one would end
# the program, which looks the same on the screen and in the status; Wine
# says so on its console channel ("default_ctrl_handler Terminating
# process"), here written to a file of the case. The program's standard
# error is then that file, where it writes nothing in these cases.
debug_output=""
if [[ " ${steps[*]} " == *'\x03'* ]]; then
  export WINEDEBUG=-all,fixme+console,err+console
  debug_output="2>$work/wine_debug"
fi
"${tmux[@]}" new-session -d -x 80 -y 25 \
  "env -i PATH=/usr/bin:/bin LC_ALL=C.UTF-8 TZ=UTC $(wine_environment) \
   FAKE_CLOCK_NOW=$NOW FAKE_CLOCK_RECORD=Z:$work/record \
   ${SETPRIV[*]} /usr/lib/wine/wine64 $program$arguments $debug_output; \
   echo \$? >$work/status"

screen_now() { "${tmux[@]}" capture-pane -p -S - 2>/dev/null || true; }

# The program waits for a key once its screen has stood still for a while:
# Wine draws a write at once, and the program reads nothing ahead.
wait_until_still() {
  local before now still=0 i
  before=$(screen_now)
  for ((i = 0; i < 300 && still < 10; i++)); do
    sleep 0.1
    now=$(screen_now)
    if [ "$now" = "$before" ] && [[ $now == *現在の* ]]; then
      still=$((still + 1))
    else
      still=0
    fi
    before=$now
  done
  [ $still -ge 10 ] || fail "the program did not wait for a key"
}

# The screen shows something other than before (the program answered).
wait_until_changed() {
  local i
  for ((i = 0; i < 300; i++)); do
    [ "$(screen_now)" != "$1" ] && return 0
    sleep 0.1
  done
  fail "the screen did not change after the keys"
}

# Waits until Wine's console has read every byte typed at the pane: the
# terminal's input queue (FIONREAD on the pane's tty, opened through the
# pane's process) is empty. Only then does the screen standing still mean
# that the program has seen the keys. A pane whose program has ended has
# nothing left to read.
wait_until_read() {
  python3 - "$("${tmux[@]}" display -p '#{pane_pid}')" <<'PY' ||
import fcntl, os, struct, sys, termios, time
try:
    fd = os.open("/proc/%s/fd/0" % sys.argv[1], os.O_RDONLY | os.O_NOCTTY | os.O_NONBLOCK)
except OSError:
    sys.exit(0)
for _ in range(600):
    waiting = struct.unpack("i", fcntl.ioctl(fd, termios.FIONREAD, b"\0" * 4))[0]
    if waiting == 0:
        sys.exit(0)
    time.sleep(0.05)
sys.exit(1)
PY
    fail "Wine's console did not read the keys typed"
}

send_bytes() {
  local hex
  read -r -a hex <<<"$(od -An -v -tx1 | tr -s ' \n' ' ')"
  [ ${#hex[@]} -eq 0 ] || "${tmux[@]}" send-keys -H "${hex[@]}"
  wait_until_read
}

for step in "${steps[@]}"; do
  read -r kind rest <<<"$step"
  case $kind in
  wait) sleep "$(awk -v ms="$rest" 'BEGIN { print ms / 1000 }')" ;;
  type)
    # Under Wine Ctrl-C is the terminal's interrupt, which outruns the keys
    # typed before it: it goes once they are shown.
    text=${step#type }
    while [[ $text == *'\x03'* ]]; do
      wait_until_still
      printf '%b' "${text%%'\x03'*}" | send_bytes
      wait_until_still
      printf '\003' | send_bytes
      text=${text#*'\x03'}
    done
    # An answer after Enter goes once the program has shown what the
    # Enter did and waits again: typed sooner, the flush of keys typed ahead
    # would take it.
    while [[ $text == *'\r'?* ]]; do
      wait_until_still
      before=$(screen_now)
      printf '%b' "${text%%'\r'*}"'\r' | send_bytes
      wait_until_changed "$before"
      text=${text#*'\r'}
    done
    wait_until_still
    printf '%b' "$text" | send_bytes
    ;;
  key)
    wait_until_still
    key_bytes "$rest" | send_bytes || fail "no such key: $rest"
    ;;
  esac
done

for ((i = 0; i < 600; i++)); do
  [ "$("${tmux[@]}" display -p '#{pane_dead}')" = 1 ] && break
  sleep 0.1
done
[ "$("${tmux[@]}" display -p '#{pane_dead}')" = 1 ] ||
  fail "the program did not end"

# From the current-value line to the last row before tmux's own.
first=現在の日付は
[ "${command[0]}" = askdate ] || first=現在の時刻は
mapfile -t shown < <(screen_now | sed 's/ *$//' | awk -v first="$first" '
  index($0, first) == 1 { inside = 1 }
  /^Pane is dead/ { exit }
  inside { rows[++n] = $0 }
  END { while (n > 0 && rows[n] == "") n--; for (i = 1; i <= n; i++) print rows[i] }')

held=1
if [ "${shown[*]}" != "${expected_rows[*]}" ] ||
  [ ${#shown[@]} != ${#expected_rows[@]} ]; then
  echo "$case_name: the screen differs"
  echo "expected:"
  printf '|%s\n' "${expected_rows[@]}"
  echo "shown:"
  printf '|%s\n' "${shown[@]}"
  held=0
fi

set_seen="set none"
if [ -s "$work/record" ]; then
  seconds=$(head -n 1 "$work/record")
  if [ "${command[0]}" = askdate ]; then
    set_seen="set date $(date -u -d "@$seconds" +%Y-%m-%d)"
  else
    set_seen="set time $(date -u -d "@$seconds" +%H:%M:%S)"
  fi
  [ "$(wc -l <"$work/record")" = 1 ] || set_seen="$set_seen (and more)"
fi
if [ "$set_seen" != "$set_line" ]; then
  echo "$case_name: $set_seen, expected $set_line"
  held=0
fi
status=$(cat "$work/status" 2>/dev/null || echo none)
if [ "$status" != "$expected_status" ]; then
  echo "$case_name: status $status, expected $expected_status"
  held=0
fi
if [ -n "$debug_output" ] && grep -q default_ctrl_handler "$work/wine_debug"; then
  echo "$case_name: Wine's default control handler ended the program:"
  grep default_ctrl_handler "$work/wine_debug"
  held=0
fi
[ $held = 1 ] || exit 1
echo "$case_name: held"
