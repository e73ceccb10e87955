// Held keys with the X server's repeats sent as presses: the filter drops the repeats of the
// held key and nothing else, keys are told apart by keycode across Shift and Ctrl, and the
// window's key callbacks pass on one press and one release per hold.
#include "display/dogl.h"
#include "display/key_repeat.h"

#include <GL/freeglut.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A small keymap: the keys of a, 1, Tab and Escape.
std::uint32_t fake_keycode(std::uint32_t keysym) {
    switch (keysym) {
    case 'a':
    case 'A':
        return 38;
    case '1':
    case '!':
        return 10;
    case 0xff09: // Tab
        return 23;
    case 0xff1b: // Escape
        return 9;
    default:
        return 0;
    }
}

TEST(key_repeat_keys, one_key_for_each_level_of_a_keycap_and_its_control_character) {
    key_repeat_rec r{};
    r.keycode_of_sym = fake_keycode;
    const std::uint32_t a = key_repeat_char_key(r, 'a');
    EXPECT_EQ(key_repeat_char_key(r, 'A'), a);
    EXPECT_EQ(key_repeat_char_key(r, 1), a); // Ctrl+a
    EXPECT_EQ(key_repeat_char_key(r, '!'), key_repeat_char_key(r, '1'));
    EXPECT_NE(key_repeat_char_key(r, '1'), a);
    EXPECT_NE(key_repeat_char_key(r, 9), key_repeat_char_key(r, 27)); // Tab, Escape
    EXPECT_NE(key_repeat_char_key(r, 9), key_repeat_char_key(r, 'i'));
    // Characters the keymap lacks stand for themselves, apart from keycodes and specials.
    EXPECT_NE(key_repeat_char_key(r, 'b'), key_repeat_char_key(r, 'c'));
    EXPECT_NE(key_repeat_char_key(r, 'b'), a);
    EXPECT_NE(key_repeat_char_key(r, 38), a);
    EXPECT_NE(key_repeat_char_key(r, 'e'), key_repeat_special_key('e'));
    // Without a keymap every character is a key of its own.
    const key_repeat_rec plain{};
    EXPECT_NE(key_repeat_char_key(plain, 'a'), key_repeat_char_key(plain, 'A'));
    EXPECT_NE(key_repeat_special_key(GLUT_KEY_UP), key_repeat_special_key(GLUT_KEY_DOWN));
}

TEST(key_repeat_keys, shift_ctrl_alt_and_super_are_the_modifiers) {
    for (const int k : {GLUT_KEY_SHIFT_L, GLUT_KEY_SHIFT_R, GLUT_KEY_CTRL_L, GLUT_KEY_CTRL_R,
                        GLUT_KEY_ALT_L, GLUT_KEY_ALT_R, GLUT_KEY_SUPER_L, GLUT_KEY_SUPER_R})
        EXPECT_TRUE(key_repeat_is_modifier(k)) << k;
    for (const int k :
         {GLUT_KEY_F1, GLUT_KEY_UP, GLUT_KEY_INSERT, GLUT_KEY_NUM_LOCK, GLUT_KEY_DELETE, 0x78})
        EXPECT_FALSE(key_repeat_is_modifier(k)) << k;
}

// A key event of a filter case: press or release of key k (a modifier when m).
struct step {
    char kind; // 'p' press, 'r' release
    std::uint32_t key;
    bool modifier = false;
};

// The presses passed on, as the keys' numbers, for the steps in order; releases as -key.
std::string run_steps(key_repeat_rec& r, const std::vector<step>& steps) {
    std::string out;
    for (const step& s : steps) {
        if (s.kind == 'p') {
            if (key_repeat_pass_press(r, s.key, s.modifier)) out += std::to_string(s.key) + " ";
        } else {
            key_repeat_release(r, s.key);
            out += "-" + std::to_string(s.key) + " ";
        }
    }
    return out;
}

TEST(key_repeat_filter, drops_the_repeats_of_the_held_key_only) {
    constexpr std::uint32_t d = 1, a = 2, shift = 3;
    const struct {
        const char* what;
        std::vector<step> steps;
        const char* passed;
    } cases[] = {
        {"a held key repeats", {{'p', d}, {'p', d}, {'p', d}, {'r', d}}, "1 -1 "},
        {"pressed again after its release", {{'p', d}, {'r', d}, {'p', d}, {'r', d}}, "1 -1 1 -1 "},
        {"a second key takes over the repeat",
         {{'p', d}, {'p', d}, {'p', a}, {'p', a}, {'r', a}, {'r', d}},
         "1 2 -2 -1 "},
        {"the first key let go while the second repeats",
         {{'p', d}, {'p', a}, {'r', d}, {'p', a}, {'r', a}, {'p', d}},
         "1 2 -1 -2 1 "},
        {"a modifier neither repeats nor stops the held key",
         {{'p', a},
          {'p', shift, true},
          {'p', a},
          {'p', shift, true},
          {'r', shift, true},
          {'p', a},
          {'r', a}},
         "2 3 3 -3 -2 "},
    };
    for (const auto& c : cases) {
        key_repeat_rec r{};
        r.active = true;
        EXPECT_EQ(run_steps(r, c.steps), c.passed) << c.what;
        key_repeat_rec off{};
        std::string all;
        for (const step& s : c.steps)
            all += s.kind == 'p' ? std::to_string(s.key) + " " : "-" + std::to_string(s.key) + " ";
        EXPECT_EQ(run_steps(off, c.steps), all) << c.what << ": inactive, all pass";
    }
}

std::vector<std::pair<std::int32_t, std::uint16_t>> seen;
void note_event(std::int32_t code, std::int32_t, std::int32_t, std::uint16_t key, tshiftstate) {
    seen.emplace_back(code, key);
}

TEST(key_repeat_window, a_held_key_through_the_window_callbacks_is_one_press_and_one_release) {
    glwin_rec win{};
    win.event_handler = note_event;
    glwin_rec* const saved_glw = glw;
    const key_repeat_rec saved = key_repeat;
    glw = &win;
    key_repeat = key_repeat_rec{};
    key_repeat.active = true;
    key_repeat.keycode_of_sym = fake_keycode;
    seen.clear();
    // Shift down during the hold turns the repeats of 'a' into 'A'; Up repeats too.
    keyinp('a', 0, 0);
    keyinp('a', 0, 0);
    keysinp(GLUT_KEY_SHIFT_L, 0, 0);
    keyinp('A', 0, 0);
    keysinp(GLUT_KEY_UP, 0, 0);
    keysinp(GLUT_KEY_UP, 0, 0);
    keyupsinp(GLUT_KEY_UP, 0, 0);
    keyupinp('A', 0, 0);
    keyupsinp(GLUT_KEY_SHIFT_L, 0, 0);
    keyinp('a', 0, 0);
    keyupinp('a', 0, 0);
    glw = saved_glw;
    key_repeat = saved;
    const std::vector<std::pair<std::int32_t, std::uint16_t>> expected = {
        {sdi_ev_key_down, 'a'}, {sdi_ev_key_down, 240}, {sdi_ev_key_down, 229},
        {sdi_ev_key_up, 229},   {sdi_ev_key_up, 'A'},   {sdi_ev_key_up, 240},
        {sdi_ev_key_down, 'a'}, {sdi_ev_key_up, 'a'}};
    EXPECT_EQ(seen, expected);
}

} // namespace
