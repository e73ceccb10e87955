// A held key as one press and one release. The window's X connection asks the server for
// detectable auto-repeat: a held key repeats as further presses with no release between
// them, so every release that arrives is a real one, however late the program reads it.
// The filter here drops those repeated presses.
// (GLUT's own repeat check compares each release with the keyboard's state at the time the
// release is read: a program running behind the server took the repeats queued before a
// real release for releases and presses of their own.)
// The X server repeats only the key pressed last, for as long as it is held; modifier keys
// do not repeat and do not stop the repeating key. Keys are told apart by their X keycode
// where the keymap knows the character, so the repeats of a held 'a' that turn into 'A'
// when Shift goes down are still the same key.
#pragma once

#include <cstdint>

// Looks up the X keycode of a keysym; 0 when no key has it.
using key_repeat_keycode_proc = std::uint32_t (*)(std::uint32_t keysym);

struct key_repeat_rec {
    bool active{};                            // the server sends repeats as presses: filter
    bool holding{};                           // a key is held and may repeat
    std::uint32_t held{};                     // that key (a key_repeat_*_key value)
    key_repeat_keycode_proc keycode_of_sym{}; // null: characters stand for their keys
};

// The window's filter.
extern key_repeat_rec key_repeat;

// Asks the X server of the current GL context's display (GLUT's connection, so call it
// once the window exists) for detectable auto-repeat. True when the server does it; the
// window's filter is then active and GLUT's own repeat check is not needed.
bool key_repeat_start();

// The key of a GLUT character, and of a GLUT special key.
std::uint32_t key_repeat_char_key(const key_repeat_rec& r, unsigned char c);
std::uint32_t key_repeat_special_key(int glut_special);
// True for GLUT's shift, control, alt and super keys.
bool key_repeat_is_modifier(int glut_special);

// True when a press of the key is to be passed on: always while the filter is inactive,
// false for a repeat of the held key. A modifier's press never changes the held key.
bool key_repeat_pass_press(key_repeat_rec& r, std::uint32_t key, bool modifier);
// A release of the key (always passed on): the held key stops repeating when it is released.
void key_repeat_release(key_repeat_rec& r, std::uint32_t key);
