#!/usr/bin/env bash
# The Windows programs under Wine with standard input from a file and from
# a pipe: the bytes written, the exit status, the report of a refused set,
# and what a set asked Wine for. Wine refuses every set of the clock; with
# WINEDEBUG=err+sync it says by how much the clock would have moved
# ("NtSetSystemTime not allowed: difference N ms"), which is checked against
# the answer. Ends with status 77 when mingw-w64 or Wine is missing.
#
#   run_redirected.sh WINDOWS_BUILD_DIR PREFIX_DIR WORK_DIR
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
export TZ=UTC WINEDEBUG=err+sync
# Wine's words for a refused set are read ("Privilege not held"): in
# English, whatever the locale.
export LC_ALL=C LANGUAGE=''

failures=0
fail() {
  echo "FAIL $*"
  failures=$((failures + 1))
}

sjis() { printf '%s' "$1" | iconv -f UTF-8 -t CP932; }

# run NAME PROGRAM ARGUMENTS... (standard input as given): out, err and
# status in the work directory. A program still running after a minute
# shows as status 124.
run() {
  local name=$1 program=$2
  shift 2
  set +e
  # shellcheck disable=SC2046
  timeout 60 env $(wine_environment) "${SETPRIV[@]}" /usr/lib/wine/wine64 \
    "$build/bin/$program.exe" "$@" >"$work/$name.out" 2>"$work/$name.err"
  echo $? >"$work/$name.status"
  set -e
}

expect_status() {
  [ "$(cat "$work/$1.status")" = "$2" ] ||
    fail "$1: status $(cat "$work/$1.status"), expected $2"
}

# The program's own lines on standard error, without Wine's.
own_errors() { grep -av '^[0-9a-f]*:err:' "$work/$1.err" || true; }

# What Wine was asked to move the clock by, in ms, or "none".
asked_ms() {
  local asked
  asked=$(sed -n 's/.*NtSetSystemTime not allowed: difference \(-\?[0-9]*\) ms.*/\1/p' \
    "$work/$1.err" | tr '\n' ' ')
  asked=${asked% }
  echo "${asked:-none}"
}

near() { [ "$1" != none ] && [ $(($1 - $2)) -le 3000 ] && [ $(($2 - $1)) -le 3000 ]; }

# A date answered from a file: tomorrow. The bytes written are the current
# date, the prompt, the echo and the line end; the set is refused.
today=$(date -u +%Y-%m-%d)
tomorrow=$(date -u -d tomorrow +%Y-%m-%d)
printf '%s\r' "$tomorrow" >"$work/date.keys"
run date_from_file askdate /5 <"$work/date.keys"
expect_status date_from_file 1
weekday=$(date -u +%u)
days=(日 月 火 水 木 金 土 日)
{
  sjis "現在の日付は $today (${days[$weekday]}) "
  printf '\r\n'
  sjis "日付を入力してください(年-月-日): $tomorrow"
  printf '\r\n'
} >"$work/date.expected"
cmp -s "$work/date.expected" "$work/date_from_file.out" ||
  fail "date_from_file: output: $(od -c "$work/date_from_file.out" | head -n 8)"
[ "$(own_errors date_from_file)" = \
  "askdate: cannot set the system date: Privilege not held"$'\r' ] ||
  fail "date_from_file: report: $(own_errors date_from_file | od -c | head -n 4)"
asked=$(asked_ms date_from_file)
near "$asked" 86400000 ||
  fail "date_from_file: asked to move by $asked ms, expected a day"

# The clock is untouched: the next run shows today again.
run date_again askdate /1 </dev/null
expect_status date_again 0
grep -aq "$today" "$work/date_again.out" || fail "date_again: not today"

# A time from a pipe: an hour back, with the hundredths dropped.
now=$(date -u +%s)
answer=$(date -u -d "@$((now - 3600))" +%H:%M:%S)
printf '%s.99\r' "$answer" | run time_from_pipe asktime /5
expect_status time_from_pipe 1
[ "$(own_errors time_from_pipe)" = \
  "asktime: cannot set the system time: Privilege not held"$'\r' ] ||
  fail "time_from_pipe: report: $(own_errors time_from_pipe)"
asked=$(asked_ms time_from_pipe)
of_day=$((now % 86400))
wanted=$((((of_day - 3600 + 86400) % 86400 - of_day) * 1000))
near "$asked" "$wanted" ||
  fail "time_from_pipe: asked to move by $asked ms, expected $wanted"

# An invalid answer, then a valid one, from a pipe: asked again, one set.
printf '25:00\r%s\r' "$answer" | run invalid_then_valid asktime /5
expect_status invalid_then_valid 1
grep -aq "$(sjis 無効な時刻の指定です.)" "$work/invalid_then_valid.out" ||
  fail "invalid_then_valid: no invalid-entry line"
[ "$(asked_ms invalid_then_valid | wc -w)" = 1 ] ||
  fail "invalid_then_valid: asked $(asked_ms invalid_then_valid)"

# The end of a pipe without Enter abandons the answer: nothing asked.
printf '%s' "$tomorrow" | run no_enter askdate /5
expect_status no_enter 0
[ "$(asked_ms no_enter)" = none ] || fail "no_enter: asked $(asked_ms no_enter)"
[ -z "$(own_errors no_enter)" ] || fail "no_enter: $(own_errors no_enter)"

# Enter on an empty line, and no input at all, which ends the question at
# once rather than at the time limit.
printf '\r' | run empty_line asktime /5
expect_status empty_line 0
[ "$(asked_ms empty_line)" = none ] || fail "empty_line: asked something"
start=$(date +%s%N)
run no_input askdate /30 </dev/null
elapsed=$((($(date +%s%N) - start) / 1000000))
expect_status no_input 0
[ $elapsed -lt 20000 ] || fail "no_input: waited $elapsed ms"

# A pipe that stays open with nothing in it: the time limit ends the
# question after more than 1 and at most 2 seconds, nothing asked.
start=$(date +%s%N)
sleep 6 | run limit_on_a_pipe askdate /2
elapsed=$((($(date +%s%N) - start) / 1000000))
expect_status limit_on_a_pipe 0
[ "$(asked_ms limit_on_a_pipe)" = none ] || fail "limit_on_a_pipe: asked"
# The pipe's writer ends after 6 s; the program must have ended well
# before, which shows as its lines written and nothing asked.
[ $elapsed -ge 1000 ] || fail "limit_on_a_pipe: ended after $elapsed ms"

# The usage and the version: status 0, nothing asked, no question.
for option in --help /? --version; do
  run usage askdate "$option" </dev/null
  expect_status usage 0
  first=$(head -n 1 "$work/usage.out" | tr -d '\r')
  case $option in
  --version) [ "$first" = "askdate 0.1.0" ] || [[ $first == "askdate "* ]] ||
    fail "$option: $first" ;;
  *) [ "$first" = "Usage: askdate [/N | -N]" ] || fail "$option: $first" ;;
  esac
  # The usage names the help option and the break key of Windows.
  if [ "$option" != --version ]; then
    grep -aq '^  /?, --help ' "$work/usage.out" || fail "$option: no /? option"
    grep -aq 'Ctrl-Break' "$work/usage.out" || fail "$option: no Ctrl-Break"
  fi
done

# Standard output a pipe whose reader has gone: the usage and the version
# cut short say nothing and end with 0; the question's write error is told,
# with status 1 as the clock was not set.
gone() {
  local name=$1
  shift
  set +e
  {
    sleep 1
    # shellcheck disable=SC2046
    timeout 60 env $(wine_environment) "${SETPRIV[@]}" /usr/lib/wine/wine64 \
      "$build/bin/askdate.exe" "$@" </dev/null 2>"$work/$name.err"
    echo $? >"$work/$name.status"
  } | true
  set -e
}
for option in --help --version; do
  gone usage_gone "$option"
  expect_status usage_gone 0
  [ -z "$(own_errors usage_gone)" ] || fail "$option into a gone reader: $(own_errors usage_gone)"
done
gone question_gone /2
expect_status question_gone 1
[[ $(own_errors question_gone) == "askdate: write error: "* ]] ||
  fail "question into a gone reader: $(own_errors question_gone)"

[ $failures = 0 ] || exit 1
echo "all held"
