# Shared by the packaging checks: failing, skipping and running a program
# with the right to set the clock dropped.
set -euo pipefail

SKIP=77

# setcap, getcap and the like are in /usr/sbin and /sbin, where a user's
# PATH does not look: found there, they are installed.
PATH=$PATH:/usr/sbin:/sbin

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

skip() {
  echo "SKIP: $*" >&2
  exit "$SKIP"
}

# The Debian package that brings a program, from the table of
# tests/install-deps, which installs it.
package_of() {
  awk -v name="$1" '$2 == name && $1 ~ /^(command|file|package)$/ { print $3; exit }' \
    "$(dirname "${BASH_SOURCE[0]}")/../install-deps"
}

not_installed() {
  echo "$1 is not installed (Debian package $(package_of "$1"); tests/install-deps installs it)"
}

need() {
  local program
  for program in "$@"; do
    command -v "$program" >/dev/null 2>&1 || skip "$(not_installed "$program")"
  done
}

# For a part of a check: true when the program is there. When it is not,
# the other parts still run, and end_checks then ends the check as skipped.
MISSING=()
have() {
  command -v "$1" >/dev/null 2>&1 && return 0
  MISSING+=("$1")
  return 1
}

end_checks() {
  [ ${#MISSING[@]} -eq 0 ] || skip "$(not_installed "${MISSING[0]}"), so a part of this check did not run"
  echo "$@"
}

# For a check that must be root (to give a file a capability, to run a
# program as another user).
need_root() {
  [ "$(id -u)" = 0 ] || skip "needs root: $*"
}

# Runs a command without CAP_SYS_TIME, and unable to gain it from a file
# capability: the programs under test must never move this machine's clock.
without_clock_right() {
  setpriv --bounding-set -sys_time --inh-caps -sys_time -- "$@"
}

# A scratch directory removed on exit.
scratch_dir() {
  SCRATCH=$(mktemp -d "${TMPDIR:-/tmp}/askdate-packaging.XXXXXX")
  trap 'rm -rf "$SCRATCH"' EXIT
}

# Text in the programs' Shift-JIS, from UTF-8.
sjis() {
  printf '%s' "$1" | iconv -f UTF-8 -t CP932
}
