// Entry point of the Tessaly sandbox.
#include "app/app_main.h"

int main(int argc, char** argv) { return tessaly_main(argc, argv); }
