// Shared fixture of the scene tests: a fresh scene (empty arrays, default view settings, a new
// world with the planets) before every test, the world freed after it, and a temporary
// folder for files.
#pragma once

#include "sim/tsl_saveload.h"
#include "tests/sim/scene_reset.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

// Empties the scene (freeing any world) and builds a fresh world with the three planets, the
// view at zoom 0.06 and element 0 tracked.
inline void reset_scene() {
    fresh_scene();
    zoom = 0.06;
    trk_id = 0;
}

// Number of bodies on a body's fixture list.
inline int fixture_count_of(pbody_rec b) {
    int n = 0;
    for (pfixture_rec f = b->fixture_list; f; f = f->next) ++n;
    return n;
}

inline std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void write_file(const std::filesystem::path& p, const std::string& text) {
    std::ofstream out(p, std::ios::binary);
    out << text;
}

class SceneTest : public ::testing::Test {
protected:
    void SetUp() override {
        reset_scene();
        std::string name = std::string{"tessaly_scene_"} +
                           ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
                           std::to_string(::getpid());
        for (char& c : name)
            if (c == '/') c = '_';
        dir = std::filesystem::temp_directory_path() / name;
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override {
        drop_scene();
        std::error_code ec;
        std::filesystem::permissions(dir, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(dir, ec);
    }
    // Loads scene text at the given offset; returns the track result.
    int32_t load(const std::string& text, vec2 offset = zvec2) {
        return load_sim_text(text, offset);
    }
    std::filesystem::path dir{};
};
