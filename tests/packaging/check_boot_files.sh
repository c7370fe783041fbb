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
# in the package, in a directory of systemd's search path.
grep '^ExecStart=' "$unit" | while IFS= read -r line; do
  command=${line#ExecStart=}
  command=${command#-}
  command=${command%% *}
  found=
  for dir in /usr/local/sbin /usr/local/bin /usr/sbin /usr/bin /sbin /bin; do
    [ -x "$stage$dir/$command" ] && found=$dir/$command
  done
  [ -n "$found" ] || fail "$line: $command is not in the package"
done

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
