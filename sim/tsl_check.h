// Scene checker: reads a scene file with the game's own reader into a scratch scene and a
// scratch world, and reports everything the reader drops or changes silently.
#pragma once

#include <ostream>
#include <string>

// Checks the scene file at path and writes one line per finding to out, in line order:
// "PATH:LINE: warning: MESSAGE", or "PATH:LINE: error: MESSAGE" for what makes the file
// unreadable ("PATH: error: ..." when no line applies). Returns 0 when there is nothing to
// report, 1 when there are only warnings, 2 on errors. Changes nothing on disk, and leaves
// the scene globals and the physics world as they were.
// counts, when given, receives how many findings of each severity there were.
struct check_counts {
    int warnings{};
    int errors{};
};
int check_scene_file(const std::string& path, std::ostream& out, check_counts* counts = nullptr);
