/*
 * Hands the command-line arguments straight to tolvek::run.
 */
#include "app/run.h"

int main(int argc, char** argv) { tolvek::run(argc, argv); }
