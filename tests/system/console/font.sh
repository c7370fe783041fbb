#!/bin/sh
# The console's font and Unicode map (setfont -O: both in one file), saved
# before the questions and compared after. Lines starting with "@@ " go to
# the serial line, which is no console, for the system test on the host.
report() { echo "@@ $*" >/dev/ttyS0; }
case $1 in
before)
  setfont -C /dev/tty1 -O /run/askdate-font-before
  report "font saved $?"
  ;;
after)
  setfont -C /dev/tty1 -O /run/askdate-font-after
  if cmp -s /run/askdate-font-before /run/askdate-font-after; then
    report "font same"
  else
    report "font differs: $(cmp /run/askdate-font-before /run/askdate-font-after 2>&1)" \
      "$(wc -c </run/askdate-font-before) $(wc -c </run/askdate-font-after) bytes"
  fi
  report "unit $(systemctl is-active askdate.service)"
  # Whether the boot splash was started (and so put away for the questions).
  started=$(systemctl show -P ExecMainStartTimestampMonotonic plymouth-start.service 2>/dev/null)
  [ "${started:-0}" = 0 ] || report "plymouth ran"
  report "end"
  systemctl poweroff --no-block 2>/dev/null
  ;;
esac
