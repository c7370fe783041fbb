#!/usr/bin/env bash
# Runs one case of the table of key scripts and screens (tests/screen_cases.txt,
# whose head describes its lines) with a DOS program at the keyboard of
# DOSBox, without a display, and checks the screen, what was set and the exit
# status. Ends with status 77 when DOSBox is missing.
#
#   run_screen_case.sh DOS_BUILD_DIR TABLE CASE WORK_DIR
#
# DOS_BUILD_DIR holds bin/COMMAND.com and the tools in test-tools. The
# session sets the emulator's date to 1990-03-15 with CLOCK.COM; FEED.COM
# runs SETLOG.COM, which runs the program and notes its calls to set the
# clock, while FEED.COM types the case's keys and dumps the screen at the
# end; CLOCK.COM then shows the date that was left.
#
# What differs between a terminal and DOS by nature is mapped here, in the
# part marked "The platform's side", and nowhere else.
set -euo pipefail

if [ $# -ne 4 ]; then
  echo "usage: $0 DOS_BUILD_DIR TABLE CASE WORK_DIR" >&2
  exit 2
fi
build=$1
table=$2
case_name=$3
work=$4
here=$(dirname "$0")

# Without DOSBox the test is skipped (status 77), never passed.
# shellcheck source=tests/dos/dosbox_session.sh
. "$here/dosbox_session.sh"
dosbox_required

fail() {
  echo "FAIL $case_name: $*"
  exit 1
}

# ---- The platform's side ------------------------------------------------
SET_DATE=1990-03-15
TICKS_PER_SECOND=18.2

# The BIOS key (scan code, character) of each byte typed: the keys that have
# a scan code of their own get it, every other byte (Shift-JIS bytes among
# them) comes with scan code 0, as from an input method.
key_of_byte() {
  case $1 in
  13) echo 1C0D ;;
  8) echo 0E08 ;;
  9) echo 0F09 ;;
  27) echo 011B ;;
  3) echo 2E03 ;;
  *) printf '00%02X\n' "$1" ;;
  esac
}

# The BIOS key of a key by name: the grey cursor keys of an enhanced
# keyboard (character E0h), the function keys (character 0), the erase key
# (Backspace) and the kill character (Ctrl-U).
key_of_name() {
  case $1 in
  left) echo 4BE0 ;;
  right) echo 4DE0 ;;
  up) echo 48E0 ;;
  down) echo 50E0 ;;
  home) echo 47E0 ;;
  end) echo 4FE0 ;;
  insert) echo 52E0 ;;
  delete) echo 53E0 ;;
  pgup) echo 49E0 ;;
  pgdn) echo 51E0 ;;
  f[1-9] | f10) printf '%02X00\n' $((0x3a + ${1#f})) ;;
  f11) echo 8500 ;;
  f12) echo 8600 ;;
  erase) echo 0E08 ;;
  kill) echo 1615 ;;
  *) return 1 ;;
  esac
}

# The feeder's lines for a text typed: the table's UTF-8 as Shift-JIS
# bytes, one key each. After Enter the program may ask again, and it
# flushes the keys typed ahead before it reads: the next key waits for
# that flush.
type_lines() {
  local byte
  printf '%b' "$1" | iconv -f UTF-8 -t CP932 | od -An -v -tu1 |
    tr -s ' ' '\n' | sed '/^$/d' | while read -r byte; do
    echo "key $(key_of_byte "$byte")"
    [ "$byte" != 13 ] || echo sync
  done
}

# The DOS layer writes the current-value line in two calls, its text and
# then CR LF: the first prompt is the third write.
PROMPT_WRITE=3

# The current-time line shows the emulator's own time of day, which
# DOSBox does not let a program set: it is checked to be a time of day
# between the clock readings before and after, then taken as the table's.
CURRENT_TIME='^現在の時刻は  ([ 12][0-9]):([0-5][0-9]):([0-5][0-9])\.00$'
# --------------------------------------------------------------------------

# The case's lines, from "case NAME" to "end".
lines=$(awk -v name="$case_name" '
  $1 == "case" && $2 == name { inside = 1; next }
  inside && $1 == "end" { exit }
  inside { print }' "$table")
[ -n "$lines" ] || fail "no such case in $table"

command=""
arguments=""
script="sync"
expected_rows=()
in_screen=0 # 1: rows of "screen"; 2: of "screen on" with dos; 3: of another place
set_line=""
dos_rows=()
dos_screen=0
dos_set_line=""
expected_status=""
cursor=""
broken_at_prompt=0
while IFS= read -r line; do
  if [[ $line == '|'* ]]; then
    case $in_screen in
    1) expected_rows+=("${line#|}") ;;
    2) dos_rows+=("${line#|}") ;;
    3) ;;
    *) fail "a screen row before the screen line: $line" ;;
    esac
    continue
  fi
  in_screen=0
  read -r word rest <<<"$line" || true
  case $word in
  '' | '#'*) ;;
  on) [[ " $rest " == *" dos "* ]] || fail "not a case for dos" ;;
  run)
    read -r command arguments <<<"$rest" || true
    ;;
  width) ;; # the DOS screen is 80 columns wide
  type)
    script+=$'\n'"$(type_lines "${line#type }")"
    ;;
  key)
    code=$(key_of_name "$rest") || fail "unknown key name: $rest"
    script+=$'\n'"key $code"
    ;;
  wait) script+=$'\n'"wait $rest" ;;
  break)
    case $rest in
    '') script+=$'\n'"int23" ;;
    'during prompt')
      script+=$'\n'"atwrite $PROMPT_WRITE int23"
      broken_at_prompt=1
      ;;
    *) fail "unknown line: $line" ;;
    esac
    ;;
  stop) fail "stop (job control) has no meaning on DOS" ;;
  screen)
    if [ -z "$rest" ]; then
      in_screen=1
    elif [[ $rest == 'on '* ]]; then
      in_screen=3
      if [[ " ${rest#on } " == *" dos "* ]]; then
        in_screen=2
        dos_screen=1
      fi
    else
      fail "unknown line: $line"
    fi
    ;;
  cursor) cursor=$rest ;;
  set)
    if [[ $rest == 'on '* ]]; then
      # "set on PLACE... WHAT": the places run up to the kind of set.
      read -r -a words <<<"${rest#on }"
      places=" "
      while [ ${#words[@]} -gt 0 ] && [[ ! ${words[0]} =~ ^(date|time|none)$ ]]; do
        places+="${words[0]} "
        words=("${words[@]:1}")
      done
      [[ $places != *" dos "* ]] || dos_set_line=${words[*]}
    else
      set_line=$rest
    fi
    ;;
  status) expected_status=$rest ;;
  *) fail "unknown line: $line" ;;
  esac
done <<<"$lines"
case $command in
askdate | asktime) ;;
*) fail "the run line names no command" ;;
esac
if [ -z "$set_line" ] || [ -z "$expected_status" ]; then
  fail "a case needs a set line and a status line"
fi
# What holds on DOS, where the case says so.
[ $dos_screen = 0 ] || expected_rows=("${dos_rows[@]}")
[ -z "$dos_set_line" ] || set_line=$dos_set_line

rm -rf "$work"
drive=$work/drive
mkdir -p "$drive"
cp "$build/bin/$command.com" "$drive/${command^^}.COM"
for tool in clock setlog feed; do
  cp "$build/test-tools/$tool.com" "$drive/${tool^^}.COM"
done
printf '%s\r\n' "$script" | sed 's/\r$//; s/$/\r/' >"$drive/SCRIPT.TXT"

dosbox_status=0
dosbox_session "$work" "$drive" 60 "CLOCK.COM $SET_DATE > BEFORE.TXT
FEED.COM SCRIPT.TXT LOG.TXT SCREEN.BIN SETLOG.COM SETS.TXT ERRORS.TXT ${command^^}.COM $arguments
$(status_lines STATUS.TXT)
CLOCK.COM > AFTER.TXT
" || dosbox_status=$?
[ $dosbox_status = 0 ] ||
  fail "dosbox ended with status $dosbox_status (124: it ran too long): $(tail -5 "$work/dosbox.log")"
for f in BEFORE LOG STATUS AFTER; do
  [ -f "$drive/$f.TXT" ] || fail "no $f.TXT: the session stopped early"
done
[ -f "$drive/SCREEN.BIN" ] || fail "FEED.COM left no screen: $(cat "$drive/LOG.TXT")"

failures=()
seconds_of() {
  local h m s
  IFS=': ' read -r _ h m s <"$1"
  echo $((10#$h * 3600 + 10#$m * 60 + 10#${s%$'\r'}))
}
before=$(seconds_of "$drive/BEFORE.TXT")
after=$(seconds_of "$drive/AFTER.TXT")

# The screen, from the row of the current value down to the last row that
# is not blank.
mapfile -t rows < <(screen_rows "$drive/SCREEN.BIN")
first=-1
last=-1
for ((i = 0; i < 25; i++)); do
  [[ $first -ge 0 || ${rows[i]} != 現在の* ]] || first=$i
  [ -z "${rows[i]}" ] || last=$i
done
got_rows=()
if [ $first -ge 0 ]; then
  got_rows=("${rows[@]:first:last-first+1}")
  if [[ ${got_rows[0]} =~ $CURRENT_TIME ]]; then
    shown=$((10#${BASH_REMATCH[1]// /} * 3600 + 10#${BASH_REMATCH[2]} * 60 + 10#${BASH_REMATCH[3]}))
    if [ "$before" -le "$after" ] &&
      { [ "$shown" -lt "$before" ] || [ "$shown" -gt "$after" ]; }; then
      failures+=("the time shown, '${got_rows[0]}', is not between the clock readings")
    fi
    if [[ ${expected_rows[0]:-} =~ $CURRENT_TIME ]]; then
      got_rows[0]=${expected_rows[0]}
    fi
  fi
fi
if [ "$(printf '%s\n' "${got_rows[@]}")" != "$(printf '%s\n' "${expected_rows[@]}")" ]; then
  failures+=("the screen differs")
  {
    echo "expected:"
    printf '  |%s\n' "${expected_rows[@]}"
    echo "got (the whole screen):"
    printf '  |%s\n' "${rows[@]:0:last+1}"
  } >"$work/screen.diff"
fi

if [ -n "$cursor" ] && [ $first -ge 0 ]; then
  read -r cursor_row cursor_column < <(od -An -tu1 -j2000 "$drive/SCREEN.BIN")
  got_cursor="$((cursor_row - first)) $cursor_column"
  [ "$got_cursor" = "$cursor" ] || failures+=("the cursor is at $got_cursor, expected $cursor")
fi

# What was set: SETLOG.COM's lines, and the date CLOCK.COM shows after.
got_sets=$(tr -d '\r' <"$drive/SETS.TXT" 2>/dev/null || echo "(no SETS.TXT)")
read -r got_date _ <"$drive/AFTER.TXT"
read -r set_kind set_value <<<"$set_line"
case $set_kind in
none)
  expected_sets=""
  expected_date=$SET_DATE
  ;;
date)
  expected_sets="2Bh $set_value AL=00"
  expected_date=$set_value
  ;;
time)
  expected_sets="2Dh $set_value.00 AL=00"
  expected_date=$SET_DATE
  ;;
*) fail "unknown set line: set $set_line" ;;
esac
[ "$got_sets" = "$expected_sets" ] ||
  failures+=("the calls to set the clock were '$got_sets', expected '$expected_sets'")
# A run over midnight may have moved on a day: the date is not checked then.
if [ "$before" -le "$after" ] && [ "$got_date" != "$expected_date" ]; then
  failures+=("the date after the run is $got_date, expected $expected_date")
fi

got_status=$(exit_status "$drive/STATUS.TXT")
[ "$got_status" = "$expected_status" ] ||
  failures+=("exit status $got_status, expected $expected_status")
errors=$(tr -d '\r' <"$drive/ERRORS.TXT" 2>/dev/null || true)
if [ "$expected_status" = 0 ] && [ -n "$errors" ]; then
  failures+=("standard error: $errors")
fi

# When no key came after the program's last flush, the time limit ended the
# run: from that flush to the end, more than (limit - 1) and at most limit
# seconds, counted in ticks with one tick to spare at each side.
last_flush=$(awk '$2 == "flush" { t = $1 } END { print t }' "$drive/LOG.TXT")
last_key=$(awk '$2 == "key" || $2 == "int23" { t = $1 } END { print t }' "$drive/LOG.TXT")
end=$(awk '$2 == "end" { print $1 }' "$drive/LOG.TXT")
if [ -z "$last_flush" ] || [ -z "$end" ]; then
  failures+=("the log shows no flush or no end")
elif [ $broken_at_prompt = 0 ] &&
  { [ -z "$last_key" ] || [ "$last_key" -lt "$last_flush" ]; }; then
  limit=10
  if [[ $arguments =~ ^[/-]([0-9]+)([^0-9]|$) ]] && [ "${BASH_REMATCH[1]}" -ge 1 ]; then
    limit=${BASH_REMATCH[1]}
  fi
  ticks=$((end - last_flush))
  awk -v t="$ticks" -v l="$limit" -v r="$TICKS_PER_SECOND" \
    'BEGIN { exit !(t >= (l - 1) * r - 1 && t <= l * r + 1) }' ||
    failures+=("the limit of $limit s ended the question after $ticks ticks")
fi

if [ ${#failures[@]} -gt 0 ]; then
  for f in "${failures[@]}"; do echo "FAIL $case_name: $f"; done
  [ ! -f "$work/screen.diff" ] || cat "$work/screen.diff"
  echo "feeder's log: $(tr '\r\n' ' ' <"$drive/LOG.TXT")"
  exit 1
fi
echo "ok $case_name"
