# Shared by the packaging checks: failing, skipping and running a program
# with the right to set the clock dropped.
set -euo pipefail

SKIP=77

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

skip() {
  echo "SKIP: $*" >&2
  exit "$SKIP"
}

need() {
  local program
  for program in "$@"; do
    command -v "$program" >/dev/null 2>&1 || skip "$program is not installed"
  done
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
