// Runs a program as the foreground job of its terminal, the way a shell
// with job control does: in a process group of its own, whose parent stays
// in the session. Unlike a session leader's group, such a group is not
// orphaned, so a stop signal really stops it.
//
//   foreground_job PROGRAM [ARGUMENT...]
//
// Like a shell's bg and fg, SIGUSR1 takes the terminal back from the job
// and SIGUSR2 gives it to the job again; each then continues the job.
#include <signal.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

volatile pid_t job = 0;

void move_job(int signal_number) {
  tcsetpgrp(STDIN_FILENO, signal_number == SIGUSR2 ? job : getpgrp());
  kill(-job, SIGCONT);
}

} // namespace

int main(int argc, char **argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: foreground_job PROGRAM [ARGUMENT...]\n");
    return 2;
  }
  signal(SIGTTOU, SIG_IGN); // to take the terminal from the background
  job = fork();
  if (job < 0)
    return 2;
  if (job == 0) {
    setpgid(0, 0);
    tcsetpgrp(STDIN_FILENO, getpgrp());
    signal(SIGTTOU, SIG_DFL);
    execv(argv[1], argv + 1);
    perror(argv[1]);
    _exit(127);
  }
  setpgid(job, job); // in both, so that no signal finds it still unset
  signal(SIGUSR1, move_job);
  signal(SIGUSR2, move_job);
  int status = 0;
  while (waitpid(job, &status, 0) < 0) {
  }
  if (WIFSIGNALED(status)) {
    signal(WTERMSIG(status), SIG_DFL);
    raise(WTERMSIG(status));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
