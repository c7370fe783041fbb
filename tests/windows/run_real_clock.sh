#!/usr/bin/env bash
# The real windows/clock.cpp under Wine, in the programs of bin/real-clock,
# whose Win32 clock calls are stand-ins (tests/windows/clock_stand_in.cpp)
# that take every set and write it down, or refuse the one they are told
# to. Checks what was set, the exit status and the report: a set refused;
# a set across a change of daylight saving, made in two calls, and when the
# second of them fails the clock put back; a write error after a set that
# took effect. Ends with status 77 when mingw-w64 or Wine is missing.
#
#   run_real_clock.sh WINDOWS_BUILD_DIR PREFIX_DIR WORK_DIR
set -euo pipefail
build=$1
WINE_PREFIX_DIR=$2
work=$3
here=$(dirname "$0")
# shellcheck source=tests/windows/wine_session.sh
. "$here/wine_session.sh"
wine_required
rm -rf "$work"
mkdir -p "$work"
work=$(cd "$work" && pwd)

# Thursday 15 March 1990, 13:14:15, and the same day's midnight.
NOW=637506855
DAY=86400
MIDNIGHT=$((NOW - NOW % DAY))

failures=0
fail() {
  echo "FAIL $*"
  failures=$((failures + 1))
}

# The sets file as the program wrote it, in text mode: CR LF to LF.
tidy_sets() { sed -i 's/\r$//' "$work/$1.sets"; }

# run NAME PROGRAM ANSWER [VARIABLE=VALUE...]: the answer piped in, then
# out, err, status and the sets written down (NAME.sets) in the work
# directory. A program still running after a minute shows as status 124.
run() {
  local name=$1 program=$2 answer=$3
  shift 3
  set +e
  # shellcheck disable=SC2046
  printf '%s\r' "$answer" |
    timeout 60 env $(wine_environment) STAND_IN_NOW=$NOW \
      STAND_IN_RECORD="Z:$work/$name.sets" "$@" "${SETPRIV[@]}" \
      /usr/lib/wine/wine64 "$build/bin/real-clock/$program.exe" /10 \
      >"$work/$name.out" 2>"$work/$name.err"
  echo "${PIPESTATUS[1]}" >"$work/$name.status"
  set -e
  touch "$work/$name.sets"
  tidy_sets "$name"
}

expect_status() {
  [ "$(cat "$work/$1.status")" = "$2" ] ||
    fail "$1: status $(cat "$work/$1.status"), expected $2"
}

expect_report() {
  [ "$(tr -d '\r' <"$work/$1.err")" = "$2" ] ||
    fail "$1: reported '$(cat "$work/$1.err")', expected '$2'"
}

# The sets written down, each as an offset from NOW rounded to whole
# minutes (the program runs on for some seconds), on one line.
sets_in_minutes() {
  local seconds line=""
  while read -r seconds; do
    line="$line $(((seconds - NOW + 30 * 86400 + 30) / 60 - 30 * 1440))"
  done <"$work/$1.sets"
  echo "${line# }"
}

expect_sets() {
  [ "$(sets_in_minutes "$1")" = "$2" ] ||
    fail "$1: sets at minutes '$(sets_in_minutes "$1")' from now, expected '$2'"
}

# A date: the time of day kept, one set, status 0, nothing reported.
run date askdate 1990-3-16
expect_status date 0
expect_report date ""
expect_sets date 1440

# A time: the date kept, one set.
run time asktime 12:00
expect_status time 0
[ "$(cat "$work/time.sets")" = $((MIDNIGHT + 12 * 3600)) ] ||
  fail "time: set to $(cat "$work/time.sets"), expected 12:00:00 of the day"

# The set refused: told in the system's words, status 1, the clock as it
# was.
run refused askdate 1990-3-16 STAND_IN_FAILS=1
expect_status refused 1
expect_report refused "askdate: cannot set the system date: Privilege not held"
expect_sets refused ""

# Daylight saving comes in with the set: the first call lands an hour
# ahead, the second puts the clock on the answer.
run across_a_change askdate 1990-3-16 STAND_IN_ZONE_CHANGES=1
expect_status across_a_change 0
expect_sets across_a_change "1500 1440"

# The second call refused: the clock goes back to the time it kept, not
# left an hour off the answer, and the refusal is told with status 1.
run second_refused askdate 1990-3-16 STAND_IN_ZONE_CHANGES=1 STAND_IN_FAILS=2
expect_status second_refused 1
expect_report second_refused \
  "askdate: cannot set the system date: Privilege not held"
expect_sets second_refused "1500 0"

# A write error after the set took effect: standard output a pipe whose
# reader goes once it has read the echo of the answer, while the set waits.
# The error is told, and the status is 0: the answer took effect.
run written askdate 1990-3-16
shown=$(($(wc -c <"$work/written.out") - 2)) # all but the last line end
set +e
# shellcheck disable=SC2046
printf '1990-3-16\r' |
  timeout 60 env $(wine_environment) STAND_IN_NOW=$NOW \
    STAND_IN_RECORD="Z:$work/gone.sets" STAND_IN_SET_WAITS_FOR="Z:$work/gone" \
    "${SETPRIV[@]}" /usr/lib/wine/wine64 "$build/bin/real-clock/askdate.exe" \
    /10 2>"$work/gone.err" |
  {
    head -c "$shown" >"$work/gone.out"
    exec 0<&-
    touch "$work/gone"
  }
echo "${PIPESTATUS[1]}" >"$work/gone.status"
set -e
touch "$work/gone.sets"
tidy_sets gone
expect_status gone 0
expect_sets gone 1440
[[ $(tr -d '\r' <"$work/gone.err") == "askdate: write error: "* ]] ||
  fail "gone: reported '$(cat "$work/gone.err")', expected a write error"

[ $failures = 0 ] || exit 1
echo "all held"
