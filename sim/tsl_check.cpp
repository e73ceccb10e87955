// Scene checker. The scene globals and the world are set aside while the file is read into
// a fresh scene and world, and put back afterwards, whatever happens.
#include "sim/tsl_check.h"

#include "sim/engine.h"
#include "sim/tsl_saveload.h"

#include <algorithm>
#include <exception>
#include <utility>

namespace {

// Holds the game's scene while a scratch scene is in the globals.
struct scene_stash {
    std::vector<ob_rec> obs{};
    std::vector<hinge_rec> hs{};
    std::vector<spring_rec> ss{};
    std::vector<link_rec> ls{};
    std::vector<planet_rec> ps{};
    b2_world_rec world{};
    vec2 pan_v{}, trk_v{};
    double zoom_v{}, throttle_v{};
    int32_t trk_id_v{}, last_id_v{};

    scene_stash() {
        obs.swap(ob);
        hs.swap(hinges);
        ss.swap(springs);
        ls.swap(links);
        ps.swap(planets);
        world = phys;
        pan_v = pan;
        trk_v = trk;
        zoom_v = zoom;
        throttle_v = throttle;
        trk_id_v = trk_id;
        last_id_v = last_id;
        last_id = 0;
        trk_id = 0;
        init_tsl();
        mk_planets();
    }
    ~scene_stash() {
        b2_world_free(phys);
        phys = world;
        ob.swap(obs);
        hinges.swap(hs);
        springs.swap(ss);
        links.swap(ls);
        planets.swap(ps);
        pan = pan_v;
        trk = trk_v;
        zoom = zoom_v;
        throttle = throttle_v;
        trk_id = trk_id_v;
        last_id = last_id_v;
    }
    scene_stash(const scene_stash&) = delete;
    scene_stash& operator=(const scene_stash&) = delete;
};

void print(std::ostream& out, const std::string& path, const scene_diag_item& d) {
    out << path;
    if (d.line > 0) out << ':' << d.line;
    out << (d.severity == diag_severity::error ? ": error: " : ": warning: ") << d.message << '\n';
}

} // namespace

int check_scene_file(const std::string& path, std::ostream& out, check_counts* counts) {
    scene_diag_rec diag{};
    try {
        const scene_stash stash{};
        load_sim(path, zvec2, &diag);
    } catch (const scene_io_error& e) {
        std::string reason{e.what()};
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
