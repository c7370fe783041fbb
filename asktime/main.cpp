#include "asktime.h"

int main(int argc, char **argv) { return asktime(argc, argv); }
