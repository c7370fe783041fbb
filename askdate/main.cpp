/*
 * Runs the date question; what ask_question returns is the exit status.
 */
#include "askdate.h"

int main(int argc, char **argv) {
  return ask_question(DATE_QUESTION, argc, argv);
}
