#!/usr/bin/env bash
# --help and --version, and the languages of the messages. The usage and
# the reports on standard error are Japanese when LANGUAGE or LC_MESSAGES
# asks for it (through the catalogue in LOCALE_DIR, named by TEXTDOMAINDIR),
# English otherwise, and in the terminal's character set; the question and
# the current-value line are the same in every language.
# Usage: check_messages.sh BIN_DIR LOCALE_DIR VERSION
. "$(dirname "$0")/common.sh"
need setpriv iconv
bin=$1 catalogues=$2 version=$3
scratch_dir
[ -f "$catalogues/ja/LC_MESSAGES/askdate.mo" ] ||
  skip "no Japanese catalogue was built: $(not_installed msgfmt)"

# Runs a program in a clean environment with the right to set the clock
# dropped: the kernel refuses any set. Standard input comes from the caller,
# the outputs go to $SCRATCH/out and err; prints the status.
run() { # environment-assignment... -- program argument...
  local environment=() status=0
  while [ "$1" != -- ]; do
    environment+=("$1")
    shift
  done
  shift
  without_clock_right env -i PATH=/usr/bin:/bin TZ=UTC \
    TEXTDOMAINDIR="$catalogues" "${environment[@]}" timeout 20 "$@" \
    >"$SCRATCH/out" 2>"$SCRATCH/err" || status=$?
  echo "$status"
}

expect_status() { # expected actual what
  [ "$2" -eq "$1" ] || fail "$3: status $2, not $1; standard error: $(cat "$SCRATCH/err")"
}

# --- --version and --help, in English ---
for program in askdate asktime; do
  status=$(run LC_ALL=C.UTF-8 -- "$bin/$program" --version <<<$'1990-3-16\r')
  expect_status 0 "$status" "$program --version"
  [ "$(cat "$SCRATCH/out")" = "$program $version" ] ||
    fail "$program --version: $(cat "$SCRATCH/out")"
  [ ! -s "$SCRATCH/err" ] || fail "$program --version wrote to standard error"

  status=$(run LC_ALL=C.UTF-8 -- "$bin/$program" --help <<<$'1990-3-16\r')
  expect_status 0 "$status" "$program --help"
  [ "$(head -n 1 "$SCRATCH/out")" = "Usage: $program [/N | -N]" ] ||
    fail "$program --help: $(head -n 3 "$SCRATCH/out")"
  for told in "/N, -N" "--help" "--version" "Backspace" "Ctrl-U" "Ctrl-C" "Exit status"; do
    grep -q -F -e "$told" "$SCRATCH/out" || fail "$program --help does not tell $told"
  done
  ! grep -q -F "$(sjis '入力してください')" "$SCRATCH/out" || fail "$program --help asked"

  # A write that fails ends with status 1 and the reason.
  for option in --help --version; do
    status=0
    without_clock_right env -i LC_ALL=C.UTF-8 "$bin/$program" "$option" \
      >/dev/full 2>"$SCRATCH/err" </dev/null || status=$?
    expect_status 1 "$status" "$program $option >/dev/full"
    [ "$(cat "$SCRATCH/err")" = "$program: write error: No space left on device" ] ||
      fail "$program $option >/dev/full: $(cat "$SCRATCH/err")"
  done
done

# --- the languages ---
# A Japanese locale, and one whose terminal speaks Shift-JIS, built here.
need localedef
[ -f /usr/share/i18n/locales/ja_JP ] || skip "$(not_installed /usr/share/i18n/locales/ja_JP)"
locales=$SCRATCH/locales
mkdir -p "$locales"
localedef -i ja_JP -f UTF-8 "$locales/ja_JP.UTF-8" 2>/dev/null ||
  fail "localedef ja_JP.UTF-8"
localedef --no-warnings=ascii -i ja_JP -f SHIFT_JIS "$locales/ja_JP.SJIS" 2>/dev/null ||
  fail "localedef ja_JP.SJIS"

JAPANESE_USAGE='使い方: askdate [/N | -N]'
ENGLISH_USAGE='Usage: askdate [/N | -N]'
JAPANESE_REFUSED='askdate: システムの日付を設定できません: '
ENGLISH_REFUSED='askdate: cannot set the system date: Operation not permitted'
QUESTION='日付を入力してください(年-月-日): '

# Each case: the environment, the language expected, and the terminal's set.
while IFS='|' read -r environment language charset; do
  [ -n "$environment" ] || continue
  read -r -a assignments <<<"$environment LOCPATH=$locales"
  what="$environment"
  to_utf8() { iconv -f "$charset" -t UTF-8 "$1"; }

  status=$(run "${assignments[@]}" -- "$bin/askdate" --help </dev/null)
  expect_status 0 "$status" "$what: askdate --help"
  first=$(to_utf8 "$SCRATCH/out" | head -n 1)
  expected=$ENGLISH_USAGE
  [ "$language" = en ] || expected=$JAPANESE_USAGE
  [ "$first" = "$expected" ] || fail "$what: askdate --help begins: $first"

  # A valid answer that the system refuses: the report in the language,
  # the question and its line as always.
  status=$(run "${assignments[@]}" -- "$bin/askdate" /5 <<<$'1990-3-16\r')
  expect_status 1 "$status" "$what: a refused set"
  report=$(to_utf8 "$SCRATCH/err")
  if [ "$language" = en ]; then
    [ "$report" = "$ENGLISH_REFUSED" ] || fail "$what: the report: $report"
  else
    [[ $report == "$JAPANESE_REFUSED"* ]] || fail "$what: the report: $report"
    [ "$report" != "$JAPANESE_REFUSED" ] || fail "$what: the report has no reason"
  fi
  shown=$(to_utf8 "$SCRATCH/out")
  [[ $shown == 現在の日付は\ [0-9]*$'\n'"$QUESTION"1990-3-16 ]] ||
    fail "$what: the question: $shown"
done <<CASES
LC_ALL=C.UTF-8|en|UTF-8
LANG=C.UTF-8 LANGUAGE=en|en|UTF-8
LC_ALL=C.UTF-8 LANGUAGE=ja|ja|UTF-8
LANG=C.UTF-8 LC_MESSAGES=ja_JP.UTF-8|ja|UTF-8
LANG=ja_JP.UTF-8|ja|UTF-8
LANG=ja_JP.UTF-8 LC_MESSAGES=C|en|UTF-8
LC_ALL=ja_JP.SJIS|ja|CP932
LC_ALL=C LANGUAGE=ja|en|UTF-8
LANG=C.UTF-8 LC_MESSAGES=ja_JP.NOSUCH|en|UTF-8
CASES
echo "usage, version and messages in English and Japanese"
