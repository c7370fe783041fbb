// Runs a program as the foreground job of its terminal, the way a shell
// with job control does: in a process group of its own, whose parent stays
// in the session. Unlike a session leader's group, such a group is not
// orphaned, so a stop signal really stops it.
//
//   foreground_job PROGRAM [ARGUMENT...]
#include <signal.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char **argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: foreground_job PROGRAM [ARGUMENT...]\n");
    return 2;
  }
  pid_t job = fork();
  if (job < 0)
    return 2;
  if (job == 0) {
    setpgid(0, 0);
    signal(SIGTTOU, SIG_IGN); // to take the terminal from the background
    tcsetpgrp(STDIN_FILENO, getpgrp());
    signal(SIGTTOU, SIG_DFL);
    execv(argv[1], argv + 1);
    perror(argv[1]);
    _exit(127);
  }
  int status = 0;
  while (waitpid(job, &status, 0) < 0) {
  }
  if (WIFSIGNALED(status)) {
    signal(WTERMSIG(status), SIG_DFL);
    raise(WTERMSIG(status));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
