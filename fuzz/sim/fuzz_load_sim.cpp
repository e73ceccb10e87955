// Fuzz target of the scene reader: arbitrary bytes are read as a scene file into a fresh
// scene and world (with the findings sink on every other input, so both paths run), the
// world takes a few steps, the scene is saved to a temporary file and that file is read back.
#include "sim/tsl_check.h"
#include "sim/tsl_saveload.h"
#include "tests/sim/scene_reset.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

const std::string& temp_path() {
    static const std::string path = [] {
        char tmpl[] = "/tmp/fuzz_load_sim_XXXXXX";
        const char* dir = ::mkdtemp(tmpl);
        if (dir == nullptr) std::abort();
        return std::string{dir} + "/current.scn";
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    fresh_scene();
    scene_diag_rec diag{};
    trk_id = load_sim_text(text, vec2{1.5, -2.0}, (size & 1) ? &diag : nullptr);
    for (int i = 0; i < 3; ++i) b2_step(phys, 1.0 / 360.0, 8, 3);
    // A scene whose steps broke down into values that are not finite is not saved.
    try {
        save_sim(temp_path());
    } catch (const scene_io_error&) { return 0; }
    fresh_scene();
    trk_id = load_sim(temp_path(), zvec2);
    return 0;
}
