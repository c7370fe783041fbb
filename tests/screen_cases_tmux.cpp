// Runs cases of tests/screen_cases.txt (its head describes the format) in
// tmux panes, the screen read back with capture-pane.
//
//   screen_cases_tmux CASES_FILE BUILD_BIN_DIR CASE_NAME...
//
// BUILD_BIN_DIR holds askdate, asktime and foreground_job; the preload
// library and setpriv come from the environment's CLOCK_PRELOAD and SETPRIV.
// Ends with 0 when every case named holds, 1 otherwise, and 77 when tmux is
// missing.
#include <stdio.h>
#include <stdlib.h>

#include <fstream>
#include <iostream>
#include <sstream>

#include "screen_case_runner.h"

namespace {

class Pane : public ScreenTerminal {
public:
  explicit Pane(const std::string &directory)
      : tmux_("LC_ALL=C.UTF-8 tmux -u -S " + directory + "/tmux -f " +
              directory + "/tmux.conf ") {
    std::ofstream conf(directory + "/tmux.conf");
    conf << "set -g remain-on-exit on\nset -g status off\n";
  }
  ~Pane() override { output_of(tmux_ + "kill-server 2>/dev/null"); }

  bool start(const std::string &command, int width, std::string &why) override {
    if (system((tmux_ + "new-session -d -x " + std::to_string(width) +
                " -y 25 " + shell_quoted(command))
                   .c_str()) == 0)
      return true;
    why = "tmux did not start";
    return false;
  }
  pid_t shell() override {
    return static_cast<pid_t>(std::stol(show("#{pane_pid}")));
  }
  bool type(const Step &step, std::string &) override {
    std::string command = tmux_ + "send-keys -H";
    char hex[4];
    for (unsigned char c : step.keys) {
      snprintf(hex, sizeof hex, " %02x", c);
      command += hex;
    }
    output_of(command);
    return true;
  }
  void resize(int width) override {
    output_of(tmux_ + "resize-window -x " + std::to_string(width) + " -y 25");
  }
  bool ended() override { return show("#{pane_dead}") == "1"; }
  std::vector<std::string> capture() override {
    // From the start of the history: a row may have gone up into it.
    std::istringstream text(output_of(tmux_ + "capture-pane -p -S -"));
    std::vector<std::string> rows;
    for (std::string row; std::getline(text, row);) {
      if (row.find("Pane is dead") == 0)
        break;
      row.erase(row.find_last_not_of(' ') + 1);
      rows.push_back(row);
    }
    return rows;
  }

private:
  std::string show(const std::string &format) {
    std::string out = output_of(tmux_ + "display -p " + shell_quoted(format));
    while (!out.empty() && out.back() == '\n')
      out.pop_back();
    return out;
  }

  std::string tmux_;
};

ScreenTerminal *make_pane(const std::string &directory) {
  return new Pane(directory);
}

} // namespace

int main(int argc, char **argv) {
  if (argc < 4) {
    std::cerr << "usage: screen_cases_tmux CASES_FILE BUILD_BIN_DIR "
                 "CASE_NAME...\n";
    return 2;
  }
  if (system("command -v tmux >/dev/null 2>&1") != 0) {
    std::cout << "tmux is missing (Debian package tmux)\n";
    return 77;
  }
  return run_screen_cases(argc, argv, "tmux", make_pane);
}
