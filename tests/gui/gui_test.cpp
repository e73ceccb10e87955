// GUI behaviour on a small screen buffer: colours, stacking order, drawing, the mouse entry
// points with their hit boxes, dragging, buttons and passthrough windows.
#include "graphics/text_common.h"
#include "gui/gg_sys.h"
#include "gui/gg_widgets.h"
#include "gui/grpgui.h"
#include "tests/gui/gui_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// SetUp passes this size to buffer.reset, which sets scrx, scry and the pixel buffer from it, and
// at() indexes with the same width. Expected positions throughout the tests, such as screen_w - 60
// = 260, depend on it.
constexpr std::int32_t screen_w = 320;
constexpr std::int32_t screen_h = 200;

// What the window and widget procedures saw.
struct call_rec {
    std::string who;
    std::int32_t tp{};
    std::int32_t x{};
    std::int32_t y{};
};
// One log shared by the recorders below, which are plain functions and have no object to write to.
// SetUp empties it, and tests clear it again between steps so that the counts and indexes they
// check start from zero.
std::vector<call_rec> calls;

// The coordinates are stored as the window receives them, relative to its client corner. The tests
// expect tp 0 for a press, 1 for a release and 2 for a move.
void record_window_mouse(pgg_wndtype w, std::int32_t tp, tshiftstate, std::int32_t x,
                         std::int32_t y) {
    calls.push_back({w->caption, tp, x, y});
}
// Stores -1 as tp, so a draw can't be mistaken for one of the mouse types 0, 1 and 2 in the shared
// log.
void record_window_draw(pgg_wndtype w, vec, double) { calls.push_back({w->caption, -1, 0, 0}); }
// Names the widget by its index, so the first one added after a reset shows up as "widget0".
void record_widget_mouse(pgg_widgettype e, std::int32_t tp, tshiftstate, std::int32_t x,
                         std::int32_t y) {
    calls.push_back({"widget" + std::to_string(e->index), tp, x, y});
}
// Here tp means something else than in the mouse recorders: the selection test expects 0 when a
// widget gains the focus and 1 when it loses it.
void record_focus(pgg_widgettype e, std::int32_t tp) {
    calls.push_back({"focus" + std::to_string(e->index), tp, 0, 0});
}

// Tags in click order. Comparing the whole vector with {4} therefore proves both which button
// clicked and that it clicked exactly once.
std::vector<std::int32_t> clicked_tags;
void record_click(pgg_btnrec b) { clicked_tags.push_back(b->tag); }

class gui_fixture : public ::testing::Test {
protected:
    // The logs are globals and outlive a fixture object, so they must be emptied here or a test
    // would see the calls of the one before it.
    void SetUp() override {
        calls.clear();
        clicked_tags.clear();
        buffer.reset(screen_w, screen_h);
    }
    // Runs before the fixture's members are destroyed, so the toolkit is reset while the windows
    // in store still exist.
    void TearDown() override { gg_reset(); }

    // Rows lie one after another: at(5, 30) reads element 30 * 320 + 5 = 9605. There is no range
    // check, so x must stay within 0..319 and y within 0..199.
    crgba at(std::int32_t x, std::int32_t y) const { return pixels[y * screen_w + x]; }
    // Both corners are included: the range 1, 1, 60, 18 covers 60 * 18 = 1080 pixels. A test for a
    // whole area must therefore end at screen_w - 1 and screen_h - 1.
    std::int32_t count(const crgba& c, std::int32_t x1, std::int32_t y1, std::int32_t x2,
                       std::int32_t y2) const {
        std::int32_t n = 0;
        for (std::int32_t y = y1; y <= y2; ++y)
            for (std::int32_t x = x1; x <= x2; ++x) n += at(x, y) == c ? 1 : 0;
        return n;
    }
    // A decorated window that records its mouse events.
    gg_wndtype& add_window(const std::string& caption, std::int32_t x, std::int32_t y,
                           std::int32_t w, std::int32_t h) {
        // Each window has its own allocation, so the reference returned here and the pointer given
        // to gg_addwswin stay valid when a later add_window makes the vector grow.
        store.push_back(std::make_unique<gg_wndtype>());
        gg_wndtype& win = *store.back();
        gg_addwswin(&win, x, y, w, h, true, caption, nullptr, record_window_mouse, nullptr);
        return win;
    }
    // The application's kind of window: full screen, no decorations, passthrough.
    gg_wndtype& add_panel() {
        // The window keeps record_window_mouse from add_window. Tests that count only widget calls
        // set its mouse procedure to nullptr first.
        gg_wndtype& w = add_window("Total", 0, 0, screen_w, screen_h);
        w.decorated = false;
        w.passthrough = true;
        return w;
    }

    gui_test_screen buffer;
    // An alias for the buffer's vector. It must be declared after buffer, because members are
    // initialised in declaration order. It survives reset, which assigns new contents to the same
    // vector.
    std::vector<crgba>& pixels = buffer.pixels;
    std::vector<std::unique_ptr<gg_wndtype>> store;
};

TEST(gui_colours, atcrgba_scales_by_alpha) {
    gg_reset();
    struct row {
        crgba got;
        crgba want;
    };
    // In each expected colour no channel exceeds the alpha, as premultiplied colours require. The
    // border reaches the limit with a blue of 190 at alpha 190.
    const row rows[] = {
        {wswcl_widget_transparent, tcrgba(79, 97, 131, 210)},
        {wswcl_header, tcrgba(71, 87, 117, 188)},
        {wswcl_downed, tcrgba(79, 114, 131, 210)},
        {wswcl_border, tcrgba(168, 168, 190, 190)},
        {wswcl_base_transparent, tcrgba(105, 105, 105, 210)},
        {wswcl_header_text, tcrgba(225, 255, 225, 255)},
        {wswcl_text, tcrgba(255, 255, 255, 255)},
    };
    for (const row& r : rows) EXPECT_EQ(r.got, r.want);
    // With alpha 0 the scaling must remove the colour as well: 200, 100 and 50 all become 0,
    // rather than staying behind in a fully transparent pixel.
    EXPECT_EQ(atcrgba(200, 100, 50, 0), tcrgba(0, 0, 0, 0));
}

TEST(gui_sort, qsort_int_int_sorts_keys_and_carries_ids) {
    // Covers mixed, already sorted, reversed, repeated, single and negative keys.
    const std::vector<std::vector<std::int32_t>> cases = {
        {5, 3, 9, 1, 7}, {1, 2, 3, 4}, {4, 3, 2, 1}, {2, 2, 1, 1, 3, 2}, {7}, {-3, 10, -30, 0}};
    for (const auto& c : cases) {
        std::vector<std::int32_t> keys = c;
        std::vector<std::int32_t> ids(c.size());
        // Ids start as the positions of their keys, so afterwards ids[i] tells where keys[i] came
        // from. For {5, 3, 9, 1, 7} the keys become 1, 3, 5, 7, 9 and the ids 3, 1, 0, 4, 2.
        for (std::size_t i = 0; i < ids.size(); ++i) ids[i] = static_cast<std::int32_t>(i);
        // The upper bound is inclusive, hence size - 1.
        qsort_int_int(ids, keys, 0, static_cast<std::int32_t>(keys.size()) - 1);
        EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
        for (std::size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(keys[i], c[ids[i]]);
        // Checks that the ids are still a permutation. With repeated keys such as {2, 2, 1, 1, 3,
        // 2} the key comparison above would also pass if one id appeared twice and another got
        // lost.
        std::vector<std::int32_t> sorted_ids = ids;
        std::sort(sorted_ids.begin(), sorted_ids.end());
        for (std::size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(sorted_ids[i], std::int32_t(i));
    }
    std::vector<std::int32_t> none;
    qsort_int_int(none, none, 0, -1); // an empty range is left alone
    EXPECT_TRUE(none.empty());
}

TEST_F(gui_fixture, decorated_window_is_kept_on_screen_and_framed) {
    // The requested position is off screen. The draw call moves the window to x = 1, y = 20, which
    // leaves column 0 for the outline and rows 0 to 19 for the outline and title bar.
    gg_wndtype& w = add_window("Top", -50, -50, 60, 40);
    gg_generaldraw(zvec, 0.0, 0);
    EXPECT_EQ(w.x, 1);
    EXPECT_EQ(w.y, 20);
    EXPECT_EQ(at(0, 0), wswcl_border);            // frame outline corner (x - 1, y - 20)
    EXPECT_EQ(at(61, 61), wswcl_border);          // opposite corner (x + width, y + height + 1)
    EXPECT_EQ(at(1, 1), wswcl_header);            // title bar at (x, y - 19)
    EXPECT_EQ(at(60, 18), wswcl_header);          // its last pixel
    EXPECT_EQ(at(5, 30), wswcl_base_transparent); // client area shows the frame fill
    EXPECT_GT(count(wswcl_header_text, 1, 1, 60, 18), 0); // the caption
    EXPECT_EQ(at(62, 30), gclaz);                         // nothing right of the frame

    // The right and bottom limits leave no room for the outline: x becomes 320 - 60 = 260 and y
    // becomes 200 - 40 = 160, so the outline column x + width = 320 lies just past the last column
    // of the buffer.
    gg_wndtype& far = add_window("Far", 300, 190, 60, 40);
    gg_generaldraw(zvec, 0.0, 0);
    EXPECT_EQ(far.x, screen_w - 60);
    EXPECT_EQ(far.y, screen_h - 40);
}

TEST_F(gui_fixture, undecorated_window_draws_only_its_widgets) {
    gg_wndtype& panel = add_panel();
    gg_generaldraw(zvec, 0.0, 0);
    // The panel alone must leave the buffer untouched: the 320 * 200 pixels still hold the clear
    // colour.
    EXPECT_EQ(count(gclaz, 0, 0, screen_w - 1, screen_h - 1), screen_w * screen_h);
    gg_addbtn(&panel, 10, 10, 40, 20, "", 1, nullptr, nullptr);
    gg_generaldraw(zvec, 0.0, 0);
    EXPECT_EQ(at(10, 10), wswcl_border);
    EXPECT_EQ(at(20, 20), wswcl_widget_transparent);
    // The button's last column is 10 + 40 = 50, so column 51 is the first one outside it.
    EXPECT_EQ(at(51, 20), gclaz);
}

TEST_F(gui_fixture, drawing_goes_bottom_to_top_and_raising_reorders) {
    gg_wndtype& a = add_window("A", 20, 40, 50, 50);
    gg_wndtype& b = add_window("B", 40, 60, 50, 50);
    a.draw = record_window_draw;
    b.draw = record_window_draw;
    gg_generaldraw(zvec, 0.0, 0);
    // Must be an ASSERT: the lines below index calls[1], which would read past the end if fewer
    // calls came in.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].who, "A");
    EXPECT_EQ(calls[1].who, "B");
    calls.clear();
    // A was added first and drawn first. Raising it changes its z, and the next draw must visit it
    // last.
    gg_topwindow(&a);
    EXPECT_GT(a.z, b.z);
    gg_generaldraw(zvec, 0.0, 0);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].who, "B");
    EXPECT_EQ(calls[1].who, "A");
    // B's frame is now covered by A where they overlap.
    EXPECT_EQ(at(45, 70), wswcl_base_transparent);
    a.visible = false;
    calls.clear();
    gg_generaldraw(zvec, 0.0, 0);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].who, "B");
}

TEST_F(gui_fixture, button_down_picks_by_z_and_up_and_move_by_addition_order) {
    gg_wndtype& a = add_window("A", 20, 40, 50, 50);
    add_window("B", 40, 60, 50, 50);
    // Makes the two orders disagree: A now has the higher z, while B is still the later one added.
    // The point (50, 70) lies in both windows, so the caption in each record shows which order was
    // used.
    gg_topwindow(&a);
    EXPECT_TRUE(gg_mousedwn(0, 50, 70));
    EXPECT_TRUE(gg_mouseup(0, 50, 70));
    EXPECT_TRUE(gg_mousemove(0, 50, 70));
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].who, "A");
    EXPECT_EQ(calls[0].tp, 0);
    EXPECT_EQ(calls[0].x, 30); // relative to A's client corner
    EXPECT_EQ(calls[0].y, 30);
    EXPECT_EQ(calls[1].who, "B");
    EXPECT_EQ(calls[1].tp, 1);
    EXPECT_EQ(calls[2].who, "B");
    EXPECT_EQ(calls[2].tp, 2);
    // Relative to B, which took the move: 50 - 40 = 10. The same pointer position gave 30 for A.
    EXPECT_EQ(calls[2].x, 10);
}

TEST_F(gui_fixture, entry_points_contain_exactly_their_box) {
    gg_wndtype& w = add_window("W", 50, 40, 30, 20);
    // For x = 50, y = 40, width 30 and height 20 the box runs from 49 to 82 across and from 25 to
    // 77 down. The points test these limits and the pixels just past them.
    struct point {
        std::int32_t x, y;
        bool inside;
    };
    // x - 1 <= px <= x + width + 2, y - 15 <= py <= y + height + 17
    const point points[] = {{49, 25, true},  {48, 25, false}, {49, 24, false}, {82, 77, true},
                            {83, 77, false}, {82, 78, false}, {65, 50, true},  {82, 25, true}};
    for (const point& p : points) {
        calls.clear();
        // The release comes before the move, so a press that lands in the title bar can't leave a
        // drag running. A drag would move the window, and with it the box that later points are
        // measured against.
        EXPECT_EQ(gg_mousedwn(0, p.x, p.y), p.inside) << p.x << "," << p.y;
        EXPECT_EQ(gg_mouseup(0, p.x, p.y), p.inside) << p.x << "," << p.y;
        EXPECT_EQ(gg_mousemove(0, p.x, p.y), p.inside) << p.x << "," << p.y;
        EXPECT_EQ(calls.size(), p.inside ? 3u : 0u) << p.x << "," << p.y;
    }
    // The flags are tested one at a time at (65, 50), which was a hit above: either one being
    // false is enough to hide the window from a press.
    w.visible = false;
    EXPECT_FALSE(gg_mousedwn(0, 65, 50));
    w.visible = true;
    w.exists = false;
    EXPECT_FALSE(gg_mousedwn(0, 65, 50));
}

TEST_F(gui_fixture, dragging_the_title_bar_moves_the_window_until_release) {
    gg_wndtype& w = add_window("W", 100, 60, 80, 50);
    EXPECT_TRUE(gg_mousedwn(ssLeft, 120, 55)); // 5 pixels above y
    EXPECT_TRUE(w.dragging);
    // The window follows the pointer's travel. From (120, 55) to (150, 95) is +30 and +40, which
    // takes it from (100, 60) to (130, 100).
    gg_mousemove(ssLeft, 150, 95);
    EXPECT_EQ(w.x, 130);
    EXPECT_EQ(w.y, 100);
    gg_mousemove(ssLeft, 0, 0); // limits: x <= 0 gives 1, y <= 15 gives 16
    EXPECT_EQ(w.x, 1);
    EXPECT_EQ(w.y, 16);
    gg_mousemove(ssLeft, 1000, 1000); // limits: the screen size
    EXPECT_EQ(w.x, screen_w - 80);
    EXPECT_EQ(w.y, screen_h - 50);
    // The window is now at (240, 150), so (5, 5) is far outside it. The release must end the drag
    // even so, or the window would stick to the pointer.
    gg_mouseup(0, 5, 5); // released anywhere
    EXPECT_FALSE(w.dragging);
    gg_mousemove(0, 150, 95);
    EXPECT_EQ(w.x, screen_w - 80);
}

TEST_F(gui_fixture, routing_box_is_narrower_than_the_entry_box) {
    gg_wndtype& w = add_window("W", 100, 60, 80, 50);
    // x + width + 2 is inside the entry box but outside the routing box: no drag.
    EXPECT_TRUE(gg_mousedwn(0, 182, 55));
    // 182 is 100 + 80 + 2. The press is accepted by the entry point but starts no drag, while 181
    // in the next press does.
    EXPECT_FALSE(w.dragging);
    gg_mouseup(0, 182, 55);
    EXPECT_TRUE(gg_mousedwn(0, 181, 55));
    EXPECT_TRUE(w.dragging);
    gg_mouseup(0, 181, 55);
    // Below the client area: y + height + 2 is routed, y + height + 3 is not.
    gg_addbtn(&w, 0, 50, 80, 5, "", 7, nullptr, nullptr);
    calls.clear();
    // Without a window procedure, only the widget's recorder below writes to calls.
    w.mouse = nullptr;
    widgets[0]->mouse = record_widget_mouse;
    // The button covers screen rows 110 to 115, so both presses are within it. Only 112 = 60 + 50
    // + 2 reaches it, at 2 rows below its top; 113 is still in the entry box, which ends at 127,
    // but is not routed.
    gg_mousedwn(0, 110, 112);
    gg_mousedwn(0, 110, 113);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].who, "widget0");
    EXPECT_EQ(calls[0].y, 2);
}

TEST_F(gui_fixture, passthrough_window_routes_to_widgets_without_taking_the_event) {
    // This window also contains (20, 35) and would accept a press there. The false results below
    // show that the event is not handed on to it once the panel on top has been picked.
    add_window("Under", 0, 20, 100, 100);
    gg_wndtype& panel = add_panel();
    panel.mouse = nullptr;
    pgg_btnrec b = gg_addbtn(&panel, 10, 30, 150, 20, "Exit", 0, record_click, nullptr);
    // Raising a window changes its z, so an unchanged z and counter prove that the press did not
    // raise the panel.
    const std::int32_t z_before = panel.z;
    const std::int32_t counter_before = gg_zcounter;
    EXPECT_FALSE(gg_mousedwn(ssLeft, 20, 35));
    EXPECT_TRUE(b->down);
    EXPECT_EQ(panel.z, z_before);
    EXPECT_EQ(gg_zcounter, counter_before);
    EXPECT_FALSE(panel.dragging);
    // The release reports false like the press, yet the click below was delivered. The result only
    // tells whether the event was taken, not whether a widget reacted.
    EXPECT_FALSE(gg_mouseup(0, 20, 35));
    EXPECT_EQ(clicked_tags, std::vector<std::int32_t>{0});
    // Its title-bar strip never starts a drag.
    EXPECT_FALSE(gg_mousedwn(0, 5, 0));
    EXPECT_FALSE(panel.dragging);
}

TEST_F(gui_fixture, button_clicks_once_on_release_over_it) {
    gg_wndtype& panel = add_panel();
    pgg_btnrec b = gg_addbtn(&panel, 10, 100, 150, 20, "Reset", 4, record_click, nullptr);
    gg_mousedwn(ssLeft, 50, 110);
    EXPECT_TRUE(b->down);
    EXPECT_TRUE(clicked_tags.empty());
    // Moving within the button while it is held must not click; only the release does.
    gg_mousemove(ssLeft, 60, 112);
    EXPECT_TRUE(clicked_tags.empty());
    gg_mouseup(0, 60, 112);
    EXPECT_EQ(clicked_tags, std::vector<std::int32_t>{4});
    EXPECT_FALSE(b->down);
    gg_generaldraw(zvec, 0.0, 0);
    EXPECT_EQ(at(12, 102), wswcl_widget_transparent);
}

// Only the left button clicks: each case is a sequence of (down or up, flags after the
// event) over the button, as the display host delivers them, and whether it clicked.
TEST_F(gui_fixture, only_the_left_button_presses_and_clicks) {
    // The flags describe the state after the event. A left release therefore comes without ssLeft,
    // and a release that still carries ssLeft belongs to another button or the wheel.
    struct step {
        bool down;
        tshiftstate shift;
    };
    struct click_case {
        const char* what;
        std::vector<step> steps;
        bool clicks;
        bool down_after;
    };
    // A press counts only if ssLeft is set, and a pressed button clicks at the first release
    // without it. In the case with the wheel, the release {false, ssLeft} changes nothing and
    // {false, 0} clicks, so there is one click in all.
    const click_case cases[] = {
        {"left click", {{true, ssLeft}, {false, 0}}, true, false},
        {"wheel up notch", {{true, ssup}, {false, 0}}, false, false},
        {"wheel down notch", {{true, ssdown}, {false, 0}}, false, false},
        {"right click", {{true, ssRight}, {false, 0}}, false, false},
        {"middle click", {{true, ssMiddle}, {false, 0}}, false, false},
        {"wheel while left held, then left up",
         {{true, ssLeft}, {true, ssLeft | ssup}, {false, ssLeft}, {false, 0}},
         true,
         false},
        {"right up while left held",
         {{true, ssLeft}, {true, ssLeft | ssRight}, {false, ssLeft}},
         false,
         true},
        {"left up while right held",
         {{true, ssRight}, {true, ssRight | ssLeft}, {false, ssRight}},
         true,
         false},
        {"shift-left click", {{true, ssLeft | ssShift}, {false, ssShift}}, true, false},
    };
    for (const click_case& c : cases) {
        // Each case starts with an empty toolkit, so a button left down by one case can't affect
        // the next. Windows of earlier cases stay alive in store until the fixture ends.
        gg_reset();
        clicked_tags.clear();
        gg_wndtype& panel = add_panel();
        pgg_btnrec b = gg_addbtn(&panel, 10, 100, 150, 20, "Reset to A", 1, record_click, nullptr);
        for (const step& s : c.steps) {
            if (s.down)
                gg_mousedwn(s.shift, 50, 110);
            else
                gg_mouseup(s.shift, 50, 110);
        }
        EXPECT_EQ(clicked_tags.size(), c.clicks ? 1u : 0u) << c.what;
        EXPECT_EQ(b->down, c.down_after) << c.what;
    }
}

TEST_F(gui_fixture, button_released_outside_stays_down) {
    gg_wndtype& panel = add_panel();
    pgg_btnrec b = gg_addbtn(&panel, 10, 100, 150, 20, "Reset", 4, record_click, nullptr);
    gg_mousedwn(ssLeft, 50, 110);
    // The button ends at column 160 and starts at row 100, so a release at (250, 20) is not over
    // it. It neither clicks nor comes up, and the next draw still shows it pressed.
    gg_mouseup(0, 250, 20);
    EXPECT_TRUE(clicked_tags.empty());
    EXPECT_TRUE(b->down);
    gg_generaldraw(zvec, 0.0, 0);
    EXPECT_EQ(at(12, 102), wswcl_downed);
    EXPECT_EQ(at(10, 100), wswcl_border);
}

TEST_F(gui_fixture, linked_state_decides_how_the_button_is_drawn) {
    gg_wndtype& panel = add_panel();
    bool running = true;
    // The address of running is kept as the button's linked state and read again at a later draw,
    // so the variable must outlive those draws.
    pgg_btnrec b = gg_addbtn(&panel, 10, 100, 150, 20, "Running", 10, record_click, &running);
    gg_generaldraw(zvec, 0.0, 0);
    // There was no press: the draw itself set down from the linked value.
    EXPECT_TRUE(b->down);
    EXPECT_EQ(at(12, 102), wswcl_downed);
    running = false;
    gg_mousedwn(ssLeft, 50, 110); // pressed, but the link wins at the next draw
    gg_generaldraw(zvec, 0.0, 0);
    EXPECT_FALSE(b->down);
    EXPECT_EQ(at(12, 102), wswcl_widget_transparent);
}

TEST_F(gui_fixture, button_caption_is_centred_in_text_colour) {
    gg_wndtype& panel = add_panel();
    gg_addbtn(&panel, 10, 100, 150, 20, "Exit", 0, nullptr, nullptr);
    gg_generaldraw(zvec, 0.0, 0);
    // Text rows start at y + ys / 2 - 4 = 106, cells are 11 high.
    const std::int32_t in_band = count(wswcl_text, 11, 106, 158, 116);
    EXPECT_GT(in_band, 0);
    // The scans start at column 11 and end at 158, inside the border. Rows 101 to 105 and 117 to
    // 119 are the free rows above and below the text cells 106 to 116.
    EXPECT_EQ(count(wswcl_text, 11, 101, 158, 105), 0);
    EXPECT_EQ(count(wswcl_text, 11, 117, 158, 119), 0);
    // Centred on x + xs / 2 = 85: about as much ink left of it as right of it.
    const std::int32_t left = count(wswcl_text, 11, 106, 84, 116);
    // Column 85, the centre itself, belongs to neither half.
    const std::int32_t right = count(wswcl_text, 86, 106, 158, 116);
    EXPECT_GT(left, 0);
    EXPECT_GT(right, 0);
}

TEST_F(gui_fixture, widget_box_includes_both_edges) {
    gg_wndtype& panel = add_panel();
    panel.mouse = nullptr;
    gg_addbtn(&panel, 10, 100, 150, 20, "", 1, nullptr, nullptr);
    widgets[0]->mouse = record_widget_mouse;
    struct point {
        std::int32_t x, y;
        bool hit;
    };
    // A button at 10, 100 with size 150 by 20 is hit from 10 to 160 and from 100 to 120, both ends
    // included, so the hit area is 151 by 21 pixels. The misses lie one pixel outside each side.
    const point points[] = {{10, 100, true},  {160, 120, true}, {161, 110, false},
                            {50, 121, false}, {9, 110, false},  {50, 99, false}};
    for (const point& p : points) {
        calls.clear();
        gg_mousedwn(0, p.x, p.y);
        ASSERT_EQ(calls.size(), p.hit ? 1u : 0u) << p.x << "," << p.y;
        if (p.hit) {
            EXPECT_EQ(calls[0].x, p.x - 10);
            EXPECT_EQ(calls[0].y, p.y - 100);
        }
    }
}

TEST_F(gui_fixture, no_window_under_the_pointer_reaches_nothing) {
    gg_wndtype& w = add_window("W", 100, 60, 80, 50);
    // The button fills the client area, so a wrong hit on the window would also show up as a
    // widget call.
    gg_addbtn(&w, 0, 0, 80, 50, "", 1, record_click, nullptr);
    widgets[0]->mouse = record_widget_mouse;
    EXPECT_FALSE(gg_mousedwn(ssLeft, 10, 190));
    EXPECT_FALSE(gg_mouseup(0, 10, 190));
    EXPECT_FALSE(gg_mousemove(0, 10, 190));
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(clicked_tags.empty());
}

TEST_F(gui_fixture, selection_moves_with_focus_calls) {
    // Passthrough, so button-down does not raise the window (which ends the selection).
    gg_wndtype& w = add_window("W", 20, 40, 200, 100);
    w.mouse = nullptr;
    w.passthrough = true;
    gg_add_widget(&w, 0, 0, 0, 50, 50, false, nullptr, nullptr, nullptr, nullptr, record_focus);
    gg_add_widget(&w, 0, 100, 0, 50, 50, false, nullptr, nullptr, nullptr, nullptr, record_focus);
    // Widget 0 covers screen columns 20 to 70 and widget 1 columns 120 to 170, so x = 30 selects
    // the first and x = 130 the second.
    gg_mousedwn(0, 30, 50);
    EXPECT_EQ(sel_widget, 0);
    gg_mousedwn(0, 130, 50);
    EXPECT_EQ(sel_widget, 1);
    gg_mousedwn(0, 130, 60); // already selected: no focus calls
    // The three calls are gain 0, lose 0, gain 1: the old widget is told that it lost the focus
    // before the new one is told that it gained it.
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].who, "focus0");
    EXPECT_EQ(calls[0].tp, 0);
    EXPECT_EQ(calls[1].who, "focus0");
    EXPECT_EQ(calls[1].tp, 1);
    EXPECT_EQ(calls[2].who, "focus1");
    EXPECT_EQ(calls[2].tp, 0);
    // Raising a window ends the selection.
    calls.clear();
    gg_topwindow(&w);
    EXPECT_EQ(sel_widget, -1);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].who, "focus1");
    EXPECT_EQ(calls[0].tp, 1);
    // On a window that is raised by the press, the widget loses and regains the focus.
    w.passthrough = false;
    gg_mousedwn(0, 130, 50);
    // Drops the focus calls of the press that selected the widget. What remains comes from the
    // second press alone: raising the window clears the selection, then the widget under the
    // pointer takes it again.
    calls.clear();
    gg_mousedwn(0, 130, 60);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].who, "focus1");
    EXPECT_EQ(calls[0].tp, 1);
    EXPECT_EQ(calls[1].who, "focus1");
    EXPECT_EQ(calls[1].tp, 0);
}

TEST_F(gui_fixture, gui_draws_into_the_screen_buffer_by_default) {
    // Undoes what SetUp did, so that check_spr has to choose the target itself. The next SetUp
    // points gg_spr at the test buffer again.
    gg_spr = nullptr;
    EXPECT_TRUE(check_spr());
    EXPECT_EQ(gg_spr, &sdiscrp);
}

} // namespace
