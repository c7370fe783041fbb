// A virtual machine for the system tests: QEMU booting a Linux kernel and
// a small initramfs, its serial console on a socket that the test reads
// and types at. Every wait is bounded, and a watchdog kills a machine that
// outlives its limit; the whole serial output is kept in a log file.
#ifndef TESTS_SYSTEM_GUEST_MACHINE_H
#define TESTS_SYSTEM_GUEST_MACHINE_H

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

class GuestMachine {
public:
  using Clock = std::chrono::steady_clock;

  struct Settings {
    std::string qemu;      // the program
    std::string setpriv;   // QEMU runs with the right to set the clock dropped
    std::string kernel;    // bzImage
    std::string initramfs; // gzip'd newc cpio
    std::string scenario;  // run by the guest's /init
    std::string rtc_base;  // the hardware clock at power-on, in UTC
    std::string log_path;  // the serial output goes here
    std::string disk;      // a raw image as a virtio disk, or none
    std::string append;    // more of the kernel command line, or none
    int memory_mb = 256;
    std::chrono::seconds limit{120}; // the watchdog
  };

  GuestMachine() = default;
  GuestMachine(const GuestMachine &) = delete;
  GuestMachine &operator=(const GuestMachine &) = delete;
  // A machine still running is killed.
  ~GuestMachine();

  // Gives false, with the reason in error(), when QEMU did not start or
  // did not connect its serial console.
  bool start(const Settings &settings);

  // Reads the serial output until it holds expected after the end of the
  // text the previous call found. Gives false on timeout or when the
  // machine ended first.
  bool read_until(const std::string &expected,
                  std::chrono::milliseconds timeout);
  // The rest of the line after the text last found, without its line end.
  std::string rest_of_line(std::chrono::milliseconds timeout);
  // When the text last found arrived.
  Clock::time_point found_at() const { return found_at_; }

  // Writes keys to the serial line as if typed.
  void type(const std::string &keys);

  // Reads until QEMU ends (QEMU stalls when nobody reads its serial
  // line). Gives false when it was still running at the timeout; it is
  // then killed.
  bool wait_for_exit(std::chrono::milliseconds timeout);
  bool ended() const { return ended_; }
  int exit_status() const { return exit_status_; }

  const std::string &output() const { return output_; }
  const std::string &error() const { return error_; }
  const std::string &log_path() const { return settings_.log_path; }

private:
  bool pump(int timeout_ms);
  void kill_machine();
  void save_log();

  Settings settings_;
  pid_t child_ = -1;
  int serial_ = -1;
  int listener_ = -1;
  bool ended_ = false;
  bool serial_closed_ = false;
  int exit_status_ = -1;
  Clock::time_point deadline_;
  Clock::time_point found_at_;
  std::string socket_path_;
  std::string directory_;
  std::string output_;
  std::string error_;
  size_t found_end_ = 0;
};

#endif
