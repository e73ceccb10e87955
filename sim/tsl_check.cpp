// Scene checker. The scene globals and the world are set aside while the file is read into
// a fresh scene and world, and put back afterwards, whatever happens.
#include "sim/tsl_check.h"

#include "sim/tsl_saveload.h"
#include "sim/tsl_stash.h"

#include <algorithm>
#include <exception>

namespace {

void print(std::ostream& out, const std::string& path, const scene_diag_item& d) {
    out << path;
    if (d.line > 0) out << ':' << d.line;
    out << (d.severity == diag_severity::error ? ": error: " : ": warning: ") << d.message << '\n';
}

} // namespace

int check_scene_file(const std::string& path, std::ostream& out, check_counts* counts) {
    scene_diag_rec diag{};
    try {
        // The stash lives only inside the try block, so its destructor puts the scene back before
        // either handler runs, also when load_sim throws. diag is declared outside, so findings
        // gathered before an exception are still printed.
        const scene_stash stash{};
        load_sim(path, zvec2, &diag);
    } catch (const scene_io_error& e) {
        std::string reason{e.what()};
        // print puts the path in front of each finding, so a leading copy in the exception text is
        // cut; the 2 covers the colon and the blank.
        if (reason.rfind(path + ": ", 0) == 0) reason.erase(0, path.size() + 2);
        diag.items.push_back({0, diag_severity::error, "cannot read the file: " + reason});
    } catch (const std::exception& e) {
        diag.items.push_back({0, diag_severity::error, std::string{"cannot check: "} + e.what()});
    }
    std::stable_sort(
        diag.items.begin(), diag.items.end(),
        [](const scene_diag_item& a, const scene_diag_item& b) { return a.line < b.line; });
    int result = 0;
    check_counts n{};
    for (const scene_diag_item& d : diag.items) {
        print(out, path, d);
        const bool error = d.severity == diag_severity::error;
        ++(error ? n.errors : n.warnings);
        result = std::max(result, error ? 2 : 1);
    }
    if (counts) *counts = n;
    return result;
}
