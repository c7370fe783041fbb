/*
 * Runs the time question; what ask_question returns is the exit status.
 */
#include "asktime.h"

int main(int argc, char **argv) {
  return ask_question(TIME_QUESTION, argc, argv);
}
