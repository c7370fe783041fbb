// Marks the guest's clock as kept by a time service, as ntpd or chrony do:
// clears STA_UNSYNC through adjtimex. Only run inside the virtual machine.
#include <stdio.h>
#include <string.h>
#include <sys/timex.h>

int main() {
  struct timex state;
  memset(&state, 0, sizeof state);
  state.modes = ADJ_STATUS;
  state.status = 0;
  if (adjtimex(&state) < 0) {
    perror("adjtimex");
    return 1;
  }
  return 0;
}
