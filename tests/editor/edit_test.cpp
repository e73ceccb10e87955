// Edit commands as a table: each case builds a small craft through the commands, does one
// edit and checks the resulting records; then undo must give back exactly the records before
// the edit and redo exactly those after it. Refused edits change nothing and add no command.
#include "editor_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

using namespace ed_test;

// One turn of ed_rotate in radians. The rows below expect twelve of them to make a half turn, so
// one step is 15 degrees.
constexpr double step = ed_turn_step;

// A craft together with the history its commands went into. The setups return it by value, so a
// case can change its copy without touching another case.
struct setup_rec {
    ed_craft_rec c;
    ed_history h;
    // Looks the kind up by its palette name. ASSERT_TRUE needs a function returning void, and on
    // failure it leaves just this helper: the calling setup carries on with the part missing.
    void place(const char* kind, vec2 at, bool grid = true) {
        ASSERT_TRUE(ed_place(c, h, kind_of(kind), at, grid).ok) << kind;
    }
};

// Crafts the cases start from.
setup_rec block() {
    // The centre is half a unit up, so the box covers x -0.5 to 0.5 and y 0 to 1 and rests on the
    // pad.
    setup_rec s;
    s.place("Block 1x1", {0, 0.5});
    return s;
}
// The second block shares the edge x = 0.5 with the first, so placing it also welds the two. That
// weld is links[0], the index the weld key rows use.
setup_rec two_blocks() {
    setup_rec s = block();
    s.place("Block 1x1", {1, 0.5});
    return s;
}
// The boxes end at x = 0.5 and start again at 2.5, so no weld is made. The centres are 3 apart,
// which the spring rows take as the rest length.
setup_rec apart() {
    setup_rec s = block();
    s.place("Block 1x1", {3, 0.5});
    return s;
}
// The block reaches from x = -1 to 1 and the wheel, of radius 0.5, touches it at x = 1. They come
// out welded, the block as part 0 and the wheel as part 1.
setup_rec block_and_wheel() {
    setup_rec s;
    s.place("Block 2x1", {0, 0.5});
    s.place("Wheel", {1.5, 0.5});
    return s;
}
// Parts 0 and 2 do not touch; they hang together through part 1 alone.
setup_rec chain() {
    setup_rec s = two_blocks();
    s.place("Block 1x1", {2, 0.5});
    return s;
}
// An outline without left-right symmetry, so that a mirror shows in its corners and a turn changes
// its box.
setup_rec triangle() {
    setup_rec s;
    s.place("Triangle", {0, 0.5});
    return s;
}
setup_rec engine() {
    setup_rec s;
    s.place("Tank engine", {0, 1});
    return s;
}
// Hinging the touching pair trades their placement weld for hinges[0]. EXPECT is used because
// ASSERT cannot be used in a function that returns a value.
setup_rec hinged() {
    setup_rec s = block_and_wheel();
    EXPECT_TRUE(ed_hinge(s.c, s.h, 0, 1).ok);
    return s;
}
// The pair is joined by springs[0] alone, with no weld beside it, at a rest length of 3.
setup_rec sprung() {
    setup_rec s = apart();
    EXPECT_TRUE(ed_spring(s.c, s.h, 0, 1).ok);
    return s;
}

using check_fn = std::function<void(const ed_craft_rec&)>;

// One row of the table. The loop in the first test does the comparing of records before and after,
// so a row states only what is particular to its edit.
struct edit_case {
    const char* name;
    // A plain function pointer: the named setups fit as they are, and so does a lambda that
    // captures nothing. It is called once for a row and builds a new craft.
    setup_rec (*setup)();
    std::function<ed_result(ed_craft_rec&, ed_history&)> edit;
    bool ok;        // the edit is done (false: refused)
    // Runs twice, after the edit and again after undo and redo, so it must read the craft without
    // relying on how often it is called. Refused rows pass nullptr.
    check_fn check; // facts about the records after the edit
};

// The tolerance is far below any grid or edge distance, so a position that was not snapped fails.
// The text says which value was wrong.
void near(vec2 got, vec2 want, const char* what) {
    EXPECT_NEAR(got.x, want.x, 1e-12) << what;
    EXPECT_NEAR(got.y, want.y, 1e-12) << what;
}

// First element of part i, where the shape, turn, keys and engine values of these parts are read.
// The index is not checked, and the reference lasts only until the craft's vectors change.
const ob_elem_rec& elem(const ed_craft_rec& c, int i) { return c.parts[std::size_t(i)].elems[0]; }

// Built on the first call and kept from then on. Rows do not depend on each other's order, since
// each starts from a craft of its own.
const std::vector<edit_case>& cases() {
    static const std::vector<edit_case> rows = {
        {"place snaps its box corner to the grid", [] { return setup_rec{}; },
         [](ed_craft_rec& c, ed_history& h) {
             // The lower left corner would be at (-0.4, 0.12). It snaps to (-0.5, 0), which puts
             // the centre at (0, 0.5).
             return ed_place(c, h, kind_of("Block 1x1"), {0.1, 0.62}, true);
         },
         true,
         [](const ed_craft_rec& c) {
             // Stops the check here if there is no part, before parts[0] is read.
             ASSERT_EQ(c.parts.size(), 1u);
             near(c.parts[0].pos, {0.0, 0.5}, "pos");
             EXPECT_EQ(elem(c, 0).type, elem_quad);
             EXPECT_EQ(c.parts[0].angle, 0.0);
         }},
        {"place below the pad is lifted onto it", [] { return setup_rec{}; },
         [](ed_craft_rec& c, ed_history& h) {
             // The wheel's radius is 0.5, so a centre asked for at -3 ends at 0.5 with the rim on
             // y = 0. The x value is already on the grid and stays.
             return ed_place(c, h, kind_of("Wheel"), {2, -3}, true);
         },
         true,
         [](const ed_craft_rec& c) {
             near(c.parts[0].pos, {2.0, 0.5}, "pos");
         }},
        {"place beside a part welds it", block,
         [](ed_craft_rec& c, ed_history& h) {
             // The corner (0.55, 0.1) snaps to (0.5, 0), so the new block meets the first one edge
             // to edge and is welded.
             return ed_place(c, h, kind_of("Block 1x1"), {1.05, 0.6}, true);
         },
         true,
         [](const ed_craft_rec& c) {
             near(c.parts[1].pos, {1.0, 0.5}, "pos");
             ASSERT_EQ(c.links.size(), 1u);
             EXPECT_TRUE(c.links[0].used);
             // The row does not fix which of the two parts is recorded as ob_a, so the smaller and
             // the larger index are compared.
             EXPECT_EQ(std::min(c.links[0].ob_a, c.links[0].ob_b), 0);
             EXPECT_EQ(std::max(c.links[0].ob_a, c.links[0].ob_b), 1);
         }},
        {"place without grid snaps to edges", block,
         [](ed_craft_rec& c, ed_history& h) {
             // With the grid off, the left edge at 0.62 is drawn to the neighbour's right edge at
             // 0.5, and the bottom at 0.07 goes down to 0.
             return ed_place(c, h, kind_of("Block 1x1"), {1.12, 0.57}, false);
         },
         true,
         [](const ed_craft_rec& c) {
             near(c.parts[1].pos, {1.0, 0.5}, "pos");
             EXPECT_EQ(live_links(c), 1);
         }},
        {"place apart welds nothing", block,
         [](ed_craft_rec& c, ed_history& h) {
             // The snapped block starts 2 units beyond the first one's edge, too far for a weld.
             return ed_place(c, h, kind_of("Block 1x1"), {3, 0.5}, true);
         },
         true, [](const ed_craft_rec& c) { EXPECT_EQ(live_links(c), 0); }},
        {"place of no kind is refused", block,
         [](ed_craft_rec& c, ed_history& h) {
             return ed_place(c, h, -1, {3, 0.5}, true);
         },
         false, nullptr},
        {"move snaps and drops the weld it leaves", two_blocks,
         [](ed_craft_rec& c, ed_history& h) {
             // The corner (2.6, -0.05) snaps to (2.5, 0). The two blocks no longer touch, so the
             // weld between them goes out of use as part of the same command.
             return ed_move(c, h, 1, {3.1, 0.45}, true);
         },
         true,
         [](const ed_craft_rec& c) {
             near(c.parts[1].pos, {3.0, 0.5}, "pos");
             EXPECT_EQ(live_links(c), 0);
         }},
        {"move next to a part welds it", apart,
         [](ed_craft_rec& c, ed_history& h) {
             // The block lands with its corner (0.5, 1) on the upper right corner of the first
             // block. Meeting in a single point is enough for a weld.
             return ed_move(c, h, 1, {0.9, 1.4}, true);
         },
         true,
         [](const ed_craft_rec& c) {
             near(c.parts[1].pos, {1.0, 1.5}, "pos");
             EXPECT_EQ(live_links(c), 1);
         }},
        {"move onto its own place is refused", block,
         [](ed_craft_rec& c, ed_history& h) {
             // The target snaps back to (0, 0.5), where the block already is. A move that changes
             // nothing is refused, so it leaves no empty step to undo.
             return ed_move(c, h, 0, {0.02, 0.51}, true);
         },
         false, nullptr},
        {"move of a deleted part is refused",
         [] {
             // The deleted part keeps its place in the list, so index 0 is still in range and the
             // refusal has to come from the part being out of use.
             setup_rec s = block();
             ed_delete(s.c, s.h, 0);
             return s;
         },
         [](ed_craft_rec& c, ed_history& h) {
             return ed_move(c, h, 0, {3, 3}, true);
         },
         false, nullptr},
        {"rotate turns by one step and snaps again", triangle,
         [](ed_craft_rec& c, ed_history& h) { return ed_rotate(c, h, 0, 1, true); }, true,
         [](const ed_craft_rec& c) {
             // The turn is kept in the element's angle; the corners in surf stay as they were.
             EXPECT_DOUBLE_EQ(elem(c, 0).ang, step);
             // Turning changes the extent of the box, which is why the part has to be snapped
             // again after the turn.
             const ed_box b = ed_part_box(c.parts[0]);
             EXPECT_NEAR(b.lo.y, 0.0, 1e-9); // still resting on the pad
             // std::remainder gives the signed distance to the nearest grid line. A value a hair
             // below a line therefore counts as close to 0, where fmod would give almost a whole
             // grid step.
             EXPECT_NEAR(std::remainder(b.lo.x, ed_grid), 0.0, 1e-9);
         }},
        {"rotate back goes negative", triangle,
         [](ed_craft_rec& c, ed_history& h) { return ed_rotate(c, h, 0, -1, true); }, true,
         [](const ed_craft_rec& c) { EXPECT_DOUBLE_EQ(elem(c, 0).ang, -step); }},
        {"rotate twelve steps is a half turn", triangle,
         [](ed_craft_rec& c, ed_history& h) { return ed_rotate(c, h, 0, 12, true); }, true,
         [](const ed_craft_rec& c) { EXPECT_NEAR(std::fabs(elem(c, 0).ang), M_PI, 1e-12); }},
        {"rotate a wheel is refused", block_and_wheel,
         [](ed_craft_rec& c, ed_history& h) { return ed_rotate(c, h, 1, 1, true); }, false,
         nullptr},
        {"mirror flips the outline and keeps it counter-clockwise",
         [] {
             // Turned by one step first, so that there is an angle whose sign the mirror has to
             // change.
             setup_rec s = triangle();
             ed_rotate(s.c, s.h, 0, 1, true);
             return s;
         },
         [](ed_craft_rec& c, ed_history& h) { return ed_mirror(c, h, 0); }, true,
         [](const ed_craft_rec& c) {
             // Flipping x alone would reverse the direction in which the corners run, so the
             // mirror also reverses their order. The last corner becomes the first.
             const aomvec2& s = elem(c, 0).surf;
             ASSERT_EQ(s.size(), 3u);
             EXPECT_EQ(s[0].x, 0.5f); // (-0.5, 0.5) mirrored, now first
             EXPECT_EQ(s[0].y, 0.5f);
             EXPECT_EQ(s[1].x, -0.5f);
             EXPECT_EQ(s[2].x, 0.5f);
             // The sum gives twice the signed area of the outline, which is positive when the
             // corners run counter-clockwise. A flip that kept the old order would make it
             // negative.
             double area = 0;
             for (std::size_t i = 0; i < 3; ++i)
                 area += double(s[i].x) * s[(i + 1) % 3].y - double(s[(i + 1) % 3].x) * s[i].y;
             EXPECT_GT(area, 0);
             // A turn to the left seen in a mirror is a turn to the right, so the angle changes
             // sign along with the outline.
             EXPECT_DOUBLE_EQ(elem(c, 0).ang, -step);
         }},
        {"mirror a wheel is refused", block_and_wheel,
         [](ed_craft_rec& c, ed_history& h) { return ed_mirror(c, h, 1); }, false, nullptr},
        {"delete takes the part and its welds out of use", two_blocks,
         [](ed_craft_rec& c, ed_history& h) { return ed_delete(c, h, 1); }, true,
         [](const ed_craft_rec& c) {
             // The part is marked out of use and stays in the list, so the other parts and the
             // joins that name them by index remain valid.
             EXPECT_FALSE(c.parts[1].used);
             EXPECT_TRUE(c.parts[0].used);
             EXPECT_EQ(live_links(c), 0);
             EXPECT_EQ(c.links.size(), 1u); // out of use, not removed
         }},
        {"delete takes its hinge too", hinged,
         [](ed_craft_rec& c, ed_history& h) { return ed_delete(c, h, 0); }, true,
         [](const ed_craft_rec& c) { EXPECT_FALSE(c.hinges[0].used); }},
        {"delete of nothing is refused", block,
         [](ed_craft_rec& c, ed_history& h) { return ed_delete(c, h, 7); }, false, nullptr},
        {"weld joins two parts apart", apart,
         [](ed_craft_rec& c, ed_history& h) { return ed_weld(c, h, 0, 1); }, true,
         [](const ed_craft_rec& c) { EXPECT_TRUE(ed_welded(c, 0, 1)); }},
        {"weld on welded parts removes the weld", two_blocks,
         [](ed_craft_rec& c, ed_history& h) { return ed_weld(c, h, 1, 0); }, true,
         [](const ed_craft_rec& c) {
             // The setup's pair is named here as 1 and 0: a weld is found whichever way round its
             // parts are given.
             EXPECT_FALSE(ed_welded(c, 0, 1));
             EXPECT_EQ(live_links(c), 0);
         }},
        {"weld of a part to itself is refused", apart,
         [](ed_craft_rec& c, ed_history& h) { return ed_weld(c, h, 1, 1); }, false, nullptr},
        {"weld over a hinge is refused", hinged,
         [](ed_craft_rec& c, ed_history& h) { return ed_weld(c, h, 0, 1); }, false, nullptr},
        {"hinge replaces the weld of touching parts", block_and_wheel,
         [](ed_craft_rec& c, ed_history& h) { return ed_hinge(c, h, 0, 1); }, true,
         [](const ed_craft_rec& c) {
             // The weld made by placement would hold the pair rigid, so the hinge takes it out of
             // use within the same command.
             EXPECT_EQ(live_links(c), 0);
             ASSERT_EQ(c.hinges.size(), 1u);
             const hinge_rec& r = c.hinges[0];
             EXPECT_TRUE(r.used);
             EXPECT_EQ(r.ob_a, 0);
             EXPECT_EQ(r.ob_b, 1);
             // The anchor is measured from part a: the wheel's centre (1.5, 0.5) less the block's
             // centre (0, 0.5) gives (1.5, 0).
             near(r.pos, {1.5, 0.0}, "anchor at the wheel's centre, from the block");
             EXPECT_EQ(r.motor_speed, ed_hinge_speed);
             EXPECT_EQ(r.motor_torque, ed_hinge_torque);
             // Speed and torque get their defaults at once, but the motor itself starts switched
             // off.
             EXPECT_FALSE(r.motor);
         }},
        {"hinge again removes it", hinged,
         [](ed_craft_rec& c, ed_history& h) { return ed_hinge(c, h, 1, 0); }, true,
         [](const ed_craft_rec& c) { EXPECT_FALSE(c.hinges[0].used); }},
        {"hinge on parts welded through a third is refused", chain,
         [](ed_craft_rec& c, ed_history& h) { return ed_hinge(c, h, 0, 2); }, false, nullptr},
        {"hinge on a sprung pair is refused", sprung,
         [](ed_craft_rec& c, ed_history& h) { return ed_hinge(c, h, 0, 1); }, false, nullptr},
        {"spring rests at the centres' distance", apart,
         [](ed_craft_rec& c, ed_history& h) { return ed_spring(c, h, 0, 1); }, true,
         [](const ed_craft_rec& c) {
             ASSERT_EQ(c.springs.size(), 1u);
             // The centres lie at x = 0 and x = 3 at the same height, so the spring is at rest as
             // it is made.
             EXPECT_DOUBLE_EQ(c.springs[0].len, 3.0);
             EXPECT_EQ(c.springs[0].k, ed_spring_k);
             EXPECT_EQ(c.springs[0].damp, ed_spring_damp);
             // The ends are offsets from each part's own centre, so zero on both sides means
             // centre to centre.
             near(c.springs[0].pos_a, {0, 0}, "pos_a");
             near(c.springs[0].pos_b, {0, 0}, "pos_b");
         }},
        {"spring on touching parts drops their weld", two_blocks,
         [](ed_craft_rec& c, ed_history& h) { return ed_spring(c, h, 0, 1); }, true,
         [](const ed_craft_rec& c) {
             // A weld left in place would keep the distance fixed and the spring could not work.
             EXPECT_EQ(live_links(c), 0);
             EXPECT_TRUE(c.springs[0].used);
         }},
        {"spring again removes it", sprung,
         [](ed_craft_rec& c, ed_history& h) { return ed_spring(c, h, 0, 1); }, true,
         [](const ed_craft_rec& c) { EXPECT_FALSE(c.springs[0].used); }},
        {"spring on a hinged pair is refused", hinged,
         [](ed_craft_rec& c, ed_history& h) { return ed_spring(c, h, 0, 1); }, false, nullptr},
        {"key binds the part's drop key", block,
         [](ed_craft_rec& c, ed_history& h) { return ed_set_part_key(c, h, 0, "q"); }, true,
         [](const ed_craft_rec& c) { EXPECT_EQ(elem(c, 0).del_key, "q"); }},
        {"key clears the decoupler's key",
         [] {
             // A decoupler comes with a drop key already set, so clearing it is a real change and
             // counts as a command.
             setup_rec s;
             s.place("Decoupler", {0, 0.2});
             return s;
         },
         [](ed_craft_rec& c, ed_history& h) { return ed_set_part_key(c, h, 0, ""); }, true,
         [](const ed_craft_rec& c) { EXPECT_EQ(elem(c, 0).del_key, ""); }},
        {"key the game ignores is refused", block,
         [](ed_craft_rec& c, ed_history& h) { return ed_set_part_key(c, h, 0, "e"); }, false,
         nullptr},
        {"key already bound is refused",
         [] {
             // A new decoupler already has the key "1". Binding it again would change nothing and
             // is refused.
             setup_rec s;
             s.place("Decoupler", {0, 0.2});
             return s;
         },
         [](ed_craft_rec& c, ed_history& h) { return ed_set_part_key(c, h, 0, "1"); }, false,
         nullptr},
        {"weld release key", two_blocks,
         [](ed_craft_rec& c, ed_history& h) { return ed_set_weld_key(c, h, 0, "tab"); }, true,
         [](const ed_craft_rec& c) { EXPECT_EQ(c.links[0].key, "tab"); }},
        {"weld key the game never sends is refused", two_blocks,
         [](ed_craft_rec& c, ed_history& h) { return ed_set_weld_key(c, h, 0, "d"); }, false,
         nullptr},
        {"weld key on a removed weld is refused",
         [] {
             // A second ed_weld on the pair removes the weld that placement made. links[0] still
             // exists but is out of use, and a key on it is refused.
             setup_rec s = two_blocks();
             ed_weld(s.c, s.h, 0, 1);
             return s;
         },
         [](ed_craft_rec& c, ed_history& h) { return ed_set_weld_key(c, h, 0, "q"); }, false,
         nullptr},
        {"hinge forward key", hinged,
         [](ed_craft_rec& c, ed_history& h) { return ed_set_hinge_key(c, h, 0, true, "d"); }, true,
         [](const ed_craft_rec& c) {
             // The flag picks the direction: true sets the forward key and leaves the backward one
             // empty.
             EXPECT_EQ(c.hinges[0].fwd_key, "d");
             EXPECT_EQ(c.hinges[0].bck_key, "");
         }},
        {"hinge backward key", hinged,
         [](ed_craft_rec& c, ed_history& h) { return ed_set_hinge_key(c, h, 0, false, "a"); }, true,
         [](const ed_craft_rec& c) { EXPECT_EQ(c.hinges[0].bck_key, "a"); }},
        {"hinge key the motors ignore is refused", hinged,
         [](ed_craft_rec& c, ed_history& h) { return ed_set_hinge_key(c, h, 0, true, "x"); }, false,
         nullptr},
        {"hinge key on a removed hinge is refused",
         [] {
             // Hinging the same pair again takes the hinge away, so hinges[0] is there but out of
             // use.
             setup_rec s = hinged();
             ed_hinge(s.c, s.h, 0, 1);
             return s;
         },
         [](ed_craft_rec& c, ed_history& h) { return ed_set_hinge_key(c, h, 0, true, "d"); }, false,
         nullptr},
        {"tune a hinge", hinged,
         [](ed_craft_rec& c, ed_history& h) { return ed_tune_hinge(c, h, 0, -1.0, 2.0); }, true,
         [](const ed_craft_rec& c) {
             // The speed argument is added and the torque argument is a factor, so -1.0 and 2.0
             // mean one unit slower and twice as strong.
             EXPECT_EQ(c.hinges[0].motor_speed, ed_hinge_speed - 1.0);
             EXPECT_EQ(c.hinges[0].motor_torque, ed_hinge_torque * 2.0);
         }},
        {"tune a spring", sprung,
         [](ed_craft_rec& c, ed_history& h) { return ed_tune_spring(c, h, 0, 1.25, -0.25); }, true,
         [](const ed_craft_rec& c) {
             // Stiffness is scaled and length is shifted: 3.0 - 0.25 = 2.75.
             EXPECT_EQ(c.springs[0].k, ed_spring_k * 1.25);
             EXPECT_EQ(c.springs[0].len, 2.75);
         }},
        {"tune a spring's damping", sprung,
         [](ed_craft_rec& c, ed_history& h) { return ed_tune_spring(c, h, 0, 1.0, 0.0, 1.5); },
         true,
         [](const ed_craft_rec& c) {
             // The last argument scales the damping. The factor 1.0 and the shift 0.0 before it
             // leave stiffness and length alone.
             EXPECT_EQ(c.springs[0].damp, ed_spring_damp * 1.5);
             EXPECT_EQ(c.springs[0].k, ed_spring_k);
         }},
        {"an undamped spring gets the default damping",
         [] {
             setup_rec s = sprung();
             for (int i = 0; i < 40; ++i) ed_tune_spring(s.c, s.h, 0, 1.0, 0.0, 0.1);
             // Written straight into the record, past the history. The loop takes its "before"
             // text after this, so undo has to bring back exactly 0.0. Scaling zero would give
             // zero again, which is why the command falls back to the default damping.
             s.c.springs[0].damp = 0.0;
             return s;
         },
         [](ed_craft_rec& c, ed_history& h) { return ed_tune_spring(c, h, 0, 1.0, 0.0, 1.5); },
         true, [](const ed_craft_rec& c) { EXPECT_EQ(c.springs[0].damp, ed_spring_damp); }},
        {"place an engine with its thrust, key and fuel", [] { return setup_rec{}; },
         [](ed_craft_rec& c, ed_history& h) {
             return ed_place(c, h, kind_of("Engine"), {0, 0}, true);
         },
         true,
         [](const ed_craft_rec& c) {
             // Thrust, burn key and fuel are filled in by placing the part, with no further
             // command. The centre asked for at y = 0 is raised to 0.5 so that the box stands on
             // the pad.
             const ob_elem_rec& e = elem(c, 0);
             EXPECT_GT(e.thrust, 0.0);
             EXPECT_EQ(e.thr_key, "e");
             EXPECT_GT(e.fuel, 0.0);
             near(c.parts[0].pos, {0, 0.5}, "pos");
         }},
        {"engine burn key", engine,
         [](ed_craft_rec& c, ed_history& h) { return ed_set_engine_key(c, h, 0, "r"); }, true,
         [](const ed_craft_rec& c) { EXPECT_EQ(elem(c, 0).thr_key, "r"); }},
        {"engine burn key the engines ignore is refused", engine,
         [](ed_craft_rec& c, ed_history& h) { return ed_set_engine_key(c, h, 0, "x"); }, false,
         nullptr},
        {"engine without a burn key is refused", engine,
         [](ed_craft_rec& c, ed_history& h) { return ed_set_engine_key(c, h, 0, ""); }, false,
         nullptr},
        {"burn key on a block is refused", block,
         [](ed_craft_rec& c, ed_history& h) { return ed_set_engine_key(c, h, 0, "e"); }, false,
         nullptr},
        {"tune an engine", engine,
         [](ed_craft_rec& c, ed_history& h) { return ed_tune_engine(c, h, 0, 1.25, -5.0); }, true,
         [](const ed_craft_rec& c) {
             // The expected values come from the palette entry, so the row holds when the
             // palette's numbers change. Thrust is scaled and fuel is shifted.
             const ed_part_kind& k = ed_palette()[std::size_t(kind_of("Tank engine"))];
             EXPECT_EQ(elem(c, 0).thrust, k.thrust * 1.25);
             EXPECT_EQ(elem(c, 0).fuel, k.fuel - 5.0);
         }},
        {"tune a block as an engine is refused", block,
         [](ed_craft_rec& c, ed_history& h) { return ed_tune_engine(c, h, 0, 1.25, 0.0); }, false,
         nullptr},
        {"track a part", two_blocks,
         [](ed_craft_rec& c, ed_history& h) { return ed_set_track(c, h, 1); }, true,
         [](const ed_craft_rec& c) { EXPECT_EQ(c.track, 1); }},
        {"track the tracked part again is refused",
         [] {
             // Part 1 is tracked already, so the edit under test has nothing to change.
             setup_rec s = two_blocks();
             ed_set_track(s.c, s.h, 1);
             return s;
         },
         [](ed_craft_rec& c, ed_history& h) { return ed_set_track(c, h, 1); }, false, nullptr},
        {"replace puts the old craft out of use", hinged,
         [](ed_craft_rec& c, ed_history& h) {
             // The other craft is built with a history of its own, so that its placement does not
             // count as a command of the craft under test.
             ed_craft_rec other;
             ed_history scratch;
             ed_place(other, scratch, kind_of("Wheel"), {5, 0.5}, true);
             other.track = 0;
             return ed_replace(c, h, other, "Loaded");
         },
         true,
         [](const ed_craft_rec& c) {
             EXPECT_EQ(ed_live_parts(c), 1);
             EXPECT_FALSE(c.hinges[0].used);
             // The new parts are added behind the old parts 0 and 1. The loaded craft's index 0
             // therefore becomes 2, and the tracked part has to be shifted in the same way.
             EXPECT_EQ(c.track, 2);
             near(c.parts[2].pos, {5, 0.5}, "pos");
         }},
    };
    return rows;
}

// Takes the craft's text before and after each edit and compares whole texts, so a change to a
// field the row does not mention is noticed too.
TEST(EditCommands, EachEditChangesTheRecordsAndUndoRedoRestoreThemExactly) {
    for (const edit_case& row : cases()) {
        SCOPED_TRACE(row.name);
        setup_rec s = row.setup();
        const std::string before = records(s.c);
        // The setup's own commands are in the history already, so the count is compared with this
        // start value and not with zero.
        const std::size_t commands = s.h.done.size();
        const ed_result r = row.edit(s.c, s.h);
        EXPECT_EQ(r.ok, row.ok) << r.message;
        EXPECT_FALSE(r.message.empty()); // the player always learns what happened
        const std::string after = records(s.c);
        if (!row.ok) {
            // A refusal may come after some steps were taken, so both the records and the number
            // of commands must be as before.
            EXPECT_EQ(after, before);
            EXPECT_EQ(s.h.done.size(), commands);
            continue;
        }
        EXPECT_NE(after, before);
        // One edit is one command, even when it moves a part and changes its welds, so a single
        // undo takes all of it back.
        EXPECT_EQ(s.h.done.size(), commands + 1);
        EXPECT_TRUE(s.h.undone.empty());
        if (row.check) row.check(s.c);
        // Fatal on failure: without a working undo the comparisons after it mean nothing. The
        // whole table ends here, not just this row.
        ASSERT_TRUE(ed_undo(s.c, s.h));
        EXPECT_EQ(records(s.c), before);
        ASSERT_TRUE(ed_redo(s.c, s.h));
        EXPECT_EQ(records(s.c), after);
        if (row.check) row.check(s.c);
    }
}

// Entry i of states is the craft's text after i edits, so undo walks down the list and redo walks
// up it.
TEST(EditCommands, UndoWalksBackThroughEveryEditAndANewEditEndsRedo) {
    setup_rec s;
    std::vector<std::string> states = {records(s.c)};
    s.place("Block 2x1", {0, 0.5});
    states.push_back(records(s.c));
    s.place("Wheel", {1.5, 0.5});
    states.push_back(records(s.c));
    ASSERT_TRUE(ed_hinge(s.c, s.h, 0, 1).ok);
    states.push_back(records(s.c));
    ASSERT_TRUE(ed_set_hinge_key(s.c, s.h, 0, true, "d").ok);
    states.push_back(records(s.c));
    ASSERT_TRUE(ed_move(s.c, s.h, 0, {-2, 2}, true).ok);
    states.push_back(records(s.c));
    // Stops at i = 1, so the unsigned index does not wrap and states[i - 1] stays in range.
    for (std::size_t i = states.size() - 1; i > 0; --i) {
        ASSERT_TRUE(ed_undo(s.c, s.h));
        EXPECT_EQ(records(s.c), states[i - 1]) << i;
    }
    // With nothing left to undo the call reports false and leaves the craft as it is.
    EXPECT_FALSE(ed_undo(s.c, s.h));
    EXPECT_EQ(records(s.c), states[0]);
    for (std::size_t i = 1; i < states.size(); ++i) {
        ASSERT_TRUE(ed_redo(s.c, s.h));
        EXPECT_EQ(records(s.c), states[i]) << i;
    }
    EXPECT_FALSE(ed_redo(s.c, s.h));
    // Two undone edits are now waiting for redo. Placing the triangle must discard both, as they
    // were made from a craft that no longer exists.
    ed_undo(s.c, s.h);
    ed_undo(s.c, s.h);
    s.place("Triangle", {-4, 0.5});
    EXPECT_FALSE(ed_redo(s.c, s.h)); // a new edit drops what was undone
}

TEST(EditCommands, RefusedPairEditsUndoTheirOwnFirstSteps) {
    // A hinge between parts welded through a third first drops their direct weld, then finds
    // them still welded and refuses: the dropped weld must be back.
    setup_rec s = chain();
    // Parts 0 and 2 do not touch, but a weld by hand joins parts at any distance. Without it the
    // hinge would have no weld to drop before it refuses.
    ASSERT_TRUE(ed_weld(s.c, s.h, 0, 2).ok); // a direct weld besides the chain
    const std::string before = records(s.c);
    const ed_result r = ed_hinge(s.c, s.h, 0, 2);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(records(s.c), before);
}

TEST(EditGeometry, TouchingAndContainment) {
    // Two kinds with their centres, and whether they count as touching.
    struct row {
        const char* a;
        vec2 pa;
        const char* b;
        vec2 pb;
        bool touch;
    };
    // Gaps of 0.005 and 0.02 lie on either side of the tolerance. The wheel at (1, 1.4) is 0.64
    // from the block's corner (0.5, 1), more than its radius, although the two boxes meet. The
    // triangle's slope runs from (-0.5, 1) to (0.5, 0): a block corner at (0, 0.5) lies on it, one
    // at (0.1, 0.6) does not.
    const row rows[] = {
        {"Block 1x1", {0, 0.5}, "Block 1x1", {1, 0.5}, true},     // sharing an edge
        {"Block 1x1", {0, 0.5}, "Block 1x1", {1.005, 0.5}, true}, // within the gap
        {"Block 1x1", {0, 0.5}, "Block 1x1", {1.02, 0.5}, false}, // beyond it
        {"Block 1x1", {0, 0.5}, "Block 1x1", {1, 1.5}, true},     // corners meet
        {"Block 2x2", {0, 1}, "Block 1x1", {0, 1}, true},         // inside
        {"Wheel", {0, 0.5}, "Wheel", {1, 0.5}, true},             // rims meet
        {"Wheel", {0, 0.5}, "Wheel", {1.1, 0.5}, false},
        {"Block 1x1", {0, 0.5}, "Wheel", {1, 0.5}, true},       // rim on the side
        {"Block 1x1", {0, 0.5}, "Wheel", {1.0, 1.4}, false},    // beside the corner
        {"Triangle", {0, 0.5}, "Block 1x1", {0.6, 1.1}, false}, // off the slope
        {"Triangle", {0, 0.5}, "Block 1x1", {0.5, 1.0}, true},  // corner on the slope
    };
    for (const row& r : rows) {
        // Made directly instead of through ed_place, because snapping would close the small gaps
        // being tested.
        const ob_rec a = ed_make_part(kind_of(r.a), r.pa);
        const ob_rec b = ed_make_part(kind_of(r.b), r.pb);
        EXPECT_EQ(ed_parts_touch(a, b), r.touch) << r.a << " " << r.b << " " << r.pb.x;
        // The answer must not depend on the order of the two parts, which matters where different
        // shapes meet.
        EXPECT_EQ(ed_parts_touch(b, a), r.touch) << r.b << " " << r.a;
    }
    const ob_rec tri = ed_make_part(kind_of("Triangle"), {0, 0});
    EXPECT_TRUE(ed_part_contains(tri, {-0.4, -0.4}));
    // Inside the triangle's box but beyond its slope, so a test of the box alone would fail here.
    EXPECT_FALSE(ed_part_contains(tri, {0.4, 0.4}));
    const ob_rec wheel = ed_make_part(kind_of("Wheel"), {0, 0});
    // This point is 0.42 from the centre and the next is 0.57, on either side of the radius 0.5.
    // Both are inside the wheel's box.
    EXPECT_TRUE(ed_part_contains(wheel, {0.3, 0.3}));
    EXPECT_FALSE(ed_part_contains(wheel, {0.4, 0.4}));
}

TEST(EditGeometry, PickingFindsTheTopmostLivePart) {
    setup_rec s;
    s.place("Block 2x2", {0, 1});
    s.place("Block 1x1", {0, 1});
    // Both blocks cover this point; the part placed later wins.
    EXPECT_EQ(ed_part_at(s.c, {0.1, 1.1}), 1);
    // The small block ends at (0.5, 1.5), so the large one is picked here.
    EXPECT_EQ(ed_part_at(s.c, {0.9, 1.9}), 0);
    EXPECT_EQ(ed_part_at(s.c, {5, 5}), -1);
    ed_delete(s.c, s.h, 1);
    // A deleted part is passed over, and the block beneath it can be picked again.
    EXPECT_EQ(ed_part_at(s.c, {0.1, 1.1}), 0);
}

TEST(EditGeometry, EverySnappedPaletteBoxRestsOnTheGrid) {
    for (std::size_t k = 0; k < ed_palette().size(); ++k) {
        setup_rec s;
        // The position is off the grid on both axes, so a kind whose box was not snapped would
        // show up below.
        const ed_result r = ed_place(s.c, s.h, int32_t(k), {0.37, 2.11}, true);
        ASSERT_TRUE(r.ok) << ed_palette()[k].name;
        const ed_box b = ed_part_box(s.c.parts[0]);
        EXPECT_NEAR(std::remainder(b.lo.x, ed_grid), 0.0, 1e-9) << ed_palette()[k].name;
        EXPECT_NEAR(std::remainder(b.lo.y, ed_grid), 0.0, 1e-9) << ed_palette()[k].name;
        // Snapping downwards must not push a box below the pad.
        EXPECT_GE(b.lo.y, 0.0);
    }
}

TEST(EditNames, PartsAreNamedByTheirPaletteEntryEvenMirrored) {
    for (const ed_part_kind& k : ed_palette()) {
        setup_rec s;
        s.place(k.name, {0, 2});
        EXPECT_EQ(ed_part_name(s.c, 0), k.name);
        // Wheels refuse both of these edits and stay as they are, so the results are not checked;
        // the name has to hold either way.
        ed_mirror(s.c, s.h, 0);
        ed_rotate(s.c, s.h, 0, 2, true);
        EXPECT_EQ(ed_part_name(s.c, 0), k.name);
    }
    ed_craft_rec c;
    c.parts.push_back(ed_make_part(0, {0, 0}));
    // Moves one corner so that the outline matches no palette entry. The name then falls back to
    // "part".
    c.parts[0].elems[0].surf[0].x = -0.7f;
    EXPECT_EQ(ed_part_name(c, 0), "part");
    // An index past the end gives the same fallback name and must not read the list.
    EXPECT_EQ(ed_part_name(c, 3), "part");
}

TEST(EditKeys, OnlyTheGamesKeysCanBeBound) {
    // The three groups of keys overlap but differ: "d" works for engines and motors but not for
    // dropping parts, while "x" drops parts and nothing else. Keys are compared whole and by case,
    // so "E" and "tabs" are refused.
    for (const char* k : {"e", "r", "1", "3", "[", "d"}) EXPECT_TRUE(ed_engine_key_ok(k)) << k;
    for (const char* k : {"x", "q", "tab", "E", "t", "g", ""})
        EXPECT_FALSE(ed_engine_key_ok(k)) << k;
    for (const char* k : {"tab", "1", "2", "q", "x"}) EXPECT_TRUE(ed_delete_key_ok(k)) << k;
    // The empty text is not a valid key here, although ed_set_part_key accepts it as a request to
    // clear the binding.
    for (const char* k : {"3", "a", "e", "", "Q", "tabs"}) EXPECT_FALSE(ed_delete_key_ok(k)) << k;
    for (const char* k : {"1", "2", "3", "[", "]", "a", "d", "s", "w"})
        EXPECT_TRUE(ed_motor_key_ok(k)) << k;
    for (const char* k : {"q", "x", "tab", "A", "e", ""}) EXPECT_FALSE(ed_motor_key_ok(k)) << k;
}

} // namespace
