#include "askdate.h"

int main(int argc, char **argv) { return askdate(argc, argv); }
