# shellcheck shell=bash
# What every DOSBox run of the tests and the benchmark shares, sourced by
# the scripts that run one:
#   dosbox_session WORK DRIVE SECONDS AUTOEXEC [IMAGE]
# writes WORK/dosbox.conf, which mounts the folder DRIVE as C: (and the FAT
# image IMAGE, when given, as D:) and runs the AUTOEXEC lines without a
# display, then runs DOSBox with it for at most SECONDS, its messages in
# WORK/dosbox.log. It gives DOSBox's exit status (124: it ran too long).
#
# The emulated processor runs at cycles=max, where the emulator's clock
# keeps pace with the host's; a fixed cycle count beyond what the host can
# emulate would slow that clock down. DOSBox sets only its own emulated
# clock; the right to set the host's is dropped all the same.

[ -n "${DOSBOX_WRAPPER+x}" ] || DOSBOX_WRAPPER=() # e.g. /usr/bin/time and its options

dosbox_session() {
  local work=$1 drive=$2 seconds=$3 autoexec=$4 image=${5:-}
  local mount_image=""
  [ -z "$image" ] || mount_image="IMGMOUNT D \"$image\" -t floppy"
  cat >"$work/dosbox.conf" <<CONF
[sdl]
fullscreen=false
output=surface
[dosbox]
machine=svga_s3
memsize=4
[cpu]
core=normal
cycles=max
[mixer]
nosound=true
[speaker]
pcspeaker=false
tandy=off
[sblaster]
sbtype=none
[gus]
gus=false
[midi]
mpu401=none
[dos]
xms=false
ems=false
umb=false
keyboardlayout=none
[serial]
serial1=disabled
serial2=disabled
[autoexec]
MOUNT C "$drive"
$mount_image
C:
${autoexec}EXIT
CONF
  local run=(dosbox -conf "$work/dosbox.conf" -noconsole)
  if [ "$(id -u)" = 0 ]; then
    run=(setpriv --bounding-set -sys_time --inh-caps -sys_time -- "${run[@]}")
  fi
  local status=0
  HOME=$work SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
    timeout -k 10 "$seconds" "${DOSBOX_WRAPPER[@]}" "${run[@]}" \
    >"$work/dosbox.log" 2>&1 || status=$?
  return $status
}

# Ends with status 77 and the package to install when DOSBox is missing.
dosbox_required() {
  if ! command -v dosbox >/dev/null; then
    echo "SKIP: dosbox is not installed (Debian package dosbox; tests/install-deps installs it)"
    exit 77
  fi
}

# The AUTOEXEC lines, after a program's, that note its exit status in the
# file NAME, which exit_status then reads: 0, 1, or "2 or more". DOSBox
# opens the file of an IF line's redirection even when the condition fails,
# so each level appends its line and the last one tells.
status_lines() {
  printf 'ECHO status > %s\nIF ERRORLEVEL 1 ECHO 1 >> %s\nIF ERRORLEVEL 2 ECHO 2 or more >> %s\n' \
    "$1" "$1" "$1"
}
exit_status() {
  local status
  status=$(tail -n 1 "$1" 2>/dev/null | tr -d '\r')
  [ "$status" != status ] || status=0
  echo "$status"
}

# What code page 437 draws for the bytes 00h to 1Fh, and for 7Fh: the
# characters by which the table writes a control byte that the console
# drew.
CP437_CONTROLS=(' ' ☺ ☻ ♥ ♦ ♣ ♠ • ◘ ○ ◙ ♂ ♀ ♪ ♫ ☼ ► ◄ ↕ ‼ ¶ § ▬ ↨ ↑ ↓ → ← ∟ ↔ ▲ ▼)
CP437_DELETE=⌂

# Shift-JIS bytes given as printf %b escapes, in UTF-8.
from_shift_jis() {
  [ -z "$1" ] || printf '%b' "$1" | iconv -f CP932 -t UTF-8 2>/dev/null ||
    printf '(not Shift-JIS)'
}

# The rows of a screen file, in UTF-8, trailing blanks removed. A control
# byte is never part of a double-byte character, whose second byte is 40h
# or above: it reads on its own, as the character the console drew.
screen_rows() {
  local row byte escape run text
  for ((row = 0; row < 25; row++)); do
    run=""
    text=""
    for byte in $(od -An -v -tu1 -j $((row * 80)) -N 80 "$1"); do
      if [ "$byte" -ge 32 ] && [ "$byte" != 127 ]; then
        printf -v escape '\\x%02x' "$byte"
        run+=$escape
        continue
      fi
      text+=$(from_shift_jis "$run")
      run=""
      if [ "$byte" = 127 ]; then
        text+=$CP437_DELETE
      else
        text+=${CP437_CONTROLS[byte]}
      fi
    done
    text+=$(from_shift_jis "$run")
    printf '%s\n' "${text%"${text##*[! ]}"}"
  done
}

# The usage that the DOS build of a command writes: that of the Linux build
# LINUX_PROGRAM in English, but for the paragraph on the keys, as DOS has no
# kill key. Fails when the Linux usage has no such paragraph.
#   dos_usage LINUX_PROGRAM
dos_usage() {
  local usage terminal_keys dos_keys
  # Kept to the last line feed, which $(...) would drop.
  usage=$(LC_ALL=C "$1" --help </dev/null && echo .)
  usage=${usage%.}
  terminal_keys='Keys: Enter takes the answer, Backspace rubs out the last character
and Ctrl-U the whole answer, Ctrl-C abandons it. Enter on an empty line,
Ctrl-C and the time limit leave the clock as it was. An invalid answer
is asked again.
'
  dos_keys='Keys: Enter takes the answer, Backspace rubs out the last character,
Ctrl-C or Ctrl-Break abandons it. Enter on an empty line, Ctrl-C and
the time limit leave the clock as it was. An invalid answer is asked
again.
'
  [[ $usage == *"$terminal_keys"* ]] || return 1
  printf '%s' "${usage/"$terminal_keys"/"$dos_keys"}"
}
