#!/usr/bin/env bash
# Given the right to set the clock by a file capability, a program may be
# started by any user, so no environment variable may point it at a file:
# the C library's secure mode (AT_SECURE) must keep it from opening the
# zone, locale, converter, library and other files that the variables below
# name, nor the message catalogues that TEXTDOMAINDIR, LANGUAGE or NLSPATH
# point at. Checked with strace, against a control run without the
# capability that shows the same variables do reach those files.
#
# The capability given here is a harmless one (CAP_WAKE_ALARM): a file
# capability of any kind puts the program in secure mode for a user other
# than root, and the program is never able to set the clock. It runs as
# nobody with CAP_SYS_TIME out of the bounding set, and with nothing to
# read, so that it ends at once.
# Usage: check_secure_mode.sh PROGRAM...
. "$(dirname "$0")/common.sh"
need setpriv setcap strace
need_root "it gives copies of the programs a file capability and runs them as nobody"
scratch_dir
chmod 755 "$SCRATCH"
nobody=(--reuid=65534 --regid=65534 --clear-groups)

# Files and directories of the user's choosing, named by every variable the
# C library reads to find one, and by those where a program might look for
# its settings. The terminal's set is EUC-JP, which the texts are converted
# to before the prompt, so that the converters are looked for (a UTF-8
# terminal is written them without one).
named=$SCRATCH/named
mkdir -p "$named/zoneinfo" "$named/locale/xx_XX.UTF-8" "$named/gconv" "$named/nls" "$named/lib"
cp /usr/share/zoneinfo/Asia/Tokyo "$named/zone" 2>/dev/null || printf 'TZif' >"$named/zone"
cp "$named/zone" "$named/zoneinfo/Zone"
# shellcheck disable=SC2034 # read by name in paths_touched
environment=(
  -E LC_ALL -E LANG -E LANGUAGE
  -E "TZ=$named/zone"
  -E "TZDIR=$named/zoneinfo"
  -E "LOCPATH=$named/locale"
  -E "LC_CTYPE=xx_XX.EUC-JP"
  -E "LC_MESSAGES=$named/locale/xx_XX.UTF-8"
  -E "GCONV_PATH=$named/gconv"
  -E "NLSPATH=$named/nls/%N"
  -E "LD_LIBRARY_PATH=$named/lib"
  -E "TMPDIR=$named"
  -E "HOME=$named"
  -E "XDG_CONFIG_HOME=$named"
  -E "TERMINFO=$named"
)

# The message catalogues: a language that the system has (so that one is
# looked for at all), one that is a path, and a catalogue directory.
mkdir -p "$named/textdomain/ja/LC_MESSAGES" "$named/lang/LC_MESSAGES"
# shellcheck disable=SC2034 # read by name in paths_touched
catalogue_environment=(
  -E LC_ALL -E LANG -E "LC_MESSAGES=C.UTF-8"
  -E "LANGUAGE=../../../../../..$named/lang:ja"
  -E "TEXTDOMAINDIR=$named/textdomain"
  -E "NLSPATH=$named/nls/%N"
)

# Traces one program as nobody with the variables of the array named by
# its first argument; prints the paths in $named that it touched once it
# had started. Without arguments the program must show the date or the
# time.
paths_touched() { # environment-array binary argument...
  local -n variables=$1
  local trace=$SCRATCH/trace status=0 binary=$2
  shift 2
  strace -f -qq -e trace=%file -o "$trace" "${variables[@]}" \
    setpriv "${nobody[@]}" --bounding-set -sys_time --inh-caps -sys_time -- \
    "$binary" "$@" </dev/null >"$SCRATCH/out" 2>"$SCRATCH/err" || status=$?
  [ "$status" -eq 0 ] || fail "$binary $* as nobody: status $status: $(cat "$SCRATCH/err")"
  [ $# -gt 0 ] ||
    grep -Eq '[0-9]{4}-[0-9]{2}-[0-9]{2}|[0-9]:[0-9]{2}:[0-9]{2}' "$SCRATCH/out" ||
    fail "$binary showed no date or time: $(od -c "$SCRATCH/out" | head)"
  # Each path, with "." and ".." worked out, so that a path that climbs
  # out of a system directory into $named counts, and one that stays in
  # the system directory does not.
  awk -v exe="execve(\"$binary\"" '
    index($0, exe) && / = 0$/ { started = 1; next }
    started && match($0, /"[^"]*"/) { print substr($0, RSTART + 1, RLENGTH - 2) }' "$trace" |
    while IFS= read -r path; do
      [ -n "$path" ] || continue
      path=$(realpath -m -- "$path")
      case $path in "$named" | "$named"/*) echo "$path" ;; esac
    done
}

for program in "$@"; do
  name=$(basename "$program")
  cp "$program" "$SCRATCH/plain"
  cp "$program" "$SCRATCH/capable"
  setcap cap_wake_alarm+ep "$SCRATCH/capable" 2>/dev/null ||
    skip "file capabilities cannot be set in $SCRATCH"
  chmod 755 "$SCRATCH/plain" "$SCRATCH/capable"

  # What the suite relies on to stay safe: with CAP_SYS_TIME out of the
  # bounding set, a binary that carries it as a file capability does not
  # even start, as root or as another user.
  cp "$program" "$SCRATCH/clock"
  setcap cap_sys_time+ep "$SCRATCH/clock"
  chmod 755 "$SCRATCH/clock"
  for as in root nobody; do
    if [ $as = root ]; then user=(); else user=("${nobody[@]}"); fi
    status=0
    setpriv "${user[@]}" --bounding-set -sys_time --inh-caps -sys_time -- \
      "$SCRATCH/clock" </dev/null >/dev/null 2>&1 || status=$?
    [ "$status" -eq 126 ] ||
      fail "$name with cap_sys_time+ep started as $as without it in the bounding set: status $status"
  done

  # Without a capability the variables work: the check sees what they name.
  touched=$(paths_touched environment "$SCRATCH/plain")
  for looked_up in "$named/zone" "$named/locale/" "$named/gconv/" "$named/lib/"; do
    grep -q "^$looked_up" <<<"$touched" ||
      fail "$name without a capability did not look up $looked_up, so this check would not see it:"$'\n'"$touched"
  done
  touched=$(paths_touched catalogue_environment "$SCRATCH/plain" --help)
  for looked_up in "$named/textdomain/ja/LC_MESSAGES/askdate.mo" "$named/lang/LC_MESSAGES/"; do
    grep -q "^$looked_up" <<<"$touched" ||
      fail "$name --help without a capability did not look up $looked_up, so this check would not see it:"$'\n'"$touched"
  done

  touched=$(paths_touched environment "$SCRATCH/capable")
  touched+=$(paths_touched catalogue_environment "$SCRATCH/capable" --help)
  [ -z "$touched" ] ||
    fail "$name under a file capability touched files named by the user:"$'\n'"$touched"
  echo "$name: under a file capability no file named by the environment was touched"
done
