#!/usr/bin/env bash
# The programs unpacked from the package run: with nothing to read they show
# the current date or time and the question, and end at once with status 0;
# a valid answer that the system refuses (the right to set the clock is
# dropped) ends with status 1 and the reason on standard error; --version
# gives the package's version, and the packaged catalogue gives the usage
# in Japanese.
# Usage: run_from_deb.sh OUT_DIR
. "$(dirname "$0")/common.sh"
need setpriv iconv
bin=$1/root/usr/bin
scratch_dir

# The zone is named so that the programs and date(1) below agree on the
# local date.
export TZ=Asia/Tokyo
weekday=(日 月 火 水 木 金 土)

expected_date_line() { # "date +'%Y-%m-%d %w'"
  local day=${1% *} weekday_number=${1#* }
  sjis "現在の日付は $day (${weekday[$weekday_number]}) "
}

run() { # program argument... ; stdin from the caller
  local status=0
  # A Shift-JIS terminal: the texts come out as the programs hold them. The
  # messages are asked for in English, the reasons of the C library too,
  # also where the Japanese locales are installed.
  without_clock_right env -u LC_ALL -u LANGUAGE LC_CTYPE=ja_JP.SJIS \
    LC_MESSAGES=C timeout 20 "$@" \
    >"$SCRATCH/out" 2>"$SCRATCH/err" || status=$?
  echo "$status"
}

# askdate: the first line is today's date and weekday, then the question
# and the final line feed; stdin at its end abandons the answer.
before=$(date '+%Y-%m-%d %w')
status=$(run "$bin/askdate" </dev/null)
after=$(date '+%Y-%m-%d %w')
[ "$status" -eq 0 ] || fail "askdate </dev/null: status $status: $(cat "$SCRATCH/err")"
first_line=$(head -n 1 "$SCRATCH/out")
[ "$first_line" = "$(expected_date_line "$before")" ] ||
  [ "$first_line" = "$(expected_date_line "$after")" ] ||
  fail "askdate's first line: $(iconv -f CP932 -t UTF-8 <<<"$first_line")"
[ "$(tail -n +2 "$SCRATCH/out")" = "$(sjis '日付を入力してください(年-月-日): ')" ] ||
  fail "askdate's question: $(tail -n +2 "$SCRATCH/out" | od -c | head)"
[ ! -s "$SCRATCH/err" ] || fail "askdate wrote to standard error: $(cat "$SCRATCH/err")"

# asktime: the time with a blank-padded hour and .00.
status=$(run "$bin/asktime" /5 </dev/null)
[ "$status" -eq 0 ] || fail "asktime </dev/null: status $status: $(cat "$SCRATCH/err")"
first_line=$(head -n 1 "$SCRATCH/out" | iconv -f CP932 -t UTF-8)
[[ $first_line =~ ^現在の時刻は\ \ ([\ 1][0-9]|2[0-3]):[0-5][0-9]:[0-5][0-9]\.00\ $ ]] ||
  fail "asktime's first line: $first_line"

# A valid answer the system refuses.
for case in "askdate|1990-3-16|cannot set the system date" \
  "asktime|12:30|cannot set the system time"; do
  IFS='|' read -r program answer reason <<<"$case"
  status=$(printf '%s\r' "$answer" | run "$bin/$program")
  [ "$status" -eq 1 ] || fail "$program refused: status $status"
  grep -q "^$program: $reason: Operation not permitted$" "$SCRATCH/err" ||
    fail "$program refused: standard error: $(cat "$SCRATCH/err")"
done
# --version, and the catalogue where the programs look for it once
# installed, here found under the unpacked tree.
version=$(dpkg-deb -f "$1/package.deb" Version)
for program in askdate asktime; do
  [ "$(without_clock_right "$bin/$program" --version </dev/null)" = "$program $version" ] ||
    fail "$program --version: $(without_clock_right "$bin/$program" --version </dev/null)"
  grep -q -a -P '/usr/share/locale\x00' "$bin/$program" ||
    fail "$program does not look for its catalogue in /usr/share/locale"
  # The whole usage is taken before its first line is looked at: a reader
  # that stops early would make the rest of it a failed write.
  usage=$(without_clock_right env -i LC_ALL=C.UTF-8 LANGUAGE=ja \
    TEXTDOMAINDIR="$(realpath "$1")/root/usr/share/locale" "$bin/$program" --help </dev/null)
  usage=${usage%%$'\n'*}
  [ "$usage" = "使い方: $program [/N | -N]" ] || fail "$program --help in Japanese: $usage"
done
echo "programs from the package run"
