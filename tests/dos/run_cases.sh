#!/usr/bin/env bash
# Runs one DOS program through a table of cases in one DOSBox session
# without a display, then checks what each case wrote, its exit status, the
# date it left and how long it waited. Without dosbox it ends with status 77.
#
#   run_cases.sh DOS_BUILD_DIR COMMAND CASES_FILE WORK_DIR LINUX_PROGRAM
#
# DOS_BUILD_DIR holds bin/COMMAND.com and test-tools/clock.com and
# setlog.com. Before each case CLOCK.COM sets the emulator's date to
# 1990-03-15 (a Thursday) and notes the time; the program runs under
# SETLOG.COM, which notes its calls to set the date or time; after it,
# CLOCK.COM notes the date and time again.
#
# A line of CASES_FILE is
#   name | arguments | keys | output | errors | status | date | sets | wait
# - arguments, keys, output and errors take printf %b escapes: \r is Enter,
#   \b Backspace, \003 Ctrl-C, \t Tab, \e ESC;
# - keys are typed in Shift-JIS from a file, on C: or, after "E:", on a
#   drive E: of its own; "console" leaves standard input on the keyboard,
#   where nothing is typed, and "nul" takes it from the NUL device;
# - output is what the program writes, in UTF-8 here and compared in
#   Shift-JIS, each \n standing for the CR LF that DOS gets; {now}, {ask}
#   and {bad} stand for the command's current-value line, prompt and
#   invalid-entry text, {usage} and {version} for what the Linux build of
#   the command (LINUX_PROGRAM) writes for --help in English and
#   --version, which DOS must write the same, but for the paragraph on the
#   keys: DOS has no kill key;
# - errors is "none" or what the program writes to standard error;
# - status is the exit status, date the date after the run;
# - sets is "none" or SETLOG.COM's lines for the calls to set the date or
#   time, joined by "; " (2Bh 1990-03-16 AL=00); where they show AL=FF,
#   SETLOG.COM refuses the calls itself;
# - wait is "-" or MIN-MAX, the seconds between the clock readings before
#   and after the run.
set -euo pipefail

if [ $# -ne 5 ]; then
  echo "usage: $0 DOS_BUILD_DIR COMMAND CASES_FILE WORK_DIR LINUX_PROGRAM" >&2
  exit 2
fi
build=$1
command=$2
cases=$3
work=$4
linux_program=$5

# Without DOSBox the test is skipped (status 77), never passed.
# shellcheck source=tests/dos/dosbox_session.sh
. "$(dirname "$0")/dosbox_session.sh"
dosbox_required

PROGRAM=${command^^}.COM
SET_DATE=1990-03-15

case $command in
askdate)
  NOW='現在の日付は 1990-03-15 (木) \n'
  ASK='日付を入力してください(年-月-日): '
  BAD='\n無効な日付の指定です.\n'
  ;;
asktime)
  NOW='' # taken from the output and checked against the clock
  ASK='時刻を入力してください: '
  BAD='\n無効な時刻の指定です.\n'
  ;;
*)
  echo "unknown command: $command" >&2
  exit 2
  ;;
esac

# Kept to the last line feed, which $(...) would drop.
USAGE=$(dos_usage "$linux_program" && echo .) || {
  echo "FAIL: the Linux usage has no paragraph on the keys as expected"
  exit 1
}
USAGE=${USAGE%.}
VERSION=$(LC_ALL=C "$linux_program" --version </dev/null && echo .)
VERSION=${VERSION%.}

rm -rf "$work"
drive=$work/drive
mkdir -p "$drive" "$work/drive_e"
cp "$build/bin/$command.com" "$drive/$PROGRAM"
cp "$build/test-tools/clock.com" "$drive/CLOCK.COM"
cp "$build/test-tools/setlog.com" "$drive/SETLOG.COM"

# Shift-JIS bytes of a UTF-8 text with printf escapes, each \n as CR LF.
to_dos_text() {
  printf '%b' "$1" | iconv -f UTF-8 -t CP932 | sed -z 's/\n/\r\n/g'
}

trim() {
  local text=$1
  text=${text#"${text%%[![:space:]]*}"}
  printf '%s' "${text%"${text##*[![:space:]]}"}"
}

names=()
arguments=()
keys=()
outputs=()
errors=()
statuses=()
dates=()
sets=()
waits=()
autoexec=""
n=0
while IFS='|' read -r name argument key output error status date set wait; do
  name=$(trim "$name")
  case $name in '' | '#'*) continue ;; esac
  n=$((n + 1))
  names+=("$name")
  arguments+=("$(printf '%b' "$(trim "$argument")")")
  keys+=("$(trim "$key")")
  outputs+=("$(trim "$output")")
  errors+=("$(trim "$error")")
  statuses+=("$(trim "$status")")
  dates+=("$(trim "$date")")
  sets+=("$(trim "$set")")
  waits+=("$(trim "$wait")")
  input=""
  refuse=""
  [[ ${sets[-1]} != *AL=FF* ]] || refuse=/R
  if [ "${keys[-1]}" = nul ]; then
    input="< NUL"
  elif [[ ${keys[-1]} == E:* ]]; then
    printf '%b' "${keys[-1]#E:}" | iconv -f UTF-8 -t CP932 >"$work/drive_e/K$n.TXT"
    input="< E:K$n.TXT"
  elif [ "${keys[-1]}" != console ]; then
    printf '%b' "${keys[-1]}" | iconv -f UTF-8 -t CP932 >"$drive/K$n.TXT"
    input="< K$n.TXT"
  fi
  autoexec+="CLOCK.COM $SET_DATE > B$n.TXT
SETLOG.COM $refuse L$n.TXT E$n.TXT $PROGRAM ${arguments[-1]} $input > O$n.TXT
$(status_lines S$n.TXT)
CLOCK.COM > A$n.TXT
"
done <"$cases"

# First a check of the check: CLOCK.COM ends with status 2 on a bad
# argument, which the status lines must show. The cases run from a batch
# file, as DOSBox holds only a few kilobytes of AUTOEXEC lines.
printf '%s' "CLOCK.COM bad > NUL
$(status_lines S0.TXT)
$autoexec" | sed 's/$/\r/' >"$drive/CASES.BAT"

dosbox_status=0
dosbox_session "$work" "$drive" 150 "MOUNT E \"$work/drive_e\"
CALL CASES.BAT
" || dosbox_status=$?
if [ $dosbox_status -ne 0 ]; then
  echo "FAIL: dosbox ended with status $dosbox_status (124: it ran too long)"
  tail -20 "$work/dosbox.log"
fi

# The seconds of the day in a CLOCK.COM file, and its date.
clock_seconds() {
  local h m s
  IFS=': ' read -r _ h m s <"$1"
  echo $((10#$h * 3600 + 10#$m * 60 + 10#${s%$'\r'}))
}
clock_date() {
  local d
  read -r d _ <"$1"
  echo "$d"
}

if [ "$(exit_status "$drive/S0.TXT")" != "2 or more" ]; then
  echo "FAIL: the exit status of CLOCK.COM bad does not show as 2 or more"
  exit 1
fi

failed=0
fail() {
  echo "FAIL $name: $*"
  failed=$((failed + 1))
}

for ((i = 1; i <= n; i++)); do
  name=${names[i - 1]}
  failed_before=$failed
  out=$drive/O$i.TXT
  for f in B O E S L A; do
    if [ ! -f "$drive/$f$i.TXT" ]; then
      fail "no $f$i.TXT: the session stopped in this case or before it"
      continue 2
    fi
  done
  before=$(clock_seconds "$drive/B$i.TXT")
  after=$(clock_seconds "$drive/A$i.TXT")

  now=$NOW
  if [ "$command" = asktime ] && [[ ${outputs[i - 1]} == *'{now}'* ]]; then
    # The current-time line: the hour as %2d, two-digit minute and second,
    # ".00", shown between the readings before and after.
    first=$(head -n 1 "$out" | iconv -f CP932 -t UTF-8 2>/dev/null |
      tr -d '\r\n') || true
    pattern='^現在の時刻は  ([ 12][0-9]):([0-5][0-9]):([0-5][0-9])\.00 $'
    if [[ $first =~ $pattern ]]; then
      hour=$(trim "${BASH_REMATCH[1]}")
      shown=$((10#$hour * 3600 + 10#${BASH_REMATCH[2]} * 60 + 10#${BASH_REMATCH[3]}))
      if [ "$before" -le "$after" ] &&
        { [ "$shown" -lt "$before" ] || [ "$shown" -gt "$after" ]; }; then
        fail "the time shown, '$first', is not between the clock readings"
      fi
      now="$first\n"
    else
      fail "the current-time line '$first' is not of the expected form"
    fi
  fi

  expected=${outputs[i - 1]}
  expected=${expected//\{now\}/$now}
  expected=${expected//\{ask\}/$ASK}
  expected=${expected//\{bad\}/$BAD}
  expected=${expected//\{usage\}/$USAGE}
  expected=${expected//\{version\}/$VERSION}
  to_dos_text "$expected" >"$work/expected$i.txt"
  if ! cmp -s "$work/expected$i.txt" "$out"; then
    fail "the output differs"
    echo "  expected:"
    od -An -c "$work/expected$i.txt" | sed 's/^/   /'
    echo "  got:"
    od -An -c "$out" | sed 's/^/   /'
  fi

  expected_errors=${errors[i - 1]}
  [ "$expected_errors" != none ] || expected_errors=""
  to_dos_text "$expected_errors" >"$work/errors$i.txt"
  if ! cmp -s "$work/errors$i.txt" "$drive/E$i.TXT"; then
    fail "standard error was '$(tr -d '\r' <"$drive/E$i.TXT")'"
  fi

  got_status=$(exit_status "$drive/S$i.TXT")
  if [ "$got_status" != "${statuses[i - 1]}" ]; then
    fail "exit status $got_status, expected ${statuses[i - 1]}"
  fi

  # A case that ran over midnight may have moved on a day: its clock
  # checks are left out.
  got_date=$(clock_date "$drive/A$i.TXT")
  if [ "$before" -le "$after" ] && [ "$got_date" != "${dates[i - 1]}" ]; then
    fail "the date after the run is $got_date, expected ${dates[i - 1]}"
  fi

  got_sets=$(tr -d '\r' <"$drive/L$i.TXT" | sed -z 's/\n$//; s/\n/; /g')
  [ -n "$got_sets" ] || got_sets=none
  if [ "$got_sets" != "${sets[i - 1]}" ]; then
    fail "the calls to set the clock were '$got_sets', expected '${sets[i - 1]}'"
  fi

  wait=${waits[i - 1]}
  if [ "$wait" != - ] && [ "$before" -le "$after" ]; then
    waited=$((after - before))
    if [ "$waited" -lt "${wait%-*}" ] || [ "$waited" -gt "${wait#*-}" ]; then
      fail "waited $waited s, expected $wait s"
    fi
  fi
  [ "$failed" -gt "$failed_before" ] || echo "ok $name"
done

[ $dosbox_status -eq 0 ] || failed=$((failed + 1))
if [ "$failed" -gt 0 ]; then
  echo "$command under DOS: $failed failure(s) in $n cases"
  exit 1
fi
echo "$command under DOS: all $n cases as expected"
