// The program's entry, called by the start-up code of either build.
#pragma once

// Runs VCPROBE once with the DOS command line split into words (argv[0] is
// the program's own path). Returns the exit code, which is always 0.
int vcprobe_main(int argc, char** argv);

// Whether a run with these arguments (argv[0] the program's path) may set
// the video mode: the action the first argument picks, and any argument
// the option table does not know.
bool arguments_set_video_mode(int argc, char** argv);
