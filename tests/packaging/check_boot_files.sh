#!/usr/bin/env bash
# The boot-time files of contrib/: systemd-analyze verify passes on the unit
# against the unpacked package (so that its commands and manual pages are
# found), and the init script asks with both programs on its console and
# goes on.
# Usage: check_boot_files.sh SOURCE_DIR OUT_DIR
. "$(dirname "$0")/common.sh"
source_dir=$1 root=$2/root
unit=$source_dir/contrib/askdate.service
script=$source_dir/contrib/askdate.init
scratch_dir

# --- the systemd unit ---
need systemd-analyze
stage=$SCRATCH/stage
cp -a "$root" "$stage"
mkdir -p "$stage/etc/systemd/system"
cp "$unit" "$stage/etc/systemd/system/askdate.service"
# The system's own commands that the unit runs, which the package does not
# bring.
mkdir -p "$stage/bin"
cp /bin/sh /bin/rm "$stage/bin/"
# A command marked "-" is not looked up by verify; a copy without the marks
# shows that the commands are found where the package puts them.
sed 's/^ExecStart=-/ExecStart=/' "$unit" >"$stage/etc/systemd/system/askdate-strict.service"
for name in askdate askdate-strict; do
  status=0
  errors=$(MANPATH=$stage/usr/share/man SYSTEMD_LOG_LEVEL=notice \
    systemd-analyze verify --root="$stage" "/etc/systemd/system/$name.service" 2>&1) ||
    status=$?
  { [ "$status" -eq 0 ] && [ -z "$errors" ]; } ||
    fail "systemd-analyze verify $name.service: status $status:"$'\n'"$errors"
done
# verify looks up only the first command of a oneshot service: every one is
# in the package, by its path or in a directory of systemd's search path,
# and so are the programs that askdate-boot runs.
grep '^Exec[A-Za-z]*=[-+]*askdate\|^Exec[A-Za-z]*=[-+]*/usr/libexec/' "$unit" | while IFS= read -r line; do
  command=${line#*=}
  command=${command##[-+]}
  command=${command##[-+]}
  command=${command%% *}
  found=
  case $command in
  /*) [ -x "$stage$command" ] && found=$command ;;
  *)
    for dir in /usr/local/sbin /usr/local/bin /usr/sbin /usr/bin /sbin /bin; do
      [ -x "$stage$dir/$command" ] && found=$dir/$command
    done
    ;;
  esac
  [ -n "$found" ] || fail "$line: $command is not in the package"
done
grep -q '^ExecStart=/usr/libexec/askdate/askdate-boot ' "$unit" || fail "$unit does not run askdate-boot"
for program in askdate asktime; do
  [ -x "$stage/usr/bin/$program" ] || fail "askdate-boot runs $program, not in the package"
done

# --- askdate-boot, as the unit runs it ---
# Stand-ins for the programs and for date, whose clock a "set" moves a day
# ahead: what reaches the console and the journal, the mark left after a
# set, and the status, for each way a question can end.
helper=$source_dir/contrib/askdate-boot
sh -n "$helper" || fail "$helper: syntax"
if have shellcheck; then
  shellcheck -s sh "$helper" || fail "shellcheck $helper"
fi
fakes=$SCRATCH/fakes
mkdir -p "$fakes"
real_date=$(command -v date)
cat >"$fakes/date" <<FAKE
#!/bin/sh
shift=\$(cat "$SCRATCH/shift" 2>/dev/null || echo 0)
case \$1 in
+%s%3N) echo \$((\$("$real_date" +%s%3N) + shift * 1000)) ;;
+%s) echo \$((\$("$real_date" +%s) + shift)) ;;
*) exec "$real_date" "\$@" ;;
esac
FAKE
for program in askdate asktime; do
  cat >"$fakes/$program" <<FAKE
#!/bin/sh
echo "$program asked \$1"
case \$(cat "$SCRATCH/$program.ends") in
set) echo 86400 >"$SCRATCH/shift" ;;
refused)
  echo "$program: cannot set the system date: Operation not permitted" >&2
  exit 1
  ;;
esac
FAKE
done
chmod +x "$fakes"/*
# askdate's end, asktime's end, status, lines the journal must hold (one
# regular expression a line, in order), line the console must hold.
while IFS='|' read -r date_ends time_ends expected_status journal console; do
  echo "$date_ends" >"$SCRATCH/askdate.ends"
  echo "$time_ends" >"$SCRATCH/asktime.ends"
  rm -rf "$SCRATCH/shift" "$SCRATCH/run"
  mkdir -p "$SCRATCH/run"
  status=0
  RUNTIME_DIRECTORY=$SCRATCH/run PATH=$fakes:$PATH sh "$helper" 7 \
    >"$SCRATCH/console" 2>"$SCRATCH/journal" || status=$?
  case_name="askdate $date_ends, asktime $time_ends"
  [ "$status" -eq "$expected_status" ] || fail "$case_name: status $status"
  grep -q "^askdate asked /7$" "$SCRATCH/console" && grep -q "^asktime asked /7$" "$SCRATCH/console" ||
    fail "$case_name: not both asked:"$'\n'"$(cat "$SCRATCH/console")"
  [ -z "$console" ] || grep -qx -- "$console" "$SCRATCH/console" ||
    fail "$case_name: the console has no line '$console':"$'\n'"$(cat "$SCRATCH/console")"
  pattern=$(printf '%s' "$journal" | sed 's/;/\n/g')
  got=$(cat "$SCRATCH/journal")
  [ "$(printf '%s\n' "$got" | wc -l)" -eq "$(printf '%s\n' "$pattern" | wc -l)" ] &&
    paste -d '\t' <(printf '%s\n' "$got") <(printf '%s\n' "$pattern") |
    while IFS=$'\t' read -r line regex; do [[ $line =~ ^$regex$ ]] || exit 1; done ||
    fail "$case_name: the journal got:"$'\n'"$got"$'\n'"expected:"$'\n'"$pattern"
  marked=no
  [ ! -e "$SCRATCH/run/set" ] || marked=yes
  case "$date_ends$time_ends" in *set*) want=yes ;; *) want=no ;; esac
  [ "$marked" = "$want" ] || fail "$case_name: mark after a set: $marked"
done <<'CASES'
left|left|0|<6>askdate: the clock was left at [-0-9]+ [:0-9]+ [A-Z]+;<6>asktime: the clock was left at [-0-9]+ [:0-9]+ [A-Z]+|
set|left|0|<[45]>askdate: the clock was set from [-0-9]+ [:0-9]+ [A-Z]+ to [-0-9]+ [:0-9]+ [A-Z]+(, until the next start: there is no hardware clock)?;<6>asktime: the clock was left at .*|
refused|set|1|<3>askdate: cannot set the system date: Operation not permitted;<3>askdate: the clock was left at .* \(status 1\);<[45]>asktime: the clock was set from .*|askdate: cannot set the system date: Operation not permitted
CASES

# --- the init script ---
sh -n "$script" || fail "$script: syntax"
if have shellcheck; then
  shellcheck -s sh "$script" || fail "shellcheck $script"
fi

# With stand-ins for the programs: each is run with the time limit, on the
# console for input and output.
stubs=$SCRATCH/stubs
mkdir -p "$stubs"
for program in askdate asktime; do
  cat >"$stubs/$program" <<STUB
#!/bin/sh
echo "$program \$* \$(readlink /proc/\$\$/fd/0) \$(readlink /proc/\$\$/fd/1)" >>"$SCRATCH/log"
STUB
  chmod +x "$stubs/$program"
done
ASKDATE_BINDIR=$stubs ASKDATE_CONSOLE=/dev/null ASKDATE_TIMEOUT=7 sh "$script" start ||
  fail "$script start: status $?"
expected="askdate /7 /dev/null /dev/null
asktime /7 /dev/null /dev/null"
[ "$(cat "$SCRATCH/log")" = "$expected" ] || fail "$script start ran:"$'\n'"$(cat "$SCRATCH/log")"
status=0
sh "$script" bogus 2>/dev/null || status=$?
[ "$status" -eq 3 ] || fail "$script bogus: status $status, not 3"

# With the real programs and nobody to answer, start-up goes on at once.
status=0
ASKDATE_BINDIR=$root/usr/bin ASKDATE_CONSOLE=/dev/null \
  without_clock_right timeout 60 sh "$script" start || status=$?
[ "$status" -eq 0 ] || fail "$script start with the programs: status $status"
end_checks "boot files verified"
