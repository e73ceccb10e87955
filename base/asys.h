// The base directory every data path is resolved against, fixed once at start-up from the
// program's own path. Data paths are formed by plain concatenation: ce_curdir + "scn/...".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Base directory; empty, or ends in "/". Set by asys_start.
extern std::string ce_curdir;

// 1-based position of the last "/" in text; 0 when there is none.
int32_t mini_getlsymp(std::string_view text);

// Base directory for a program started as program_path from working_dir: the program path up
// to and including its last "/"; empty with no "/"; working_dir + "/" when that is "./".
std::string asys_base_dir(std::string_view program_path, std::string_view working_dir);

// Sets ce_curdir from argv[0] (may be null) and the current working directory. Call first
// thing in main.
void asys_start(const char* argv0);
