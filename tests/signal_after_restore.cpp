// A preload library for the end-to-end tests: right after the program's
// first call that puts its terminal back into canonical mode, the program
// is sent the signal numbered SIGNAL_AFTER_RESTORE. A test so places a
// signal exactly in the window between the restore on the way out and the
// end, which a person hitting keys or a shell sending signals reaches only
// by chance.
//
// With SIGNAL_DESCRIPTOR_REFUSED set, every signalfd call fails as it does
// when the process has no descriptor to spare.
#include <dlfcn.h>
#include <errno.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/signalfd.h>
#include <termios.h>

extern "C" int signalfd(int fd, const sigset_t *mask, int flags) noexcept {
  static auto real = reinterpret_cast<int (*)(int, const sigset_t *, int)>(
      dlsym(RTLD_NEXT, "signalfd"));
  if (getenv("SIGNAL_DESCRIPTOR_REFUSED") != nullptr) {
    errno = EMFILE;
    return -1;
  }
  return real(fd, mask, flags);
}

extern "C" int tcsetattr(int fd, int actions,
                         const struct termios *settings) noexcept {
  static auto real = reinterpret_cast<int (*)(int, int, const termios *)>(
      dlsym(RTLD_NEXT, "tcsetattr"));
  static volatile sig_atomic_t sent = 0;
  int result = real(fd, actions, settings);
  const char *number = getenv("SIGNAL_AFTER_RESTORE");
  if (result == 0 && (settings->c_lflag & ICANON) != 0 && number != nullptr &&
      sent == 0) {
    sent = 1;
    kill(0, atoi(number)); // to the whole job, as the terminal would
  }
  return result;
}
