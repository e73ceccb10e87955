// The text field, the list box and the toggle on a small screen buffer: typing and editing
// keys, focus through a press and through gg_keypress, list selection, scrolling and
// activation, toggling, and what each draws.
#include "graphics/text_common.h"
#include "gui/gg_list.h"
#include "gui/gg_sys.h"
#include "gui/gg_textfield.h"
#include "gui/gg_toggle.h"
#include "gui/grpgui.h"
#include "tests/gui/gui_screen.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// The panel covers this whole area from 0,0, so coordinates inside the panel equal screen
// coordinates, and pixel x,y is at index y * screen_w + x.
constexpr std::int32_t screen_w = 320;
constexpr std::int32_t screen_h = 200;

// The callbacks take just the widget record, so what they see goes into this shared log. SetUp
// empties it, and a test that checks single steps has to clear it between them.
std::vector<std::string> events; // what the callbacks saw

void on_enter(pgg_textfield_rec f) { events.push_back("enter:" + f->text); }
void on_select(pgg_list_rec l) { events.push_back("select:" + std::to_string(l->selected)); }
void on_activate(pgg_list_rec l) { events.push_back("activate:" + std::to_string(l->selected)); }
void on_toggle(pgg_toggle_rec t) { events.push_back(t->on ? "on" : "off"); }

// Gives each test an empty log, a fresh buffer and one panel. The helpers are public because the
// list test calls press and type from lambdas through a fields_fixture reference, and a test class
// may not reach protected members of its base that way.
class fields_fixture : public ::testing::Test {
protected:
public:
    // Also called directly by the table test for editing, which needs a fresh panel for each row.
    void SetUp() override {
        events.clear();
        buffer.reset(screen_w, screen_h);
        gg_addwswin(&panel, 0, 0, screen_w, screen_h, true, "Total", nullptr, nullptr, nullptr);
        panel.decorated = false;
        panel.passthrough = true;
    }
    // The gui works on the caller's window object (changing panel.visible takes effect at once),
    // so it must be reset before the fixture and its panel are destroyed.
    void TearDown() override { gg_reset(); }

public:
    // A button pressed and let go again where it was pressed (the fields act on the press).
    void press(std::int32_t x, std::int32_t y, tshiftstate shift = ssLeft) {
        // With ssup or ssdown as shift, the same call stands for one wheel step; the list test
        // scrolls this way.
        gg_mousedwn(shift, x, y);
        gg_mouseup(0, x, y);
    }
    void click(std::int32_t x, std::int32_t y) {
        gg_mousedwn(ssLeft, x, y);
        gg_mouseup(0, x, y);
    }
    // Sends each key twice, first with 0 and then with 1 as the first argument. The second call
    // must not insert anything: six keys for "rocket" have to leave six characters.
    void type(const std::vector<std::uint16_t>& keys) {
        for (const std::uint16_t k : keys) {
            gg_keypress(0, 0, k);
            gg_keypress(1, 0, k);
        }
    }
    // Both corners are included, so 11 to 108 is 98 columns. Nothing is clipped; the caller must
    // stay within 0..319 and 0..199.
    std::int32_t count(const crgba& c, std::int32_t x1, std::int32_t y1, std::int32_t x2,
                       std::int32_t y2) const {
        std::int32_t n = 0;
        for (std::int32_t y = y1; y <= y2; ++y)
            for (std::int32_t x = x1; x <= x2; ++x) n += pixels[y * screen_w + x] == c;
        return n;
    }

protected:
    gg_wndtype panel{};
    gui_test_screen buffer;
    // Refers to the vector itself, not its data, so it stays valid if a reset reallocates the
    // pixels. It must be declared after buffer, since members are initialised in order of
    // declaration.
    std::vector<crgba>& pixels = buffer.pixels;
};

// The cast keeps bytes above 127 in the range 128 to 255. Where char is signed, 0xE0 would
// otherwise widen to the key 0xFFE0.
std::vector<std::uint16_t> keys_of(const std::string& s) {
    std::vector<std::uint16_t> out;
    for (const char c : s) out.push_back(static_cast<unsigned char>(c));
    return out;
}

TEST_F(fields_fixture, text_field_edits_at_the_cursor) {
    struct row {
        const char* start;
        std::vector<std::uint16_t> keys;
        const char* text;
        std::int32_t cursor;
    };
    // Setting the text leaves the cursor at its end, and the keys work from there. In "rocket" two
    // lefts move it from 6 to 4, and X goes in at 4, giving "rockXet" with the cursor at 5.
    // Backspace at 0 and delete at the end change nothing. With a limit of 8, "ab" takes six of
    // the eight keys typed.
    const std::vector<row> rows = {
        {"", keys_of("rocket"), "rocket", 6},
        {"rocket", {gg_key_backspace}, "rocke", 5},
        {"rocket", {gg_key_home, gg_key_delete}, "ocket", 0},
        {"rocket", {gg_key_left, gg_key_left, 'X'}, "rockXet", 5},
        {"rocket", {gg_key_home, gg_key_right, '_'}, "r_ocket", 2},
        {"rocket", {gg_key_home, gg_key_backspace, gg_key_left}, "rocket", 0},
        {"rocket", {gg_key_end, gg_key_delete, gg_key_right}, "rocket", 6},
        {"ab", {'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j'}, "abcdefgh", 8}, // max 8 characters
        {"ab", {9, 200, 31, 'c'}, "abc", 3},                             // tab, specials, controls
        {"", {gg_key_backspace, gg_key_delete}, "", 0},
    };
    for (const row& r : rows) {
        SetUp();
        pgg_textfield_rec f = gg_addtextfield(&panel, 10, 10, 120, 20, 8, 1, on_enter);
        gg_textfield_set(f, r.start);
        gg_textfield_focus(f);
        type(r.keys);
        EXPECT_EQ(f->text, r.text) << r.start;
        EXPECT_EQ(f->cursor, r.cursor) << r.start;
    }
}

TEST_F(fields_fixture, text_field_takes_keys_only_while_selected_and_submits_on_enter) {
    pgg_textfield_rec f = gg_addtextfield(&panel, 10, 10, 120, 20, 16, 1, on_enter);
    // The result tells whether a widget used the key, which lets the caller handle the ones that
    // come back false.
    EXPECT_FALSE(gg_keypress(0, 0, 'a')); // nothing selected yet
    EXPECT_EQ(f->text, "");
    press(20, 15); // a press on the field selects it
    EXPECT_TRUE(gg_textfield_focused(*f));
    type(keys_of("ship"));
    EXPECT_TRUE(gg_keypress(0, 0, gg_key_enter));
    EXPECT_EQ(events, std::vector<std::string>{"enter:ship"});
    EXPECT_FALSE(gg_keypress(0, 0, 27)); // Esc is not the field's: the caller handles it
    f->widget->shown = false;            // a hidden field takes nothing
    EXPECT_FALSE(gg_keypress(0, 0, 'x'));
    f->widget->shown = true;
    panel.visible = false; // nor does one in a hidden window
    EXPECT_FALSE(gg_keypress(0, 0, 'x'));
    panel.visible = true;
    gg_topwindow(&panel); // ends the selection
    EXPECT_FALSE(gg_textfield_focused(*f));
    EXPECT_FALSE(gg_keypress(0, 0, 'x'));
    // The refused keys left no trace, and Enter reported the text without clearing it.
    EXPECT_EQ(f->text, "ship");
}

// The limit here is 5 characters, and it applies to set as well as to typing. Control characters
// are dropped from the middle of the input, so "a\nb\tc" becomes "abc".
TEST_F(fields_fixture, text_field_set_filters_and_cuts) {
    pgg_textfield_rec f = gg_addtextfield(&panel, 10, 10, 120, 20, 5, 1, nullptr);
    const std::pair<const char*, const char*> rows[] = {
        {"abc", "abc"}, {"abcdefgh", "abcde"}, {"a\nb\tc", "abc"}, {"", ""}};
    for (const auto& [in, want] : rows) {
        gg_textfield_set(f, in);
        EXPECT_EQ(f->text, want);
        EXPECT_EQ(f->cursor, std::int32_t(f->text.size()));
    }
    // The last row left the text empty, so this is the storage held before typing. Of the nine
    // keys below five are kept, and they must fit in it.
    const std::size_t capacity = f->text.capacity();
    gg_textfield_focus(f);
    type(keys_of("xyzxyzxyz"));
    EXPECT_EQ(f->text.capacity(), capacity); // typing never reallocates
}

TEST_F(fields_fixture, text_field_press_places_the_cursor) {
    pgg_textfield_rec f = gg_addtextfield(&panel, 10, 10, 200, 20, 32, 1, nullptr);
    gg_textfield_set(f, "abcdef");
    // The text starts 4 pixels inside the box, at x = 14, so 12 lies before the first character.
    // The next press, at 14 plus the width of "abc", falls on the boundary between c and d and
    // gives 3.
    press(10 + 2, 15); // left of the first character
    EXPECT_EQ(f->cursor, 0);
    press(10 + 4 + gettxtflen("abc"), 15);
    EXPECT_EQ(f->cursor, 3);
    press(10 + 190, 15); // past the end
    EXPECT_EQ(f->cursor, 6);
}

TEST_F(fields_fixture, text_field_draws_text_and_a_cursor_when_focused) {
    pgg_textfield_rec f = gg_addtextfield(&panel, 10, 10, 120, 20, 16, 1, nullptr);
    gg_textfield_set(f, "ab");
    gg_generaldraw(zvec, 0.0, 0);
    EXPECT_EQ(pixels[10 * screen_w + 10], f->border_colour);
    // The area starts one pixel inside the box, so the border cannot add to the count.
    EXPECT_GT(count(f->text_colour, 11, 11, 128, 28), 0);
    EXPECT_EQ(count(f->focus_colour, 10, 10, 130, 30), 0);
    gg_textfield_focus(f);
    gg_generaldraw(zvec, 0.0, 0);
    // Box left edge, plus the 4 pixel inset, plus the advance of the text before the cursor. Row
    // 20 below is halfway down the box, well away from the border.
    const std::int32_t cx = 10 + 4 + gettxtflen("ab");
    EXPECT_EQ(pixels[20 * screen_w + cx], f->focus_colour); // the cursor line
    EXPECT_EQ(pixels[10 * screen_w + 10], f->focus_colour); // and the border
}

TEST_F(fields_fixture, long_text_scrolls_to_keep_the_cursor_in_the_box) {
    pgg_textfield_rec f = gg_addtextfield(&panel, 10, 10, 60, 20, 64, 1, nullptr);
    gg_textfield_set(f, "abcdefghijklmnopqrstuvwxyz");
    gg_textfield_focus(f);
    gg_generaldraw(zvec, 0.0, 0);
    EXPECT_EQ(count(f->text_colour, 71, 10, 319, 30), 0);             // nothing right of the box
    // The area leaves out the border, which has the same colour when focused, so what remains is
    // the cursor line. A cursor scrolled out of the box would give 0, and one cut short a smaller
    // number.
    EXPECT_EQ(count(f->focus_colour, 11, 12, 68, 28), font_cell + 2); // the cursor is inside
}

// Covers the list with more items than rows: 100 / 16 gives 6 whole rows and 4 spare pixels at the
// bottom, so the first visible item can be at most 10 - 6 = 4.
TEST_F(fields_fixture, list_selects_activates_and_scrolls) {
    // 6 rows of 16 pixels fit in 100 pixels.
    pgg_list_rec l = gg_addlist(&panel, 10, 10, 100, 100, 2, on_select, on_activate);
    std::vector<std::string> items;
    for (int i = 0; i < 10; ++i) items.push_back("item" + std::to_string(i));
    gg_list_set_items(l, items);
    ASSERT_EQ(gg_list_rows(*l), 6);
    EXPECT_EQ(l->selected, -1);

    // One step on the list and the state expected after it. The lambdas capture nothing, so they
    // convert to plain function pointers.
    struct row {
        const char* what;
        void (*act)(fields_fixture&, pgg_list_rec);
        std::int32_t selected;
        std::int32_t first;
        const char* event; // the last callback, "" for none
    };
    // The steps build on each other, so their order matters. The first press also selects the
    // list, without which the later keys would not reach it. Page up goes back six items, from 9
    // to 3, and scrolls so that 3 is the top row. The wheel moves first and leaves selected alone.
    // The last press, at y = 108, lands in the spare pixels below row 5 and does nothing.
    const row rows[] = {
        {"press row 2", [](fields_fixture& f, pgg_list_rec) { f.press(20, 10 + 2 * 16 + 3); }, 2, 0,
         "select:2"},
        {"press it again", [](fields_fixture& f, pgg_list_rec) { f.press(20, 10 + 2 * 16 + 3); }, 2,
         0, "activate:2"},
        {"down", [](fields_fixture& f, pgg_list_rec) { f.type({gg_key_down}); }, 3, 0, "select:3"},
        {"end", [](fields_fixture& f, pgg_list_rec) { f.type({gg_key_end}); }, 9, 4, "select:9"},
        {"down at the end", [](fields_fixture& f, pgg_list_rec) { f.type({gg_key_down}); }, 9, 4,
         ""},
        {"page up", [](fields_fixture& f, pgg_list_rec) { f.type({gg_key_page_up}); }, 3, 3,
         "select:3"},
        {"home", [](fields_fixture& f, pgg_list_rec) { f.type({gg_key_home}); }, 0, 0, "select:0"},
        {"wheel down", [](fields_fixture& f, pgg_list_rec) { f.press(20, 20, ssdown); }, 0, 1, ""},
        {"wheel down far",
         [](fields_fixture& f, pgg_list_rec) {
             // Nine steps from 1 would reach 10, but scrolling stops at 4.
             for (int i = 0; i < 9; ++i) f.press(20, 20, ssdown);
         },
         0, 4, ""},
        {"wheel up", [](fields_fixture& f, pgg_list_rec) { f.press(20, 20, ssup); }, 0, 3, ""},
        {"press top row", [](fields_fixture& f, pgg_list_rec) { f.press(20, 12); }, 3, 3,
         "select:3"},
        {"enter", [](fields_fixture& f, pgg_list_rec) { f.type({gg_key_enter}); }, 3, 3,
         "activate:3"},
        {"press below the last row",
         [](fields_fixture& f, pgg_list_rec) { f.press(20, 10 + 6 * 16 + 2); }, 3, 3, ""},
    };
    for (const row& r : rows) {
        // Cleared for each step, so an empty event means that this step called no callback.
        events.clear();
        r.act(*this, l);
        EXPECT_EQ(l->selected, r.selected) << r.what;
        EXPECT_EQ(l->first, r.first) << r.what;
        EXPECT_EQ(events.empty() ? std::string() : events.back(), r.event) << r.what;
    }
}

TEST_F(fields_fixture, list_with_few_or_no_items) {
    pgg_list_rec l = gg_addlist(&panel, 10, 10, 100, 100, 2, on_select, on_activate);
    type({gg_key_down, gg_key_enter});
    EXPECT_TRUE(events.empty()); // not selected: the keys went nowhere
    press(20, 12);               // selects the empty list
    // The list now receives the keys, but with no items there is nothing to select or activate.
    type({gg_key_down, gg_key_end, gg_key_enter});
    EXPECT_EQ(l->selected, -1);
    EXPECT_TRUE(events.empty());
    gg_list_set_items(l, {"one", "two"});
    // y = 58 is row (58 - 10) / 16 = 3, inside the box but past the two items.
    press(20, 10 + 16 * 3); // below the two rows
    EXPECT_EQ(l->selected, -1);
    press(20, 10 + 16 + 3);
    EXPECT_EQ(l->selected, 1);
    gg_list_scroll(l, 5); // everything fits: no scrolling
    EXPECT_EQ(l->first, 0);
    // New items drop the old selection; index 1 would not even exist in this list.
    gg_list_set_items(l, {"x"});
    EXPECT_EQ(l->selected, -1);
}

TEST_F(fields_fixture, list_draws_the_visible_rows_and_marks_the_selection) {
    pgg_list_rec l = gg_addlist(&panel, 10, 10, 100, 100, 2, nullptr, nullptr);
    gg_list_set_items(l, {"alpha", "beta", "gamma"});
    gg_list_select(l, 1);
    gg_generaldraw(zvec, 0.0, 0);
    // Row 1 covers y 26 to 41. The highlight fills 98 columns by 15 of its 16 pixel rows, 1470
    // pixels, and the text drawn over it takes away as many as it covers.
    EXPECT_EQ(count(l->selected_colour, 11, 10 + 16, 108, 10 + 31),
              98 * 15 - count(l->text_colour, 11, 26, 108, 41));
    EXPECT_GT(count(l->text_colour, 11, 11, 108, 25), 0);  // row 0
    EXPECT_GT(count(l->text_colour, 11, 43, 108, 57), 0);  // row 2
    EXPECT_EQ(count(l->text_colour, 11, 60, 108, 108), 0); // nothing below
}

// The toggle flips on the release, provided the left press was on it too. With a linked bool, a
// click writes the new value through the pointer, and drawing copies the bool back into on.
TEST_F(fields_fixture, toggle_flips_on_a_click_and_follows_its_linked_state) {
    bool state = false;
    pgg_toggle_rec t = gg_addtoggle(&panel, 10, 10, 100, 20, "Grid", 3, on_toggle, &state);
    click(20, 15);
    EXPECT_TRUE(t->on);
    EXPECT_TRUE(state);
    click(20, 15);
    EXPECT_FALSE(state);
    EXPECT_EQ(events, (std::vector<std::string>{"on", "off"}));
    gg_mouseup(0, 20, 15); // a release without a press does nothing
    EXPECT_FALSE(state);
    gg_mousedwn(ssLeft, 20, 15); // pressed, released elsewhere: no flip
    gg_mouseup(0, 300, 150);
    EXPECT_FALSE(state);
    gg_mousedwn(ssRight, 20, 15); // the right button does not click
    gg_mouseup(0, 20, 15);
    EXPECT_FALSE(state);
    state = true; // the linked state wins at the next draw
    gg_generaldraw(zvec, 0.0, 0);
    EXPECT_TRUE(t->on);
    // The mark is looked for in the left 20 pixels of the toggle, and the caption to the right of
    // them.
    EXPECT_GT(count(t->mark_colour, 10, 10, 30, 30), 0);
    state = false;
    gg_generaldraw(zvec, 0.0, 0);
    EXPECT_EQ(count(t->mark_colour, 10, 10, 30, 30), 0);
    EXPECT_GT(count(t->text_colour, 30, 10, 110, 30), 0); // the caption
}

TEST_F(fields_fixture, toggle_without_a_linked_state_keeps_its_own) {
    pgg_toggle_rec t = gg_addtoggle(&panel, 10, 10, 100, 20, "Snap", 3, nullptr, nullptr);
    for (int i = 1; i <= 3; ++i) {
        click(20, 15);
        // It starts off, so odd clicks leave it on and even ones off.
        EXPECT_EQ(t->on, i % 2 == 1);
    }
}

TEST_F(fields_fixture, widget_at_counts_shown_widgets_of_the_window_only) {
    pgg_toggle_rec t = gg_addtoggle(&panel, 10, 10, 100, 20, "Snap", 3, nullptr, nullptr);
    gg_wndtype other{};
    gg_addwswin(&other, 200, 100, 50, 50, true, "Other", nullptr, nullptr, nullptr);
    // Widget positions are relative to their window, so this list covers 200,100 to 250,150 on the
    // screen, while gg_widget_at takes screen coordinates.
    gg_addlist(&other, 0, 0, 50, 50, 0, nullptr, nullptr);
    EXPECT_TRUE(gg_widget_at(&panel, 10, 10));
    // The far corner is 10 + 100 and 10 + 20, and it still counts; one pixel further right does
    // not.
    EXPECT_TRUE(gg_widget_at(&panel, 110, 30)); // edges included
    EXPECT_FALSE(gg_widget_at(&panel, 111, 30));
    EXPECT_FALSE(gg_widget_at(&panel, 210, 110)); // the other window's list
    EXPECT_TRUE(gg_widget_at(&other, 210, 110));
    t->widget->shown = false;
    EXPECT_FALSE(gg_widget_at(&panel, 20, 15));
    EXPECT_FALSE(gg_widget_at(nullptr, 20, 15));
}

} // namespace
