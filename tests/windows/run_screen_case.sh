#!/usr/bin/env bash
# Runs one case of the table of key scripts and screens (tests/screen_cases.txt,
# whose head describes its lines) with a Windows program under Wine, and
# checks the screen as Wine's console holds it, what was set and the exit
# status. Two hosts for the console:
#
#   tmux         Wine's console drawn on a terminal (a tmux pane of the
#                case's width), the keys typed at the pane as bytes, which
#                Wine reads from the terminal as a console gets them from
#                the keyboard;
#   wineconsole  Wine's windowed console on a virtual X server (the display
#                and the Wine prefix started for it by prepare_wineconsole.sh),
#                the keys put into the console as key events
#                (WriteConsoleInputW), as the window would from the keyboard.
#
# In both the program runs under tests/windows/console_driver.exe, in the
# driver's console, and the screen is the console's own buffer, which the
# driver reads (ReadConsoleOutputCharacterW) when the program has ended: the
# rows a Windows console shows. Wine's console keeps a kanji in ONE cell,
# so its rows are not the picture tmux draws of them (two columns a
# kanji), and the line must follow the console's cells, not the
# terminal's: tmux's picture is only used to see when the program waits.
#
#   run_screen_case.sh HOST WINDOWS_BUILD_DIR PREFIX_DIR TABLE CASE WORK_DIR
#
# The programs are those of bin/fake-clock, whose clock starts at the
# table's "now" and writes down what it is asked to set (Wine refuses
# every set). Ends with status 77 when mingw-w64, Wine, tmux or (for
# wineconsole) the X server started for it is missing.
set -euo pipefail

if [ $# -ne 6 ]; then
  echo "usage: $0 tmux|wineconsole WINDOWS_BUILD_DIR PREFIX_DIR TABLE CASE WORK_DIR" >&2
  exit 2
fi
host=$1
build=$2
WINE_PREFIX_DIR=$3
table=$4
case_name=$5
work=$6
here=$(dirname "$0")
# shellcheck source=tests/windows/wine_session.sh
. "$here/wine_session.sh"
wine_required
case $host in
tmux)
  command -v tmux >/dev/null 2>&1 || {
    echo "skipped: tmux is missing (Debian package tmux)"
    exit 77
  }
  ;;
wineconsole)
  # The display the fixture started (prepare_wineconsole.sh), or its reason
  # for having none.
  if [ -s "$WINE_PREFIX_DIR.skipped" ]; then
    echo "skipped: $(cat "$WINE_PREFIX_DIR.skipped")"
    exit 77
  fi
  [ -s "$WINE_PREFIX_DIR.display" ] || {
    echo "FAIL $case_name: no X server started for wineconsole" \
      "($WINE_PREFIX_DIR.display is missing)"
    exit 1
  }
  display=:$(cat "$WINE_PREFIX_DIR.display")
  ;;
*)
  echo "no such host: $host (tmux or wineconsole)" >&2
  exit 2
  ;;
esac

fail() {
  echo "FAIL $case_name ($host): $*"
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

# What a special key is in the windowed console: its virtual key code,
# character and control key state (hex), as the keyboard gives them. The
# cursor keys of their own block are enhanced keys (100). Erase is
# Backspace; the kill key is Ctrl-U (the Windows layer rubs out the line on
# the character 15 of Ctrl-U, console_keys.cpp).
key_event() {
  case $1 in
  left) echo '25 0 100' ;;
  right) echo '27 0 100' ;;
  up) echo '26 0 100' ;;
  down) echo '28 0 100' ;;
  home) echo '24 0 100' ;;
  end) echo '23 0 100' ;;
  insert) echo '2d 0 100' ;;
  delete) echo '2e 0 100' ;;
  pgup) echo '21 0 100' ;;
  pgdn) echo '22 0 100' ;;
  f[1-9] | f1[0-2]) printf '%x 0 0\n' $((0x6f + ${1#f})) ;;
  erase) echo '8 8 0' ;;
  kill) echo '55 15 8' ;;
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
width=80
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
  width) width=$rest ;;
  type) steps+=("type ${line#type }") ;;
  key) steps+=("key $rest") ;;
  wait) steps+=("wait $rest") ;;
  screen)
    if [ -z "$rest" ]; then
      rows=all
    elif [[ $rest == 'on '* && " $rest " == *' windows '* ]]; then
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

program=$build/bin/fake-clock/${command[0]}.exe
[ -f "$program" ] || fail "$program is not built"
driver=$build/bin/console_driver.exe
[ -f "$driver" ] || fail "$driver is not built"
# A case that types Ctrl-C: the program's control handler must take it.
# Were it to leave it to the next handler, Wine's default one would end
# the program, which looks the same on the screen and in the status; Wine
# says so on its console channel ("default_ctrl_handler Terminating
# process"), here written to a file of the case. The program's standard
# error is then that file, where it writes nothing in these cases.
debug=-all
if [[ " ${steps[*]} " == *'\x03'* ]]; then
  debug=-all,fixme+console,err+console
fi
: >"$work/wine_debug"

# ---- tmux: the keys typed at the pane -------------------------------------
run_in_tmux() {
  # A socket of its own, named short: a path in the work directory may be
  # too long for one.
  tmux=(tmux -u -L "askdate_screen_$$" -f "$work/tmux.conf")
  printf 'set -g remain-on-exit on\nset -g status off\n' >"$work/tmux.conf"
  trap '"${tmux[@]}" kill-server 2>/dev/null || true' EXIT
  # The keys come from the terminal, not from the driver: it only waits
  # for the end and reads the console.
  printf 'end within 300\n' >"$work/steps"
  local arguments
  arguments=$(printf ' %q' "${command[@]:1}")
  "${tmux[@]}" new-session -d -x "$width" -y 25 \
    "env -i PATH=/usr/bin:/bin LC_ALL=C.UTF-8 TZ=UTC \
     $(WINEDEBUG=$debug wine_environment) \
     FAKE_CLOCK_NOW=$NOW FAKE_CLOCK_RECORD=Z:$work/record \
     ${SETPRIV[*]} /usr/lib/wine/wine64 Z:$driver Z:$work/result Z:$work/steps \
     Z:$program$arguments 2>$work/wine_debug; echo \$? >$work/driver_status"

  screen_now() { "${tmux[@]}" capture-pane -p -S - 2>/dev/null || true; }

  # The program waits for a key once its screen has stood still for a
  # while: Wine draws a write at once, and the program reads nothing ahead.
  # A start of Wine on a loaded machine may take long: a minute at most.
  wait_until_still() {
    local before now still=0 i
    before=$(screen_now)
    for ((i = 0; i < 600 && still < 10; i++)); do
      sleep 0.1
      now=$(screen_now)
      if [ "$now" = "$before" ] && [[ $now == *現在の* ]]; then
        still=$((still + 1))
      else
        still=0
      fi
      before=$now
    done
    if [ $still -lt 10 ]; then
      echo "the pane shows:"
      screen_now | sed 's/^/|/'
      echo "Wine's standard error:"
      cat "$work/wine_debug"
      fail "the program did not wait for a key"
    fi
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

  local step kind rest text before i
  for step in "${steps[@]}"; do
    read -r kind rest <<<"$step"
    case $kind in
    wait) sleep "$(awk -v ms="$rest" 'BEGIN { print ms / 1000 }')" ;;
    type)
      # Under Wine Ctrl-C is the terminal's interrupt, which outruns the
      # keys typed before it: it goes once they are shown.
      text=${step#type }
      while [[ $text == *'\x03'* ]]; do
        wait_until_still
        printf '%b' "${text%%'\x03'*}" | send_bytes
        wait_until_still
        printf '\003' | send_bytes
        text=${text#*'\x03'}
      done
      # An answer after Enter goes once the program has shown what the
      # Enter did and waits again: typed sooner, the flush of keys typed
      # ahead would take it.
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

  for ((i = 0; i < 3000; i++)); do
    [ "$("${tmux[@]}" display -p '#{pane_dead}')" = 1 ] && break
    sleep 0.1
  done
  [ "$("${tmux[@]}" display -p '#{pane_dead}')" = 1 ] ||
    fail "the program did not end"
}

# ---- wineconsole: the keys put in as key events ---------------------------
run_in_wineconsole() {
  # The driver's script: each step of the case as the driver takes it. The
  # driver waits before each until the program waits for a key, and after
  # an Enter that ends a "type" until the program has answered it, so a
  # text is cut after each Enter.
  local step kind rest text event
  {
    [ "$width" = 80 ] || echo "width $width"
    echo "end within 120"
    for step in "${steps[@]}"; do
      read -r kind rest <<<"$step"
      case $kind in
      wait) echo "wait $rest" ;;
      type)
        text=${step#type }
        while [[ $text == *'\r'?* ]]; do
          printf 'type %s\\r\n' "${text%%'\r'*}"
          text=${text#*'\r'}
        done
        [ -z "$text" ] || echo "type $text"
        ;;
      key)
        event=$(key_event "$rest") || fail "no such key: $rest"
        echo "key $event"
        ;;
      esac
    done
  } >"$work/steps"
  # The rows are read from the buffer, not from the window's picture.
  # shellcheck disable=SC2046
  env -i PATH=/usr/bin:/bin LC_ALL=C.UTF-8 TZ=UTC DISPLAY="$display" \
    $(WINEDEBUG=$debug wine_environment) \
    FAKE_CLOCK_NOW=$NOW FAKE_CLOCK_RECORD="Z:$work/record" \
    "${SETPRIV[@]}" timeout 280 /usr/lib/wine/wine64 wineconsole \
    "Z:$driver" "Z:$work/result" "Z:$work/steps" "Z:$program" "${command[@]:1}" \
    </dev/null >"$work/wineconsole_output" 2>"$work/wine_debug" ||
    echo "wineconsole ended with status $?" >>"$work/wineconsole_output"
}

"run_in_$host"

# What the driver wrote: the status, then the console's rows.
if [ ! -s "$work/result" ]; then
  cat "$work/wineconsole_output" "$work/wine_debug" 2>/dev/null || true
  fail "the driver wrote nothing (see $work)"
fi
tr -d '\r' <"$work/result" >"$work/result.txt"
if grep -v '^|' "$work/result.txt" | grep -qv '^\(status\|mode\) '; then
  echo "$case_name: the driver says:"
  grep -v '^|' "$work/result.txt" | grep -v '^\(status\|mode\) '
  fail "the driver could not do as the case says"
fi

# From the current-value line to the last row that is not blank.
first=現在の日付は
[ "${command[0]}" = askdate ] || first=現在の時刻は
mapfile -t shown < <(sed -n 's/^|//p' "$work/result.txt" | awk -v first="$first" '
  index($0, first) == 1 { inside = 1 }
  inside { rows[++n] = $0 }
  END { while (n > 0 && rows[n] == "") n--; for (i = 1; i <= n; i++) print rows[i] }')

held=1
if [ "${shown[*]}" != "${expected_rows[*]}" ] ||
  [ ${#shown[@]} != ${#expected_rows[@]} ]; then
  echo "$case_name ($host): the console's screen differs"
  echo "expected:"
  printf '|%s\n' "${expected_rows[@]}"
  echo "shown:"
  printf '|%s\n' "${shown[@]}"
  held=0
fi

set_seen="set none"
if [ -s "$work/record" ]; then
  seconds=$(head -n 1 "$work/record" | tr -d '\r')
  if [ "${command[0]}" = askdate ]; then
    set_seen="set date $(date -u -d "@$seconds" +%Y-%m-%d)"
  else
    set_seen="set time $(date -u -d "@$seconds" +%H:%M:%S)"
  fi
  [ "$(wc -l <"$work/record")" = 1 ] || set_seen="$set_seen (and more)"
fi
if [ "$set_seen" != "$set_line" ]; then
  echo "$case_name ($host): $set_seen, expected $set_line"
  held=0
fi
status=$(sed -n 's/^status //p' "$work/result.txt")
if [ "$status" != "$expected_status" ]; then
  echo "$case_name ($host): status ${status:-none}, expected $expected_status"
  held=0
fi
if grep -q default_ctrl_handler "$work/wine_debug"; then
  echo "$case_name ($host): Wine's default control handler ended the program:"
  grep default_ctrl_handler "$work/wine_debug"
  held=0
fi
[ $held = 1 ] || exit 1
echo "$case_name ($host): held"
