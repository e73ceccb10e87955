// Bad scene content never crashes, hangs or exhausts memory: huge outlines, absurd numbers,
// ids at the 32-bit limits, many sections, binary garbage, truncated files. Each case is
// loaded, built, saved and read back.
#include "scene_fixture.h"

#include <climits>
#include <cmath>
#include <random>

namespace {

class SceneBadContentTest : public SceneTest {
protected:
    // Loads the text, saves the scene, reads the saved file into a fresh scene and saves it
    // again: whatever the content, the second save is the first one byte for byte.
    // The tracked element is the one each read returns, as in the game.
    void load_save_reload(const std::string& text) {
        trk_id = load(text);
        const std::string path = (dir / "bad.scn").string();
        const std::string again = (dir / "again.scn").string();
        save_sim(path);
        reset_scene();
        trk_id = load_sim(path, zvec2);
        save_sim(again);
        EXPECT_EQ(read_file(again), read_file(path));
    }
};

TEST_F(SceneBadContentTest, HugeOutline) {
    std::string surf;
    surf.reserve(100000 * 12);
    for (int i = 0; i < 100000; ++i)
        surf += std::to_string(i % 97) + "," + std::to_string(i % 89) + "|";
    load_save_reload("[body]\nelement=id:0;type:2;dens:1;surf:" + surf +
                     ";\n"
                     "[body]\nelement=id:1;type:1;dens:1;surf:" +
                     surf + ";\n");
    ASSERT_EQ(ob.size(), 2u);
    EXPECT_EQ(ob[0].elems[0].surf.size(), 100000u);
    EXPECT_TRUE(ob[0].elems[0].fixtures.empty());
    EXPECT_TRUE(ob[1].elems[0].fixtures.empty());
}

TEST_F(SceneBadContentTest, AbsurdNumbers) {
    const char* values[] = {"1e308", "-1e308", "1e309", "-1e999", "nan", "inf", "-0", "1e-320"};
    std::string text = "[sim]\nzoom=1e308\npan=1e308,-1e308\n";
    for (const char* v : values) {
        const std::string s{v};
        text += "[body]\npos=" + s + "," + s + "\nvel=" + s + ",0\nangle=" + s + "\nangvel=" + s +
                "\ntimer=" + s + "\nelement=id:0;type:3;rad:" + s + ";dens:" + s + ";off:" + s +
                ",1;\nelement=type:1;dens:1;ang:" + s + ";surf:0,0|" + s + ",0|1,1|0,1;\n" +
                "element=type:2;dens:" + s + ";off:" + s + "," + s + ";surf:0,0|1,0|1," + s +
                "|0,1;\n";
    }
    load_save_reload(text);
    EXPECT_EQ(ob.size(), std::size(values));
}

TEST_F(SceneBadContentTest, IdsAtTheLimits) {
    const std::string text =
        "[sim]\ntrack=2147483647\n[body]\nelement=id:2147483647;type:3;rad:1;\n"
        "element=id:-2147483648;type:1;surf:0,0|1,0|1,1|0,1;\n"
        "[body]\nelement=id:-1;type:3;rad:1;\n"
        "[hinge]\nid_a=2147483647\nid_b=-2147483648\n[links]\n-1,-1\n99999999999,1\n";
    load(text);
    EXPECT_EQ(last_id, INT32_MAX); // saturates instead of overflowing
    load(text);                    // every id of this copy wraps around
    EXPECT_EQ(last_id, INT32_MAX);
    int32_t o = 0, e = 0;
    EXPECT_FALSE(id_to_ne(-1, o, e));
    const std::string path = (dir / "ids.scn").string();
    save_sim(path);
    EXPECT_EQ(last_id, 6);
    reset_scene();
    load_sim(path, zvec2);
    EXPECT_EQ(ob.size(), 4u);
}

TEST_F(SceneBadContentTest, ThousandsOfSections) {
    std::string text;
    for (int i = 0; i < 3000; ++i) {
        text += "[body]\npos=" + std::to_string(i * 3) + ",2000\nelement=id:" + std::to_string(i) +
                ";type:3;rad:1;dens:1;\n[hinge]\nid_a=" + std::to_string(i) +
                "\nid_b=" + std::to_string(i > 0 ? i - 1 : 0) + "\n[x]\n[links]\n" +
                std::to_string(i) + "," + std::to_string(i / 2) + "\n";
    }
    load_save_reload(text);
    EXPECT_EQ(ob.size(), 3000u);
    update_linkage();
}

TEST_F(SceneBadContentTest, BinaryGarbage) {
    std::mt19937 rng(12345);
    for (int round = 0; round < 20; ++round) {
        std::string text;
        const int n = 2000 + round * 100;
        for (int i = 0; i < n; ++i) text += static_cast<char>(rng() & 0xFF);
        // Sprinkle the bytes that the reader splits on.
        for (int i = 0; i < n / 10; ++i) {
            static const char tokens[] = "\n[]=;:,|\"";
            text[rng() % text.size()] = tokens[rng() % (sizeof tokens - 1)];
        }
        reset_scene();
        load_save_reload("[body]\nelement=" + text + "\n" + text);
        // Garbage reads as records with finite values only.
        for (const ob_rec& o : ob) {
            EXPECT_TRUE(std::isfinite(o.pos.x) && std::isfinite(o.pos.y)) << round;
            for (const ob_elem_rec& e : o.elems)
                EXPECT_TRUE(std::isfinite(e.rad) && std::isfinite(e.dens)) << round;
        }
    }
}

TEST_F(SceneBadContentTest, FileEndingMidLine) {
    const std::string full = "[body]\npos=1,2\nelement=id:0;type:1;surf:0,0|1,0|1,1|0,1;\n"
                             "[hinge]\nid_a=0\nid_b=0\n[links]\n0,0\n";
    for (std::size_t cut = 0; cut <= full.size(); ++cut) {
        reset_scene();
        load_save_reload(full.substr(0, cut));
    }
    ASSERT_EQ(ob.size(), 1u);
    EXPECT_EQ(ob[0].elems[0].fixtures.size(), 1u);
}

} // namespace
