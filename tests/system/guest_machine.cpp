/*
 * Runs QEMU as a child process in its own process group and talks to the guest through a Unix
 * socket that serves as its serial line. start() must come first: it listens, forks and accepts
 * QEMU's connection. After that the reading, typing and waiting calls all go through pump(), which
 * appends serial bytes to output_, notices QEMU's end and applies the watchdog. found_end_ marks
 * how far output_ has been searched, so successive reads move forward through the text.
 */
#include "guest_machine.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

namespace {

// Part milliseconds are cut off and a deadline in the past gives 0, so callers can take 0 as "time
// is up": 1.7 ms left gives 1, 0.4 ms gives 0.
int milliseconds_left(GuestMachine::Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - GuestMachine::Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

} // namespace

// The child is killed and reaped before its socket goes. The socket file must be unlinked before
// rmdir, which removes only an empty directory.
GuestMachine::~GuestMachine() {
  kill_machine();
  if (listener_ >= 0)
    close(listener_);
  if (serial_ >= 0)
    close(serial_);
  if (!socket_path_.empty())
    unlink(socket_path_.c_str());
  if (!directory_.empty())
    rmdir(directory_.c_str());
}

// The early returns leave whatever was already made (directory, listener) to the destructor.
bool GuestMachine::start(const Settings &settings) {
  settings_ = settings;
  char pattern[] = "/tmp/askdate-guest-XXXXXX";
  if (mkdtemp(pattern) == nullptr) {
    error_ = std::string("mkdtemp: ") + strerror(errno);
    return false;
  }
  directory_ = pattern;
  socket_path_ = directory_ + "/serial";
  // The test listens and QEMU connects: no race for the socket file.
  listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  struct sockaddr_un address {};
  address.sun_family = AF_UNIX;
  // The struct starts zeroed and the last byte is never written, so the path stays terminated. The
  // path is 32 characters long, well within sun_path.
  strncpy(address.sun_path, socket_path_.c_str(), sizeof address.sun_path - 1);
  if (listener_ < 0 ||
      bind(listener_, reinterpret_cast<struct sockaddr *>(&address),
           sizeof address) != 0 ||
      listen(listener_, 1) != 0) {
    error_ = std::string("serial socket: ") + strerror(errno);
    return false;
  }

  std::string append = "console=ttyS0 clocksource=hpet loglevel=1 panic=-1 "
                       "scenario=" +
                       settings.scenario;
  if (!settings.append.empty())
    append += " " + settings.append;
  // KVM may be present but unusable; TCG always works. q35: the default
  // machine never writes the hardware clock's century byte.
  // clang-format off
  std::vector<std::string> arguments = {
      settings.setpriv, "--bounding-set", "-sys_time", "--inh-caps", "-sys_time", "--",
      settings.qemu,
      "-accel", "tcg",
      "-machine", "q35",
      "-m", std::to_string(settings.memory_mb),
      "-nodefaults", "-no-user-config",
      "-display", "none",
      "-monitor", "none",
      "-rtc", "base=" + settings.rtc_base,
      "-chardev", "socket,id=serial0,path=" + socket_path_,
      "-serial", "chardev:serial0",
      "-kernel", settings.kernel,
      "-initrd", settings.initramfs,
      "-append", append};
  // clang-format on
  if (!settings.disk.empty()) {
    // snapshot: the guest's writes go to a temporary file, so that every
    // boot starts from the same image.
    arguments.emplace_back("-drive");
    arguments.push_back("file=" + settings.disk +
                        ",format=raw,if=virtio,snapshot=on");
  }
  // These pointers lead into the strings of arguments, which must not change or go away before the
  // exec.
  std::vector<char *> argv;
  argv.reserve(arguments.size() + 1);
  for (std::string &a : arguments)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  std::string qemu_log = settings.log_path + ".qemu";

  // The limit counts from before the fork, so QEMU's start-up uses part of it.
  deadline_ = Clock::now() + settings.limit;
  child_ = fork();
  if (child_ < 0) {
    error_ = std::string("fork: ") + strerror(errno);
    return false;
  }
  if (child_ == 0) {
    // Parent and child both set the group, so it exists whichever runs first; kill_machine()
    // signals the whole group.
    setpgid(0, 0);
    int null = open("/dev/null", O_RDONLY);
    int log = open(qemu_log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (null >= 0)
      dup2(null, STDIN_FILENO);
    if (log >= 0) {
      dup2(log, STDOUT_FILENO);
      dup2(log, STDERR_FILENO);
    }
    execvp(argv[0], argv.data());
    // _exit skips the destructors and stdio buffers copied from the parent, which would otherwise
    // run or be flushed twice.
    _exit(127);
  }
  setpgid(child_, child_);
  // QEMU connects as it starts; a QEMU that ends or hangs first fails.
  auto connect_deadline = Clock::now() + std::chrono::seconds(20);
  struct pollfd waiting = {listener_, POLLIN, 0};
  // Waiting in slices of 200 ms lets the loop notice a child that ended without connecting.
  while (poll(&waiting, 1, 200) == 0) {
    int status;
    if (waitpid(child_, &status, WNOHANG) == child_) {
      ended_ = true;
      exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      std::ifstream log(qemu_log);
      std::string text((std::istreambuf_iterator<char>(log)),
                       std::istreambuf_iterator<char>());
      error_ = "QEMU ended before connecting its serial line: " + text;
      return false;
    }
    if (Clock::now() >= connect_deadline)
      break;
  }
  serial_ = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
  if (serial_ < 0) {
    error_ = "QEMU did not connect its serial line within 20 s";
    kill_machine();
    return false;
  }
  return true;
}

void GuestMachine::kill_machine() {
  // Once the child is reaped its number may belong to another process, so ended_ must bar any
  // further signal. exit_status_ stays -1 for a killed machine.
  if (child_ > 0 && !ended_) {
    kill(-child_, SIGKILL);
    kill(child_, SIGKILL);
    int status;
    waitpid(child_, &status, 0);
    ended_ = true;
    save_log();
  }
}

// Rewrites the whole file from output_ each time, so repeated calls never duplicate text.
void GuestMachine::save_log() {
  std::ofstream log(settings_.log_path, std::ios::binary | std::ios::trunc);
  log << output_;
}

// Reads what the serial line has, waiting at most timeout_ms; notes the
// end of QEMU, and kills it once the watchdog's limit has passed.
bool GuestMachine::pump(int timeout_ms) {
  if (Clock::now() >= deadline_ && !ended_) {
    error_ = "watchdog: the machine ran past its limit and was killed";
    kill_machine();
    return false;
  }
  bool got = false;
  if (!serial_closed_) {
    struct pollfd in = {serial_, POLLIN, 0};
    if (poll(&in, 1, timeout_ms) > 0) {
      char buffer[4096];
      ssize_t count = read(serial_, buffer, sizeof buffer);
      if (count > 0) {
        output_.append(buffer, static_cast<size_t>(count));
        got = true;
      } else if (count == 0 || (errno != EINTR && errno != EAGAIN)) {
        // A count of 0 is the end of the line, and errors other than EINTR and EAGAIN count as the
        // same; those two are left for the next call.
        serial_closed_ = true;
      }
    }
  } else if (!ended_) {
    // With the line closed there is nothing to poll, so a short sleep keeps callers' loops from
    // spinning: 30 ms is slept in full, 200 ms is cut to 100.
    usleep(
        static_cast<useconds_t>(timeout_ms > 100 ? 100000 : timeout_ms * 1000));
  }
  if (!ended_) {
    int status;
    if (waitpid(child_, &status, WNOHANG) == child_) {
      ended_ = true;
      exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
  }
  // False means only that no bytes came this time, not that the machine ended.
  return got;
}

bool GuestMachine::read_until(const std::string &expected,
                              std::chrono::milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  for (;;) {
    // Searching again from found_end_, not from the newest bytes, finds a text that arrived split
    // over two reads.
    size_t at = output_.find(expected, found_end_);
    if (at != std::string::npos) {
      found_end_ = at + expected.size();
      found_at_ = Clock::now();
      save_log();
      return true;
    }
    // The process may end while its last bytes still wait in the socket, so both flags are needed
    // before giving up.
    if (ended_ && serial_closed_) {
      save_log();
      return false;
    }
    int left = milliseconds_left(deadline);
    if (left == 0) {
      save_log();
      return false;
    }
    pump(left < 200 ? left : 200);
    if (ended_ && !serial_closed_)
      pump(0);
  }
}

std::string GuestMachine::rest_of_line(std::chrono::milliseconds timeout) {
  // Kept before read_until() moves found_end_ past the newline.
  size_t start = found_end_;
  if (!read_until("\n", timeout))
    return "";
  // With start 10 and the newline at 15, found_end_ is 16 and the line is the 5 characters from 10
  // to 14. An empty line and a timeout both give "".
  std::string line = output_.substr(start, found_end_ - 1 - start);
  if (!line.empty() && line.back() == '\r')
    line.pop_back();
  return line;
}

void GuestMachine::type(const std::string &keys) {
  // Slowly enough for the guest's 16-byte serial buffer.
  for (char key : keys) {
    // A machine that ended has closed the line: nothing more to type.
    while (send(serial_, &key, 1, MSG_NOSIGNAL) < 0) {
      if (errno != EINTR && errno != EAGAIN)
        return;
      // The socket is non-blocking and may be full; reading meanwhile keeps QEMU from stalling on
      // its own output.
      pump(10);
    }
    pump(5);
  }
}

bool GuestMachine::wait_for_exit(std::chrono::milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  while (!ended_) {
    int left = milliseconds_left(deadline);
    if (left == 0) {
      error_ = "still running at the end of the wait; killed";
      kill_machine();
      return false;
    }
    pump(left < 200 ? left : 200);
  }
  // Collects what QEMU wrote just before it ended, until the line closes or a read brings nothing.
  while (!serial_closed_ && pump(0)) {
  }
  save_log();
  return true;
}
