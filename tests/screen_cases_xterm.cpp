// Runs cases of tests/screen_cases.txt (its head describes the format) in
// xterm on a virtual X server (Xvfb): the keys typed with xdotool, so that
// xterm turns them into bytes as it does for a person, and the screen read
// back with xterm's own printing of its contents to a command.
//
//   screen_cases_xterm [--cjk-width] CASES_FILE BUILD_BIN_DIR CASE_NAME...
//
// With --cjk-width, xterm draws the characters whose width Unicode leaves
// ambiguous (Greek, Cyrillic, ○ ×) two columns wide, as terminals in
// Japanese locales do, and the cases on "xterm_cjk" run; without it xterm
// draws them in one column, and the cases on "xterm" run.
//
// BUILD_BIN_DIR holds askdate, asktime and foreground_job; the preload
// library and setpriv come from the environment's CLOCK_PRELOAD and SETPRIV.
// Ends with 0 when every case named holds, 1 otherwise, and 77 when Xvfb,
// xterm, xdotool or xmodmap is missing.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <iostream>
#include <sstream>

#include "screen_case_runner.h"

namespace {

bool cjk_width = false;

// A key no case types, bound to printing the screen.
const char *const PRINT_KEY =
    "XTerm*VT100.translations: #override <Key>F20: print-everything()";

// Starts a program with the arguments given and the environment's
// variables, plus those of extra ("NAME=value"); 0 when it cannot.
pid_t start_program(const std::vector<std::string> &arguments,
                    const std::vector<std::string> &extra,
                    posix_spawn_file_actions_t *actions = nullptr) {
  std::vector<char *> argv;
  argv.reserve(arguments.size() + 1);
  for (const std::string &argument : arguments)
    argv.push_back(const_cast<char *>(argument.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> variables;
  for (char **v = environ; *v != nullptr; ++v) {
    std::string variable = *v;
    bool replaced = false;
    for (const std::string &e : extra)
      replaced = replaced || variable.compare(0, e.find('=') + 1, e, 0,
                                              e.find('=') + 1) == 0;
    if (!replaced)
      variables.push_back(variable);
  }
  variables.insert(variables.end(), extra.begin(), extra.end());
  std::vector<char *> envp;
  envp.reserve(variables.size() + 1);
  for (std::string &variable : variables)
    envp.push_back(const_cast<char *>(variable.c_str()));
  envp.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], actions, nullptr, argv.data(), envp.data()) !=
      0)
    return 0;
  return pid;
}

void end_program(pid_t &pid) {
  if (pid <= 0)
    return;
  kill(pid, SIGTERM);
  int status;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  pid = 0;
}

// The xdotool key that sends a control byte in xterm; "" for none.
std::string control_key(unsigned char byte) {
  switch (byte) {
  case '\r':
    return "Return";
  case '\t':
    return "Tab";
  case 0x1b:
    return "Escape";
  case 0x7f:
    return "BackSpace";
  case 0x1c:
    return "ctrl+backslash";
  case 0x1d:
    return "ctrl+bracketright";
  case 0x1f:
    return "ctrl+underscore";
  default:
    break;
  }
  if (byte >= 1 && byte <= 26)
    return std::string("ctrl+") + static_cast<char>('a' + byte - 1);
  return "";
}

// The xdotool key for a named key of the cases.
std::string named_key(const std::string &name) {
  static const char *const KEYS[][2] = {
      {"left", "Left"},     {"right", "Right"},     {"up", "Up"},
      {"down", "Down"},     {"home", "Home"},       {"end", "End"},
      {"insert", "Insert"}, {"delete", "Delete"},   {"pgup", "Prior"},
      {"pgdn", "Next"},     {"erase", "BackSpace"}, {"kill", "ctrl+u"},
  };
  for (const auto &key : KEYS)
    if (name == key[0])
      return key[1];
  if (name.size() >= 2 && name[0] == 'f')
    return "F" + name.substr(1);
  return "";
}

// The length of the UTF-8 character at the start of text; 0 when there is
// none.
size_t utf8_length(const std::string &text, size_t at) {
  unsigned char lead = static_cast<unsigned char>(text[at]);
  size_t length = lead < 0x80   ? 1
                  : lead < 0xc2 ? 0
                  : lead < 0xe0 ? 2
                  : lead < 0xf0 ? 3
                  : lead < 0xf5 ? 4
                                : 0;
  if (length == 0 || at + length > text.size())
    return 0;
  for (size_t i = 1; i < length; ++i)
    if ((static_cast<unsigned char>(text[at + i]) & 0xc0) != 0x80)
      return 0;
  return length;
}

class Window : public ScreenTerminal {
public:
  explicit Window(const std::string &directory) : directory_(directory) {}
  ~Window() override {
    end_program(xterm_);
    end_program(server_);
  }

  bool start(const std::string &command, int width, std::string &why) override {
    if (!start_server(why))
      return false;
    std::string print = directory_ + "/print";
    std::vector<std::string> arguments = {
        "xterm", "-u8", "-hold", "-geometry", std::to_string(width) + "x25",
        // The screen and the lines scrolled off it, as plain text.
        "-xrm",
        "XTerm*printerCommand: cat >" + print + ".part && mv " + print +
            ".part " + print,
        "-xrm", "XTerm*printAttributes: 0", "-xrm", PRINT_KEY, "-e", "sh", "-c",
        "echo $$ >" + shell_quoted(directory_ + "/shell") + "; " + command};
    if (cjk_width)
      arguments.insert(arguments.begin() + 1, "-cjk_width");
    xterm_ =
        start_program(arguments, {"DISPLAY=" + display_, "LC_ALL=C.UTF-8"});
    if (xterm_ == 0) {
      why = "xterm did not start";
      return false;
    }
    for (int i = 0; i < 500 && shell_ == 0; ++i) {
      std::string pid = read_whole_file(directory_ + "/shell");
      if (!pid.empty() && pid.back() == '\n')
        shell_ = static_cast<pid_t>(std::stol(pid));
      else
        sleep_ms(10);
    }
    window_ = xdotool("search --sync --pid " + std::to_string(xterm_));
    window_ = window_.substr(0, window_.find('\n'));
    if (shell_ == 0 || window_.empty()) {
      why = "xterm did not show its window";
      return false;
    }
    // Keys from xdotool go where the keyboard's focus is, as a person's do.
    xdotool("windowfocus --sync " + window_);
    return true;
  }
  pid_t shell() override { return shell_; }
  bool type(const Step &step, std::string &why) override {
    if (!step.key.empty()) {
      std::string key = named_key(step.key);
      if (key.empty()) {
        why = "no key in xterm for " + step.key;
        return false;
      }
      xdotool("key " + key);
      return true;
    }
    // Runs of characters typed as they are, control bytes as the keys
    // that send them.
    const std::string &keys = step.keys;
    for (size_t i = 0; i < keys.size();) {
      std::string key = control_key(static_cast<unsigned char>(keys[i]));
      if (!key.empty()) {
        xdotool("key " + key);
        ++i;
        continue;
      }
      if (static_cast<unsigned char>(keys[i]) >= 0x80) {
        size_t length = utf8_length(keys, i);
        if (length == 0) {
          why = "no key in xterm sends a byte that is not UTF-8";
          return false;
        }
        if (!type_character(keys.substr(i, length), why))
          return false;
        i += length;
        continue;
      }
      size_t end = i;
      while (end < keys.size() &&
             static_cast<unsigned char>(keys[end]) < 0x80 &&
             control_key(static_cast<unsigned char>(keys[end])).empty())
        ++end;
      xdotool("type -- " + shell_quoted(keys.substr(i, end - i)));
      i = end;
    }
    return true;
  }
  void resize(int width) override {
    xdotool("windowsize --usehints " + window_ + " " + std::to_string(width) +
            " 25");
  }
  bool ended() override { return shell_ != 0 && kill(shell_, 0) != 0; }
  std::vector<std::string> capture() override {
    std::string print = directory_ + "/print";
    std::vector<std::string> rows;
    // Printed twice alike, so that xterm has shown all that was written.
    std::string text, before;
    for (int tries = 0; tries < 20; ++tries) {
      unlink(print.c_str());
      xdotool("key F20");
      struct stat status;
      for (int i = 0; i < 300 && stat(print.c_str(), &status) != 0; ++i)
        sleep_ms(10);
      text = read_whole_file(print);
      if (tries > 0 && text == before)
        break;
      before = text;
      sleep_ms(50);
    }
    std::istringstream lines(text);
    for (std::string row; std::getline(lines, row);) {
      // xterm marks the right half of a wide character with U+FFFF.
      for (size_t at; (at = row.find("\xef\xbf\xbf")) != std::string::npos;)
        row.erase(at, 3);
      row.erase(row.find_last_not_of(' ') + 1);
      rows.push_back(row);
    }
    return rows;
  }

private:
  // A character beyond ASCII gets a key of its own that stays. (xdotool
  // would bind one for the moment and take it back at once, and xterm,
  // reading the keyboard's map later, may then find nothing on the key.)
  bool type_character(const std::string &character, std::string &why) {
    unsigned long code =
        static_cast<unsigned char>(character[0]) & (0x7f >> character.size());
    for (size_t k = 1; k < character.size(); ++k)
      code = code << 6 | (static_cast<unsigned char>(character[k]) & 0x3f);
    char keysym[16];
    snprintf(keysym, sizeof keysym, "U%04lX", code);
    if (bound_.find(std::string(keysym) + " ") == std::string::npos) {
      if (spare_keys_.empty()) {
        // The keys that the server's map leaves without a symbol.
        std::istringstream map(
            output_of("DISPLAY=" + display_ + " xmodmap -pke"));
        for (std::string row; std::getline(map, row);) {
          std::istringstream words(row);
          std::string keycode, number, equals, symbol;
          if (words >> keycode >> number >> equals && !(words >> symbol))
            spare_keys_.push_back(number);
        }
      }
      if (spare_keys_.empty()) {
        why = "no key left to bind " + character + " to";
        return false;
      }
      output_of("DISPLAY=" + display_ + " xmodmap -e 'keycode " +
                spare_keys_.back() + " = " + keysym + "'");
      spare_keys_.pop_back();
      bound_ += std::string(keysym) + " ";
    }
    xdotool(std::string("key ") + keysym);
    return true;
  }

  // A server of its own, on a display it picks itself.
  bool start_server(std::string &why) {
    int ends[2];
    if (pipe(ends) != 0) {
      why = "no pipe";
      return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, ends[0]);
    posix_spawn_file_actions_adddup2(&actions, ends[1], 3);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // -noreset: the server stays as it is when its last client goes.
    server_ = start_program({"Xvfb", "-displayfd", "3", "-noreset", "-nolisten",
                             "tcp", "-screen", "0", "1600x1200x24"},
                            {}, &actions);
    posix_spawn_file_actions_destroy(&actions);
    close(ends[1]);
    std::string number;
    char c;
    while (read(ends[0], &c, 1) == 1 && c != '\n')
      number += c;
    close(ends[0]);
    if (server_ == 0 || number.empty()) {
      why = "Xvfb did not start";
      return false;
    }
    display_ = ":" + number;
    return true;
  }
  std::string xdotool(const std::string &arguments) {
    return output_of("DISPLAY=" + display_ + " xdotool " + arguments);
  }

  std::string directory_;
  std::string display_;
  std::string window_;
  std::string bound_; // the symbols bound to keys, each followed by a blank
  std::vector<std::string> spare_keys_;
  pid_t server_ = 0;
  pid_t xterm_ = 0;
  pid_t shell_ = 0;
};

ScreenTerminal *make_window(const std::string &directory) {
  return new Window(directory);
}

} // namespace

int main(int argc, char **argv) {
  if (argc > 1 && strcmp(argv[1], "--cjk-width") == 0) {
    cjk_width = true;
    --argc;
    ++argv;
    argv[0] = argv[-1];
  }
  if (argc < 4) {
    std::cerr << "usage: screen_cases_xterm [--cjk-width] CASES_FILE "
                 "BUILD_BIN_DIR CASE_NAME...\n";
    return 2;
  }
  const char *const TOOLS[][2] = {{"Xvfb", "xvfb"},
                                  {"xterm", "xterm"},
                                  {"xdotool", "xdotool"},
                                  {"xmodmap", "x11-xserver-utils"}};
  for (const auto &tool : TOOLS)
    if (system(("command -v " + std::string(tool[0]) + " >/dev/null 2>&1")
                   .c_str()) != 0) {
      std::cout << tool[0] << " is missing (Debian package " << tool[1]
                << ")\n";
      return 77;
    }
  // The server's default font, without which it does not start.
  if (access("/usr/share/fonts/X11/misc/6x13.pcf.gz", R_OK) != 0) {
    std::cout << "the X server's fixed font is missing (Debian package "
                 "xfonts-base)\n";
    return 77;
  }
  return run_screen_cases(argc, argv, cjk_width ? "xterm_cjk" : "xterm",
                          make_window);
}
