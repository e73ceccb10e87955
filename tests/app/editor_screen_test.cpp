// The build-mode screen in this process, driven by the events the display host delivers:
// what each mouse and key action does to the craft and what the screen then says, including
// refused names and files that cannot be written or read.
#include "app/app_shell.h"
#include "base/asys.h"
#include "editor/ed_file.h"
#include "editor/ed_screen.h"
#include "editor/editor.h"
#include "sim/tsl_check.h"
#include "sim/tsl_rec.h"
#include "tests/app/headless_program.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

constexpr std::uint16_t key_enter = 13, key_esc = 27, key_tab = 9;

void key(std::uint16_t code) { mainevent(sdi_ev_key_down, 0, 0, code, 0); }
void type(const std::string& s) {
    for (const char c : s) key(std::uint16_t(static_cast<unsigned char>(c)));
}
void click(std::int32_t x, std::int32_t y, tshiftstate button = ssLeft) {
    mainevent(sdi_ev_move, x, y, 0, 0);
    mainevent(sdi_ev_btn_down, x, y, 0, button);
    mainevent(sdi_ev_btn_up, x, y, 0, 0);
}

// At 1920 x 1080 the editor shows 64 pixels per metre around (0, 3) until the view moves.
std::int32_t px(double x) { return std::int32_t(960 + 64 * x); }
std::int32_t py(double y) { return std::int32_t(540 - 64 * (y - 3)); }
// Palette entry k (0-based) and tool row r (0-based) buttons.
std::int32_t palette_y(int k) { return 20 + 20 * k + 9; }
std::int32_t tool_x() { return 1920 - 128 - 4 + 64; }

std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class EditorScreen : public ::testing::Test {
protected:
    void SetUp() override {
        start_headless_program();
        std::string pattern = (fs::temp_directory_path() / "tessaly_screen_XXXXXX").string();
        dir = ::mkdtemp(pattern.data()) ? fs::path(pattern) : fs::path();
        fs::create_directories(dir / "scn");
        for (const auto& e : fs::directory_iterator(fs::path(TESSALY_SOURCE_DIR) / "scn"))
            if (e.path().extension() == ".scn" && e.path().filename() != "current.scn")
                fs::copy_file(e.path(), dir / "scn" / e.path().filename());
        ce_curdir = dir.string() + "/";
        clr_sys();
        load_def();
        running = true;
        ed_screen() = ed_screen_rec{};
        key('b');
        ASSERT_TRUE(editor_active());
    }
    void TearDown() override {
        if (editor_active()) key('b');
        ce_curdir = TESSALY_SOURCE_DIR "/";
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    const std::string& message() const { return ed_screen().message; }
    const ed_craft_rec& craft() const { return ed_screen().craft; }
    void place_block(double x, double y) {
        key('1');
        click(px(x), py(y));
        key(key_esc);
    }
    fs::path dir;
};

TEST_F(EditorScreen, BadNamesAreRefusedOnScreenAndTheDialogStaysOpen) {
    place_block(0, 0.5);
    struct row {
        const char* name;
        const char* says;
    };
    const row rows[] = {
        {"../escape", "inside scn/"}, {"a/b", "inside scn/"}, {"default", "comes with the game"},
        {"current", "saved state"},   {"", "Type a name"},    {"sp ace", "letters, digits"},
    };
    for (const row& r : rows) {
        key('s');
        type(r.name);
        key(key_enter);
        EXPECT_NE(message().find(r.says), std::string::npos) << r.name << ": " << message();
        key(key_esc); // the dialog was still open: Esc closes it
        EXPECT_EQ(message(), "Cancelled") << r.name;
        EXPECT_TRUE(editor_active());
    }
    // While the dialog is open the other buttons wait.
    key('s');
    click(68, palette_y(0));
    EXPECT_NE(message().find("Finish the dialog first"), std::string::npos) << message();
    EXPECT_EQ(ed_screen().tool, ed_tool::select);
    key(key_esc);
    EXPECT_FALSE(fs::exists(dir / "escape.scn"));
    EXPECT_EQ(read(dir / "scn" / "default.scn"),
              read(fs::path(TESSALY_SOURCE_DIR) / "scn" / "default.scn"));
}

TEST_F(EditorScreen, AnExistingFileIsReplacedOnlyOnTheSecondSave) {
    place_block(0, 0.5);
    std::ofstream(dir / "scn" / "mine.scn") << "mine\n";
    key('s');
    type("mine");
    key(key_enter);
    EXPECT_NE(message().find("exists: Save again"), std::string::npos) << message();
    EXPECT_EQ(read(dir / "scn" / "mine.scn"), "mine\n");
    key(key_enter);
    EXPECT_EQ(message(), "Saved scn/mine.scn");
    EXPECT_NE(read(dir / "scn" / "mine.scn").find("[body]"), std::string::npos);
}

TEST_F(EditorScreen, SaveAndLoadFailuresSaySoOnScreen) {
    place_block(0, 0.5);
    // No scn/ folder to write into.
    ce_curdir = (dir / "nowhere").string() + "/";
    key('s');
    type("rocket");
    key(key_enter);
    EXPECT_NE(message().find("Could not save (the old file is kept)"), std::string::npos)
        << message();
    key(key_esc);
    ce_curdir = dir.string() + "/";
    // A scene file without parts, and one that is gone by the time it is loaded.
    std::ofstream(dir / "scn" / "aaa_empty.scn") << "[sim]\nzoom=0.1\n";
    std::ofstream(dir / "scn" / "aab_gone.scn") << "[body]\n";
    const std::string before = read(dir / "scn" / "debris.scn");
    key('o'); // the list starts at the first file: aaa_empty.scn
    key(key_enter);
    EXPECT_NE(message().find("aaa_empty.scn: That file holds no parts"), std::string::npos)
        << message();
    fs::remove(dir / "scn" / "aab_gone.scn");
    key(231); // down to aab_gone.scn
    key(key_enter);
    EXPECT_NE(message().find("aab_gone.scn: Could not load"), std::string::npos) << message();
    key(key_esc);
    EXPECT_EQ(ed_live_parts(craft()), 1); // the craft is as it was
    EXPECT_EQ(read(dir / "scn" / "debris.scn"), before);
}

TEST_F(EditorScreen, MouseBuildsMovesAndViews) {
    // The palette's wheel, clicked twice onto the canvas, then a block dragged beside them.
    click(68, palette_y(6));
    click(px(0), py(0.5));
    click(px(3), py(0.5));
    click(1900, 1000, ssRight); // a right click ends placing
    EXPECT_EQ(ed_screen().tool, ed_tool::select);
    ASSERT_EQ(ed_live_parts(craft()), 2);
    click(68, palette_y(0));
    click(px(-4), py(3));
    key(key_esc);
    ASSERT_EQ(ed_live_parts(craft()), 3);
    EXPECT_EQ(craft().parts[2].pos.y, 3.0 - 0.0); // box corner on the grid: 2.5 .. 3.5
    // Drag the block so that it rests beside the first wheel: snapped flush to its box.
    mainevent(sdi_ev_move, px(-4), py(3), 0, 0);
    mainevent(sdi_ev_btn_down, px(-4), py(3), 0, ssLeft);
    mainevent(sdi_ev_move, px(-0.9), py(0.6), 0, ssLeft);
    mainevent(sdi_ev_btn_up, px(-0.9), py(0.6), 0, 0);
    EXPECT_DOUBLE_EQ(craft().parts[2].pos.x, -1.0);
    EXPECT_DOUBLE_EQ(craft().parts[2].pos.y, 0.5);
    EXPECT_NE(message().find("welded to 1 part"), std::string::npos) << message();
    // The wheel zooms, a right drag pans.
    const double ppm = 64;
    mainevent(sdi_ev_btn_down, 960, 540, 0, ssup);
    EXPECT_NEAR(ed_screen().ppm, ppm * 1.1, 1e-9);
    const vec2 c = ed_screen().centre;
    mainevent(sdi_ev_btn_down, 960, 540, 0, ssRight);
    mainevent(sdi_ev_move, 1060, 540, 0, ssRight);
    mainevent(sdi_ev_btn_up, 1060, 540, 0, 0);
    EXPECT_LT(ed_screen().centre.x, c.x);
    // Tool buttons: Undo (row 10) takes the drag back.
    click(tool_x(), palette_y(10));
    EXPECT_EQ(craft().parts[2].pos.x, -4.0);
}

TEST_F(EditorScreen, KeyboardAloneBuildsJoinsAndBindsKeys) {
    key('2'); // Block 2x1 at the cross
    key(key_enter);
    key('7'); // a wheel two metres right of the cross
    for (int i = 0; i < 8; ++i) key(230);
    key(key_enter);
    key(key_esc);
    ASSERT_EQ(ed_live_parts(craft()), 2);
    key('h');
    key(key_tab);
    key(key_enter); // first: the block
    key(key_tab);
    key(key_enter); // second: the wheel
    ASSERT_EQ(craft().hinges.size(), 1u);
    EXPECT_TRUE(craft().hinges[0].used);
    // The hinge is picked: k and K bind its keys; a key the motors ignore is refused.
    key('k');
    key('x');
    EXPECT_NE(message().find("would do nothing"), std::string::npos) << message();
    key('k');
    key('d');
    key('K');
    key('a');
    EXPECT_EQ(craft().hinges[0].fwd_key, "d");
    EXPECT_EQ(craft().hinges[0].bck_key, "a");
    EXPECT_NE(ed_screen().info.find("forward key d, backward key a"), std::string::npos)
        << ed_screen().info;
    // Two blocks side by side are welded; their weld's marker lies between their centres.
    key('1');
    for (int i = 0; i < 12; ++i) key(229); // the cross 3 m up
    key(key_enter);
    key(230);
    key(230);
    key(230);
    key(230);
    key(key_enter);
    key(key_esc);
    ASSERT_EQ(craft().links.size(), 1u);
    const vec2 a = craft().parts[2].pos, b = craft().parts[3].pos;
    click(px((a.x + b.x) / 2), py((a.y + b.y) / 2));
    EXPECT_EQ(ed_screen().pick, ed_pick::weld);
    key('k');
    key(key_tab);
    EXPECT_EQ(craft().links[0].key, "tab");
    EXPECT_NE(ed_screen().info.find("release key Tab"), std::string::npos) << ed_screen().info;
    // j walks the joints without the mouse: from the picked weld on to the hinge, and back.
    key('j');
    EXPECT_EQ(ed_screen().pick, ed_pick::hinge);
    key('j');
    EXPECT_EQ(ed_screen().pick, ed_pick::weld);
    // Esc leaves the weld, Tab picks a part; k then q makes q drop it.
    key(key_esc);
    key(key_tab);
    key('k');
    key('q');
    const int32_t p = ed_screen().picked;
    EXPECT_EQ(craft().parts[std::size_t(p)].elems[0].del_key, "q");
    // Keys that mean nothing in build mode say so; Esc never quits.
    key('u');
    EXPECT_NE(message().find("does nothing in build mode"), std::string::npos);
    key(key_esc);
    key(key_esc);
    mainevent(sdi_ev_key_up, 0, 0, key_esc, 0);
    EXPECT_TRUE(editor_active());
    // z undoes every edit back to the empty craft.
    while (!ed_screen().history.done.empty()) key('z');
    EXPECT_EQ(ed_live_parts(craft()), 0);
    key('z');
    EXPECT_EQ(message(), "Nothing to undo");
}

TEST_F(EditorScreen, LaunchFromTheScreenLeavesRunningWithTheCraftTracked) {
    place_block(0, 0.5);
    const std::size_t objects = ob.size();
    running = false;
    key('l');
    EXPECT_FALSE(editor_active());
    EXPECT_TRUE(running);
    EXPECT_EQ(ob.size(), objects + 1);
    int32_t o = -1, e = -1;
    ASSERT_TRUE(id_to_ne(trk_id, o, e));
    EXPECT_EQ(std::size_t(o), objects);
    key('b');
    ed_screen() = ed_screen_rec{};
    key('l');
    EXPECT_TRUE(editor_active()); // nothing to launch
    EXPECT_NE(message().find("Nothing to launch"), std::string::npos);
}

TEST_F(EditorScreen, EveryButtonIsOnScreenAndWorksFrom640x480Up) {
    for (const auto& [w, h] :
         {std::pair{640, 480}, std::pair{800, 480}, std::pair{800, 600}, std::pair{1280, 720},
          std::pair{1920, 1080}, std::pair{2560, 1440}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        mainevent(app_ev_reshape, w, h, 0, 0);
        maintim_32(0.0, 0.02); // lays the screen out for the new size
        ASSERT_TRUE(editor_active());
        // Palette entries (left column, from the top) choose their part.
        for (int k = 0; k < int(ed_palette().size()); ++k) {
            const std::int32_t y = palette_y(k);
            ASSERT_LT(y + 10, h - 36) << k; // above the info and message lines
            click(68, y);
            EXPECT_EQ(ed_screen().kind, k) << k;
            EXPECT_EQ(ed_screen().tool, ed_tool::place) << k;
        }
        key(key_esc);
        // The tools (right column): Help is the last row, Weld the second.
        const std::int32_t tx = w - 128 - 4 + 64;
        ASSERT_LT(palette_y(17) + 10, h - 36);
        click(tx, palette_y(1));
        EXPECT_EQ(ed_screen().tool, ed_tool::weld);
        click(tx, palette_y(0));
        EXPECT_EQ(ed_screen().tool, ed_tool::select);
        click(tx, palette_y(17));
        EXPECT_TRUE(ed_screen().help);
        key(key_esc);
        EXPECT_FALSE(ed_screen().help);
        // The dialogs sit inside the screen.
        key('s');
        maintim_32(0.0, 0.02);
        click(w / 2, h / 2 - 46 + 26 + 10); // the name field takes the name
        type("x");
        key(key_enter);
        EXPECT_NE(message().find("Nothing to save"), std::string::npos) << message();
        key(key_esc);
        key('o');
        key(key_esc);
        EXPECT_EQ(message(), "Cancelled");
    }
    mainevent(app_ev_reshape, 1920, 1080, 0, 0);
}

// Every record that joins parts joins live ones (undo and redo keep joints and parts in step).
template <class R>
void expect_joined_live(const ed_craft_rec& c, const std::vector<R>& recs, const char* what,
                        int step) {
    for (const R& r : recs)
        if (r.used) {
            EXPECT_TRUE(ed_part_live(c, r.ob_a) && ed_part_live(c, r.ob_b))
                << what << " at " << step;
        }
}

TEST_F(EditorScreen, ARandomSessionKeepsTheCraftConsistentAndSavesClean) {
    // A fixed sequence of pseudo-random presses, clicks, drags and wheel turns over the whole
    // screen: palette, tools, dialogs and canvas alike.
    std::uint32_t seed = 12345;
    const auto next = [&](std::uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    const std::uint16_t keys[] = {'1', '2', '3', '5', '6', '7', '0', 'e', 'f', 13,  9,   'r', 'R',
                                  'm', 127, 'w', 'h', 'p', 'v', 'k', 'K', 'd', 'q', 'z', 'y', '+',
                                  '-', '<', '>', '[', ']', 't', 'g', 's', 'o', 'n', 27,  228, 229,
                                  230, 231, 'x', '?', 129, 232, 233, 'a', 'j', 'l', 'b'};
    for (int step = 0; step < 3000; ++step) {
        const std::uint32_t what = next(10);
        const std::int32_t x = std::int32_t(next(1920)), y = std::int32_t(next(1080));
        if (what < 5) {
            key(keys[next(sizeof keys / sizeof keys[0])]);
        } else if (what < 8) {
            click(x, y);
        } else if (what < 9) {
            mainevent(sdi_ev_btn_down, x, y, 0, ssLeft);
            mainevent(sdi_ev_move, x + std::int32_t(next(200)) - 100,
                      y + std::int32_t(next(200)) - 100, 0, ssLeft);
            mainevent(sdi_ev_btn_up, x, y, 0, 0);
        } else {
            mainevent(sdi_ev_btn_down, x, y, 0, next(2) ? ssup : ssdown);
        }
        if (step % 100 == 0) maintim_32(0.0, 0.02);
        if (!editor_active()) key('b'); // Leave and Launch end build mode: come back
        ASSERT_TRUE(editor_active());
        const ed_craft_rec& c = craft();
        expect_joined_live(c, c.hinges, "hinge", step);
        expect_joined_live(c, c.springs, "spring", step);
        expect_joined_live(c, c.links, "link", step);
        if (HasFailure()) break;
    }
    key(27);
    key(27);
    key(27);
    // The session did build something (the sequence is fixed: this is no accident).
    EXPECT_GT(ed_screen().history.done.size(), 50u);
    // Whatever it built saves as a clean scene file and reads back the same.
    if (ed_live_parts(craft()) > 0) {
        const ed_file_result r = ed_save(craft(), dir.string() + "/scn/", "monkey", true);
        ASSERT_TRUE(r.ok) << r.message;
        std::ostringstream findings;
        EXPECT_EQ(check_scene_file((dir / "scn" / "monkey.scn").string(), findings), 0)
            << findings.str();
        ed_craft_rec back;
        ASSERT_TRUE(ed_load((dir / "scn" / "monkey.scn").string(), back).ok);
        EXPECT_EQ(ed_live_parts(back), ed_live_parts(craft()));
    }
    // Undo takes every edit back.
    while (!ed_screen().history.done.empty()) key('z');
    EXPECT_EQ(ed_live_parts(craft()), 0);
}

} // namespace
