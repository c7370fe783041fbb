// Marks the guest's clock as kept by a time service, as ntpd or chrony do:
// clears STA_UNSYNC through adjtimex, with an error estimate of 0. Only run
// inside the virtual machine. The kernel marks the clock unsynchronized
// again once the estimate, growing by 500 us a second, passes 16 s: the
// default estimate is already there.
#include <stdio.h>
#include <string.h>
#include <sys/timex.h>

int main() {
  struct timex state;
  memset(&state, 0, sizeof state);
  state.modes = ADJ_STATUS | ADJ_MAXERROR | ADJ_ESTERROR;
  state.status = 0;
  state.maxerror = 0;
  state.esterror = 0;
  if (adjtimex(&state) < 0) {
    perror("adjtimex");
    return 1;
  }
  return 0;
}
