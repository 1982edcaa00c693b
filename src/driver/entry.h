// The program's entry, called by the start-up code of either build.
#pragma once

// Runs VCPROBE once with the DOS command line split into words (argv[0] is
// the program's own path). Returns the exit code, which is always 0.
int vcprobe_main(int argc, char** argv);
