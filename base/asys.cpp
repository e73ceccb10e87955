// Base directory from the program path.
#include "base/asys.h"

#include <cstddef>
#include <filesystem>
#include <system_error>

// Keeps the program path up to its last slash in ce_curdir, and swaps in the working directory
// when that leaves just "./".
std::string ce_curdir;

int32_t mini_getlsymp(std::string_view text) {
    const std::size_t p = text.rfind('/');
    if (p == std::string_view::npos || p >= static_cast<std::size_t>(INT32_MAX)) return 0;
    // The 1-based position doubles as a prefix length: "bin/run" gives 4, and the first 4
    // characters are "bin/".
    return static_cast<int32_t>(p + 1);
}

std::string asys_base_dir(std::string_view program_path, std::string_view working_dir) {
    const int32_t p = mini_getlsymp(program_path);
    std::string dir(program_path.substr(0, static_cast<std::size_t>(p)));
    if (dir != "./") return dir;
    if (working_dir.empty()) return dir; // no working directory known: stay relative
    dir.assign(working_dir);
    if (dir.back() != '/') dir.push_back('/'); // the root directory already ends in "/"
    return dir;
}

void asys_start(const char* argv0) {
    std::error_code ec;
    const std::filesystem::path cwd = std::filesystem::current_path(ec);
    // A failed lookup becomes an empty string, which makes asys_base_dir keep "./".
    const std::string working_dir = ec ? std::string() : cwd.string();
    ce_curdir = asys_base_dir(argv0 ? std::string_view(argv0) : std::string_view(), working_dir);
}
