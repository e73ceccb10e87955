// The whole program behind main(): module start-up, the command line, the chosen display
// host, the shell's start-up and loop, and what a headless run writes after its last frame.
#pragma once

// Runs the program; returns its exit status when it ends without exiting from inside.
int tessaly_main(int argc, char** argv);
