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
# Stand-ins for the programs, for date, whose clock a "set" moves a day
# ahead, and for systemctl; the helper works in a private copy of the parts
# of / it reads and writes (ASKDATE_ROOT), never in this machine's /run.
# Checked: what reaches the console and the journal, the mark left after a
# set, and the status, for each way a question can end.
helper=$source_dir/contrib/askdate-boot
sh -n "$helper" || fail "$helper: syntax"
if have shellcheck; then
  shellcheck -s sh "$helper" || fail "shellcheck $helper"
fi
# This machine's password requests and askdate's runtime directory, as they
# are before the runs: the same after them.
host_run() {
  { find /run/systemd/ask-password /run/askdate -maxdepth 1 -printf '%p %T@\n' 2>/dev/null || true; } | sort
}
host_before=$(host_run)
fakes=$SCRATCH/fakes
mkdir -p "$fakes"
real_date=$(command -v date)
# The clock's lead in milliseconds, in the file "shift".
cat >"$fakes/date" <<FAKE
#!/bin/sh
shift=\$(cat "$SCRATCH/shift" 2>/dev/null || echo 0)
case \$1 in
+%s%3N) echo \$((\$("$real_date" +%s%3N) + shift)) ;;
+%s) echo \$(((\$("$real_date" +%s%3N) + shift) / 1000)) ;;
*) exec "$real_date" "\$@" ;;
esac
FAKE
# systemd-timesyncd is enabled when the file "timesyncd" says so, and
# active once the file "started" is there.
cat >"$fakes/systemctl" <<FAKE
#!/bin/sh
echo "systemctl \$*" >>"$SCRATCH/systemctl.log"
case \$1 in
is-enabled) cat "$SCRATCH/timesyncd" ;;
show) cat "$SCRATCH/show-status" ;;
is-active)
  if [ -e "$SCRATCH/started" ]; then state=active; else state=activating; fi
  [ "\$2" = --quiet ] || echo "\$state"
  [ "\$state" = active ]
  ;;
esac
FAKE
# The console's locale has the charset in the file "charmap".
cat >"$fakes/locale" <<FAKE
#!/bin/sh
cat "$SCRATCH/charmap"
FAKE
for program in askdate asktime; do
  cat >"$fakes/$program" <<FAKE
#!/bin/sh
echo "$program asked \$1"
case \$(cat "$SCRATCH/$program.ends") in
# A day ahead, as the readings around it see it: some hundredths short.
set) echo 86399980 >"$SCRATCH/shift" ;;
# Nobody answers a question of 3 seconds.
waits) sleep 3 ;;
refused)
  echo "$program: cannot set the system date: Operation not permitted" >&2
  exit 1
  ;;
esac
FAKE
done
chmod +x "$fakes"/*
# askdate's end, asktime's end, the machine (systemd's build time and
# /usr/lib/clock-epoch's, each in days from now or "-", whether
# systemd-timesyncd is enabled, and the console's charset), status, lines the journal must hold (one
# regular expression a line, in order), line the console must hold.
reading='[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} [A-Z]+'
told_timesyncd='この日時は systemd の下限より前です。systemd-timesyncd が起動すると、時計は .* に進められます。'
told_next='この日時は systemd の下限より前です。次の起動では、時計は .* に進められます。'
while IFS='|' read -r date_ends time_ends machine expected_status journal console; do
  [ -n "$date_ends" ] || continue
  echo "$date_ends" >"$SCRATCH/askdate.ends"
  echo "$time_ends" >"$SCRATCH/asktime.ends"
  read -r built epoch timesyncd charmap <<<"$machine"
  echo "$timesyncd" >"$SCRATCH/timesyncd"
  echo "$charmap" >"$SCRATCH/charmap"
  sysroot=$SCRATCH/root
  rm -rf "$SCRATCH/shift" "$SCRATCH/started" "$sysroot"
  mkdir -p "$sysroot/run/askdate" "$sysroot/lib/systemd" "$sysroot/usr/lib"
  touch -d "$built days" "$sysroot/lib/systemd/systemd"
  [ "$epoch" = - ] || touch -d "$epoch days" "$sysroot/usr/lib/clock-epoch"
  status=0
  ASKDATE_ROOT=$sysroot RUNTIME_DIRECTORY=$sysroot/run/askdate PATH=$fakes:$PATH \
    sh "$helper" 7 >"$SCRATCH/console" 2>"$SCRATCH/journal" || status=$?
  case_name="askdate $date_ends, asktime $time_ends, $machine"
  journal=${journal//READING/$reading}
  # What the clock reads once systemd-timesyncd has started is recorded
  # then.
  if [[ $journal == *"timesyncd is active"* ]]; then
    : >"$SCRATCH/started"
    for _ in $(seq 100); do
      ! grep -q "timesyncd is active" "$SCRATCH/journal" || break
      sleep 0.2
    done
  fi
  [ "$status" -eq "$expected_status" ] || fail "$case_name: status $status"
  grep -q "^askdate asked /7$" "$SCRATCH/console" && grep -q "^asktime asked /7$" "$SCRATCH/console" ||
    fail "$case_name: not both asked:"$'\n'"$(cat "$SCRATCH/console")"
  console=${console//TOLD_TIMESYNCD/$told_timesyncd}
  console=${console//TOLD_NEXT/$told_next}
  # A Shift-JIS console's text is read back in UTF-8.
  if [ "$charmap" = SHIFT_JIS ]; then
    ! grep -q 'systemd の下限' "$SCRATCH/console" || fail "$case_name: UTF-8 on a Shift-JIS console"
    iconv -f CP932 -t UTF-8 "$SCRATCH/console" >"$SCRATCH/console.read"
    mv "$SCRATCH/console.read" "$SCRATCH/console"
  fi
  if [ -n "$console" ]; then
    grep -qx -- "$console" "$SCRATCH/console" ||
      fail "$case_name: the console has no line '$console':"$'\n'"$(cat "$SCRATCH/console")"
  elif grep -q 'systemd の下限' "$SCRATCH/console"; then
    fail "$case_name: told of systemd's lower bound:"$'\n'"$(cat "$SCRATCH/console")"
  fi
  pattern=$(printf '%s' "$journal" | sed 's/;/\n/g')
  got=$(cat "$SCRATCH/journal")
  [ "$(printf '%s\n' "$got" | wc -l)" -eq "$(printf '%s\n' "$pattern" | wc -l)" ] &&
    paste -d '\t' <(printf '%s\n' "$got") <(printf '%s\n' "$pattern") |
    while IFS=$'\t' read -r line regex; do [[ $line =~ ^$regex$ ]] || exit 1; done ||
    fail "$case_name: the journal got:"$'\n'"$got"$'\n'"expected:"$'\n'"$pattern"
  # A set of the date alone keeps the time of day, to the second, in the
  # record: the readings are a day apart.
  while IFS= read -r line; do
    [[ $line =~ set\ from\ ([-0-9]+\ [:0-9]+)\ [A-Z]+\ to\ ([-0-9]+\ [:0-9]+) ]] || continue
    from=$("$real_date" -u -d "${BASH_REMATCH[1]}" +%s) to=$("$real_date" -u -d "${BASH_REMATCH[2]}" +%s)
    [ $((to - from)) -eq 86400 ] || fail "$case_name: not a day apart: $line"
  done <"$SCRATCH/journal"
  marked=no
  [ ! -e "$sysroot/run/askdate/set" ] || marked=yes
  case "$date_ends$time_ends" in *set*) want=yes ;; *) want=no ;; esac
  [ "$marked" = "$want" ] || fail "$case_name: mark after a set: $marked"
done <<'CASES'
left|left|-400 - enabled UTF-8|0|<6>askdate: the clock was left at READING;<6>asktime: the clock was left at READING|
set|left|-400 - enabled UTF-8|0|<4>askdate: the clock was set from READING to READING, until the next start: there is no hardware clock;<6>asktime: the clock was left at .*|
refused|set|-400 - enabled UTF-8|1|<3>askdate: cannot set the system date: Operation not permitted;<3>askdate: the clock was left at .* \(status 1\);<4>asktime: the clock was set from .*|askdate: cannot set the system date: Operation not permitted
waits|waits|-400 - enabled UTF-8|0|<6>askdate: the clock was left at READING;<6>asktime: the clock was left at READING|

set|left|10 - enabled ANSI_X3.4-1968|0|<4>askdate: the clock was set from READING to READING, until .*;<4>askdate: READING is before systemd's build time: systemd-timesyncd moves the clock to READING when it starts;<6>asktime: the clock was left at .*;<5>askdate: systemd-timesyncd is active: the clock reads READING|TOLD_TIMESYNCD
set|left|10 20 disabled UTF-8|0|<4>askdate: the clock was set from READING to READING, until .*;<4>askdate: READING is before the time systemd does not go below: at the next start it moves the clock to READING;<6>asktime: the clock was left at .*|TOLD_NEXT
set|left|10 20 disabled SHIFT_JIS|0|<4>askdate: the clock was set from READING to READING, until .*;<4>askdate: READING is before the time systemd does not go below: at the next start it moves the clock to READING;<6>asktime: the clock was left at .*|TOLD_NEXT
set|left|10 -400 disabled UTF-8|0|<4>askdate: the clock was set from READING to READING, until .*;<6>asktime: the clock was left at .*|
CASES
# Holding systemd's status lines: a stand-in for systemd takes the signals.
# It shows its status lines, or not, as the file "show-status" says, stops
# at SIGRTMIN+21 and shows them again at SIGRTMIN+20. Afterwards they are
# as they were before.
for before in yes no; do
  echo "$before" >"$SCRATCH/show-status"
  rm -rf "$SCRATCH/signals" "$SCRATCH/run" "$SCRATCH/manager-ready"
  mkdir -p "$SCRATCH/run"
  bash -c "trap 'echo 55 >>$SCRATCH/signals; echo no >$SCRATCH/show-status' 55
    trap 'echo 54 >>$SCRATCH/signals; echo yes >$SCRATCH/show-status' 54
    : >$SCRATCH/manager-ready
    while :; do sleep 0.1; done" &
  manager=$!
  trap 'kill "$manager" 2>/dev/null; rm -rf "$SCRATCH"' EXIT
  # A signal before the stand-in has its traps would end it: as systemd,
  # it takes them from the start.
  for _ in $(seq 100); do
    [ ! -e "$SCRATCH/manager-ready" ] || break
    sleep 0.1
  done
  [ -e "$SCRATCH/manager-ready" ] || fail "the stand-in for systemd never started"
  for step in hold release; do
    ASKDATE_MANAGER_PID=$manager RUNTIME_DIRECTORY=$SCRATCH/run PATH=$fakes:$PATH \
      sh "$helper" --$step-status || fail "askdate-boot --$step-status: status $?"
    if [ "$step" = hold ]; then
      [ "$(cat "$SCRATCH/show-status")" = no ] ||
        fail "status lines shown ($before before) while the questions are open"
    fi
  done
  for _ in $(seq 50); do
    [ "$(cat "$SCRATCH/show-status")" != "$before" ] || break
    sleep 0.1
  done
  kill "$manager"
  wait "$manager" 2>/dev/null || true
  trap 'rm -rf "$SCRATCH"' EXIT
  [ "$(cat "$SCRATCH/show-status")" = "$before" ] ||
    fail "status lines shown $before before the questions, $(cat "$SCRATCH/show-status") after"
  [ ! -e "$SCRATCH/run/status-shown" ] || fail "askdate-boot --release-status left its file"
done

[ "$(host_run)" = "$host_before" ] ||
  fail "askdate-boot changed this machine's /run:"$'\n'"before: $host_before"$'\n'"after: $(host_run)"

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
# A user has no right to set the clock, nor to drop it from the bounding
# set.
if [ "$(id -u)" -ne 0 ]; then
  without_clock_right() { "$@"; }
fi
status=0
ASKDATE_BINDIR=$root/usr/bin ASKDATE_CONSOLE=/dev/null \
  without_clock_right timeout 60 sh "$script" start || status=$?
[ "$status" -eq 0 ] || fail "$script start with the programs: status $status"
end_checks "boot files verified"
