// Craft files and the launch: names that are refused and why, saving (atomic, never over a
// shipped scene, never over a file without asking), reading back unchanged, files that the
// checker passes, listing, and a launch that adds the craft beside the tower and leaves the
// rest of the scene alone.
#include "editor/ed_file.h"
#include "editor_test_util.h"
#include "sim/tsl.h"
#include "sim/tsl_check.h"
#include "sim/tsl_saveload.h"
#include "tests/sim/scene_reset.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace ed_test;
namespace fs = std::filesystem;

struct temp_dir {
    fs::path dir;
    temp_dir() {
        std::string pattern = (fs::temp_directory_path() / "tessaly_editor_XXXXXX").string();
        dir = ::mkdtemp(pattern.data()) ? fs::path(pattern) : fs::path();
    }
    ~temp_dir() {
        std::error_code ec;
        fs::permissions(dir, fs::perms::owner_all, ec);
        fs::remove_all(dir, ec);
    }
    std::string str() const { return dir.string() + "/"; }
};

std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}
void write(const fs::path& p, const std::string& t) { std::ofstream(p, std::ios::binary) << t; }

// A small rocket on wheels: a body, a nose cone, a decoupler under it, a booster block, two
// wheels on hinges with keys, and a spring between the body and a plate.
ed_craft_rec rocket() {
    ed_craft_rec c;
    ed_history h;
    const auto place = [&](const char* k, vec2 at) {
        const ed_result r = ed_place(c, h, kind_of(k), at, true);
        EXPECT_TRUE(r.ok) << k << ": " << r.message;
        return r.index;
    };
    const int32_t booster = place("Block 2x1", {0, 1.5});
    const int32_t dec = place("Decoupler", {0, 2.125});
    const int32_t body = place("Block 2x2", {0, 3.25});
    place("Nose cone", {0, 5.0});
    const int32_t w1 = place("Wheel", {-1.5, 0.5});
    const int32_t w2 = place("Wheel", {1.5, 0.5});
    const int32_t plate = place("Plate 2x0.5", {4, 0.25});
    EXPECT_TRUE(ed_hinge(c, h, booster, w1).ok);
    EXPECT_TRUE(ed_hinge(c, h, booster, w2).ok);
    EXPECT_TRUE(ed_set_hinge_key(c, h, 0, true, "d").ok);
    EXPECT_TRUE(ed_set_hinge_key(c, h, 0, false, "a").ok);
    EXPECT_TRUE(ed_spring(c, h, body, plate).ok);
    EXPECT_TRUE(ed_set_track(c, h, body).ok);
    EXPECT_TRUE(ed_set_part_key(c, h, dec, "2").ok);
    EXPECT_TRUE(ed_set_weld_key(c, h, ed_find_link(c, body, dec), "tab").ok);
    ed_rotate(c, h, place("Triangle", {-3, 0.5}), 3, true);
    ed_mirror(c, h, int32_t(c.parts.size()) - 1);
    return c;
}

class CraftFiles : public ::testing::Test {
protected:
    void SetUp() override { fresh_scene(); }
    void TearDown() override { drop_scene(); }
};

TEST(CraftNames, RefusedNamesSayWhyAndGoodOnesBecomeSceneFiles) {
    struct row {
        const char* name;
        const char* file; // "" when refused
        const char* why;  // a word the reason contains
    };
    const row rows[] = {
        {"rocket", "rocket.scn", ""},
        {"rocket.scn", "rocket.scn", ""},
        {"My-Rocket_2", "My-Rocket_2.scn", ""},
        {"", "", "name"},
        {".scn", "", "name"},
        {"../rocket", "", "inside scn/"},
        {"sub/rocket", "", "inside scn/"},
        {"/tmp/rocket", "", "inside scn/"},
        {"a\\b", "", "inside scn/"},
        {"rocket.txt", "", "inside scn/"},
        {"two words", "", "letters"},
        {"r\xc3\xb6"
         "cket",
         "", "letters"},
        {"default", "", "comes with the game"},
        {"tiny_booster.scn", "", "comes with the game"},
        {"debris", "", "comes with the game"},
        {"triangle_ship", "", "comes with the game"},
        {"lander_big", "", "comes with the game"},
        {"current", "", "saved state"},
        {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "", "too long"}, // 41 characters
    };
    for (const row& r : rows) {
        std::string file = "junk";
        const std::string why = ed_check_name(r.name, file);
        EXPECT_EQ(file, r.file) << r.name;
        if (*r.file) {
            EXPECT_EQ(why, "") << r.name;
        } else {
            EXPECT_NE(why.find(r.why), std::string::npos) << r.name << ": " << why;
        }
    }
}

TEST_F(CraftFiles, SavedCraftPassesTheCheckerAndReadsBackUnchanged) {
    temp_dir d;
    const ed_craft_rec c = rocket();
    const ed_file_result r = ed_save(c, d.str(), "rocket", false);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.message, "Saved scn/rocket.scn");
    const fs::path file = d.dir / "rocket.scn";
    const std::string text = read(file);
    std::ostringstream findings;
    EXPECT_EQ(check_scene_file(file.string(), findings), 0) << findings.str();
    EXPECT_EQ(findings.str(), "");
    // Grouped along the welds: wheels and the sprung plate are pieces of their own; the
    // triangle is apart too.
    std::size_t bodies = 0;
    for (std::size_t at = text.find("[body]"); at != std::string::npos;
         at = text.find("[body]", at + 1))
        ++bodies;
    EXPECT_EQ(bodies, 5u);
    EXPECT_NE(text.find("del_key:\"2\""), std::string::npos);
    EXPECT_NE(text.find("fwd_key=\"d\""), std::string::npos);
    EXPECT_NE(text.find("bck_key=\"a\""), std::string::npos);
    EXPECT_NE(text.find("[spring]"), std::string::npos);
    EXPECT_NE(text.find("[link_keys]"), std::string::npos) << text;
    EXPECT_NE(text.find("=\"tab\""), std::string::npos) << text;

    ed_craft_rec back;
    const ed_file_result l = ed_load(file.string(), back);
    ASSERT_TRUE(l.ok) << l.message;
    EXPECT_EQ(ed_live_parts(back), ed_live_parts(c));
    // Saving what was read gives the same bytes, and the same parts in editor space.
    ASSERT_TRUE(ed_save(back, d.str(), "again", false).ok);
    EXPECT_EQ(read(d.dir / "again.scn"), text);
    ed_craft_rec twice;
    ASSERT_TRUE(ed_load((d.dir / "again.scn").string(), twice).ok);
    EXPECT_EQ(records(twice), records(back));
    // The weld key survives.
    int32_t keyed = 0;
    for (const link_rec& l : back.links) keyed += l.used && l.key == "tab";
    EXPECT_EQ(keyed, 1);
    // The tracked part survives: it is the body block.
    ASSERT_GE(back.track, 0);
    EXPECT_EQ(back.parts[std::size_t(back.track)].elems[0].surf.size(), 4u);
    EXPECT_EQ(back.parts[std::size_t(back.track)].elems[0].surf[1].x, 1.0f);
    // The game's own scene is untouched by all this.
    EXPECT_TRUE(ob.empty());
    EXPECT_EQ(planets.size(), 3u);
}

TEST_F(CraftFiles, ReadingBackKeepsEveryPartWhereItWas) {
    temp_dir d;
    const ed_craft_rec c = rocket();
    ASSERT_TRUE(ed_save(c, d.str(), "rocket", false).ok);
    ed_craft_rec back;
    ASSERT_TRUE(ed_load((d.dir / "rocket.scn").string(), back).ok);
    // Every live part of the original is in the copy at the same place and turn.
    for (const ob_rec& p : c.parts) {
        if (!p.used) continue;
        bool found = false;
        for (const ob_rec& q : back.parts)
            // Files keep 6 decimals: a turned part's centre may move by less than a micrometre.
            found |= q.used && std::fabs(q.pos.x - p.pos.x) < 1e-6 &&
                     std::fabs(q.pos.y - p.pos.y) < 1e-6 && q.elems[0].type == p.elems[0].type &&
                     std::fabs(q.elems[0].ang - p.elems[0].ang) < 1e-6;
        EXPECT_TRUE(found) << p.pos.x << "," << p.pos.y;
    }
    EXPECT_EQ(back.hinges.size(), 2u);
    EXPECT_EQ(back.springs.size(), 1u);
}

TEST_F(CraftFiles, ExistingFilesAreReplacedOnlyWhenAskedAndShippedOnesNever) {
    temp_dir d;
    const ed_craft_rec c = rocket();
    write(d.dir / "rocket.scn", "old craft\n");
    ed_file_result r = ed_save(c, d.str(), "rocket", false);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.exists);
    EXPECT_NE(r.message.find("exists"), std::string::npos);
    EXPECT_EQ(read(d.dir / "rocket.scn"), "old craft\n");
    r = ed_save(c, d.str(), "rocket", true);
    EXPECT_TRUE(r.ok) << r.message;
    EXPECT_NE(read(d.dir / "rocket.scn"), "old craft\n");
    for (const char* shipped : {"default", "debris", "current"}) {
        write(d.dir / (std::string(shipped) + ".scn"), "shipped\n");
        r = ed_save(c, d.str(), shipped, true);
        EXPECT_FALSE(r.ok) << shipped;
        EXPECT_EQ(read(d.dir / (std::string(shipped) + ".scn")), "shipped\n");
    }
}

TEST_F(CraftFiles, SaveFailuresSaySoAndLoseNothing) {
    temp_dir d;
    const ed_craft_rec c = rocket();
    // A folder where the file would go.
    fs::create_directory(d.dir / "box.scn");
    ed_file_result r = ed_save(c, d.str(), "box", true);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.message.find("folder"), std::string::npos);
    // A folder that does not exist.
    r = ed_save(c, d.str() + "missing/", "rocket", false);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.message.find("Could not save"), std::string::npos) << r.message;
    // A folder that cannot be written: the old file stays as it was (root can write anyway,
    // so the check only applies when the permission holds).
    write(d.dir / "kept.scn", "kept\n");
    fs::permissions(d.dir, fs::perms::owner_read | fs::perms::owner_exec);
    if (::access(d.dir.c_str(), W_OK) != 0) {
        r = ed_save(c, d.str(), "kept", true);
        EXPECT_FALSE(r.ok);
        EXPECT_NE(r.message.find("old file is kept"), std::string::npos) << r.message;
        EXPECT_EQ(read(d.dir / "kept.scn"), "kept\n");
    }
    fs::permissions(d.dir, fs::perms::owner_all);
    // An empty craft.
    r = ed_save(ed_craft_rec{}, d.str(), "empty", false);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(fs::exists(d.dir / "empty.scn"));
    // No temporary files are left behind.
    for (const auto& e : fs::directory_iterator(d.dir))
        EXPECT_EQ(e.path().filename().string().find(".tmp-"), std::string::npos);
}

TEST_F(CraftFiles, LoadFailuresSaySoAndKeepTheCraft) {
    temp_dir d;
    ed_craft_rec c = rocket();
    const std::string before = records(c);
    ed_file_result r = ed_load((d.dir / "none.scn").string(), c);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.message.find("Could not load"), std::string::npos);
    write(d.dir / "empty.scn", "[sim]\nzoom=0.1\n");
    r = ed_load((d.dir / "empty.scn").string(), c);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.message.find("no parts"), std::string::npos);
    EXPECT_EQ(records(c), before);
}

TEST_F(CraftFiles, ShippedCraftLoadsIntoParts) {
    ed_craft_rec c;
    const std::string path = std::string(TESSALY_SOURCE_DIR) + "/scn/tiny_booster.scn";
    const ed_file_result r = ed_load(path, c);
    ASSERT_TRUE(r.ok) << r.message;
    // One part per element line, one weld per link line (the booster is one welded object).
    const std::string text = read(path);
    int32_t elements = 0, link_lines = 0;
    bool in_links = false;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) {
        elements += l.rfind("element=", 0) == 0;
        if (!l.empty() && l[0] == '[')
            in_links = l == "[links]";
        else if (in_links && l.find(',') != std::string::npos)
            ++link_lines;
    }
    EXPECT_GT(elements, 1);
    EXPECT_EQ(ed_live_parts(c), elements);
    EXPECT_EQ(live_links(c), link_lines);
    // Booster elements share their object's frame: parts at its centre, x of the pad shifted.
    EXPECT_NEAR(c.parts[0].pos.x, -14.42 - ed_launch_origin.x, 1e-9);
    EXPECT_EQ(c.parts[1].elems[0].del_key, "x");
}

TEST_F(CraftFiles, TurnedObjectsSplitIntoPartsWithEveryPointInPlace) {
    // Two objects turned by different angles, their elements off their origins, a hinge and a
    // spring between them: the parts keep every vertex and every anchor where it was.
    temp_dir d;
    const vec2 pa{-20.0, 990.0}, pb{-17.0, 991.0};
    const double aa = 0.5, ab = -0.3;
    const vec2 off_a{1.0, 0.0}, off_b{0.0, -0.5};
    write(d.dir / "turned.scn",
          "[body]\nangle=0.5\npos=-20,990\n"
          "element=id:0;type:1;col_mask:1;dens:1;off:1,0;ang:0.25;surf:-0.5,-0.5|0.5,-0.5|0.5,0.5|-"
          "0.5,0.5;\n"
          "[body]\nangle=-0.3\npos=-17,991\n"
          "element=id:1;type:1;col_mask:1;dens:1;off:0,-0.5;ang:0;surf:-1,-0.25|1,-0.25|1,0.25|-1,"
          "0.25;\n"
          "[hinge]\nid_a=0\nid_b=1\npos=0.5,0.2\n"
          "[spring]\nid_a=0\nid_b=1\npos_a=0.1,0.2\npos_b=-0.3,0.1\nlen=2\nk=10\n");
    ed_craft_rec c;
    ASSERT_TRUE(ed_load((d.dir / "turned.scn").string(), c).ok);
    ASSERT_EQ(c.parts.size(), 2u);
    ASSERT_EQ(c.hinges.size(), 1u);
    ASSERT_EQ(c.springs.size(), 1u);
    const auto world = [](vec2 pos, double angle, vec2 p) { return addv(pos, vrotf(p, angle)); };
    const auto editor = [](vec2 w) { return subv(w, ed_launch_origin); };
    const auto expect_at = [](vec2 got, vec2 want, const char* what) {
        EXPECT_NEAR(got.x, want.x, 1e-9) << what;
        EXPECT_NEAR(got.y, want.y, 1e-9) << what;
    };
    // Vertices: element frame turned by ang, moved by off, then the object's transform.
    std::vector<vec2> pts;
    ed_part_outline(c.parts[0], pts);
    const mvec2 v0{-0.5f, -0.5f};
    expect_at(pts[0], editor(world(pa, aa, addv(off_a, vrotf(m2v(v0), 0.25)))), "vertex");
    // The hinge's anchor and the spring's two ends.
    const hinge_rec& h = c.hinges[0];
    expect_at(addv(c.parts[0].pos, h.pos), editor(world(pa, aa, addv(off_a, vec2{0.5, 0.2}))),
              "hinge");
    const spring_rec& sp = c.springs[0];
    expect_at(addv(c.parts[0].pos, sp.pos_a), editor(world(pa, aa, addv(off_a, vec2{0.1, 0.2}))),
              "spring a");
    expect_at(addv(c.parts[1].pos, sp.pos_b), editor(world(pb, ab, addv(off_b, vec2{-0.3, 0.1}))),
              "spring b");
}

TEST(CraftList, ListsSceneFilesByNameWithoutTheSavedStateOrTemporaries) {
    temp_dir d;
    for (const char* f :
         {"zeta.scn", "alpha.scn", "current.scn", "notes.txt", "x.scn.tmp-Ab12Cd", "beta.scn"})
        write(d.dir / f, "\n");
    fs::create_directory(d.dir / "folder.scn");
    EXPECT_EQ(ed_list_files(d.str()),
              (std::vector<std::string>{"alpha.scn", "beta.scn", "zeta.scn"}));
    EXPECT_TRUE(ed_list_files(d.str() + "missing/").empty());
}

TEST_F(CraftFiles, LaunchAddsTheCraftBesideTheTowerAndLeavesTheSceneAlone) {
    load_sim(std::string(TESSALY_SOURCE_DIR) + "/scn/debris.scn", vec2{0, 0});
    recompact_sim();
    const double keep_zoom = zoom = 0.05;
    const std::string text_before = scene_to_text();
    const std::string scene_before = text_before.substr(text_before.find("[body]"));
    const std::size_t objects = ob.size();
    const ed_craft_rec c = rocket();
    ASSERT_TRUE(ed_launch(c));
    EXPECT_EQ(zoom, keep_zoom);
    EXPECT_EQ(pan.x, 0.0);
    EXPECT_EQ(ob.size(), objects + 5);
    // The objects that were there are exactly as they were.
    std::vector<ob_rec> added(ob.begin() + std::ptrdiff_t(objects), ob.end());
    ob.resize(objects);
    const std::string text_after = scene_to_text();
    EXPECT_EQ(text_after.substr(text_after.find("[body]")), scene_before);
    ob.insert(ob.end(), added.begin(), added.end());
    // The craft has bodies, stands left of the tower (x = -14.42 +- 1.5), above the ground,
    // and is tracked.
    int32_t to = -1, te = -1;
    ASSERT_TRUE(id_to_ne(trk_id, to, te));
    EXPECT_GE(std::size_t(to), objects);
    for (std::size_t i = objects; i < ob.size(); ++i) {
        ASSERT_NE(ob[i].body, nullptr);
        std::vector<vec2> pts;
        for (const ob_elem_rec& e : ob[i].elems) {
            ob_rec one{};
            one.used = true;
            one.pos = ob[i].pos;
            one.elems.push_back(e);
            ed_part_outline(one, pts);
            for (const vec2 p : pts) {
                EXPECT_LT(p.x, -15.92);
                EXPECT_GT(std::hypot(p.x, p.y), 987.3477);
            }
        }
    }
    EXPECT_EQ(ed_launch(ed_craft_rec{}), false);
}

TEST_F(CraftFiles, ADecouplerDropsTheLowerStageInFlight) {
    // Lower stage: a tank engine; a decoupler (key 1) on it; upper stage: a block and a cone.
    ed_craft_rec c;
    ed_history h;
    ASSERT_TRUE(ed_place(c, h, kind_of("Tank engine"), {0, 1}, true).ok);
    ASSERT_TRUE(ed_place(c, h, kind_of("Decoupler"), {0, 2.125}, true).ok);
    ASSERT_TRUE(ed_place(c, h, kind_of("Block 2x1"), {0, 2.75}, true).ok);
    ASSERT_TRUE(ed_place(c, h, kind_of("Nose cone"), {0, 4.0}, true).ok);
    ASSERT_EQ(live_links(c), 3);
    const std::size_t before = ob.size();
    ASSERT_TRUE(ed_launch(c));
    int32_t live = 0;
    for (const ob_rec& o : ob) live += o.used;
    EXPECT_EQ(std::size_t(live), before + 1); // one welded object
    delete_by_key("1");
    int32_t after = 0;
    for (const ob_rec& o : ob) after += o.used;
    EXPECT_EQ(after, live + 1); // the decoupler is gone: two stages fly apart
}

TEST_F(CraftFiles, AWideCraftIsLiftedClearOfTheGround) {
    ed_craft_rec c;
    ed_history h;
    // A long plate reaching far right, where the ground rises towards the planet's top.
    for (int i = 0; i < 12; ++i) ed_place(c, h, kind_of("Plate 2x0.5"), {2.0 * i, 0.25}, true);
    const double lift = ed_launch_lift(c);
    EXPECT_GT(lift, 0.0);
    std::vector<vec2> pts;
    for (const ob_rec& p : c.parts) {
        ed_part_outline(p, pts);
        for (const vec2 q : pts) {
            const vec2 w{q.x + ed_launch_origin.x, q.y + ed_launch_origin.y + lift};
            EXPECT_GE(std::hypot(w.x, w.y), 987.3477 + 0.019);
        }
    }
    EXPECT_EQ(ed_launch_lift(rocket()), 0.0); // a craft on the pad needs none
}

} // namespace
