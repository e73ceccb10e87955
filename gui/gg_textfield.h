// The one-line text field: printable ASCII typed at a cursor, Backspace and Delete, the
// arrow keys, Home and End, and Enter to submit. It takes keys while it is the selected
// widget (a press on it selects it; gg_keypress hands it the keys).
#pragma once

#include "gui/gg_core.h"

#include <cstdint>
#include <string>
#include <string_view>

struct gg_textfield_rec;
using pgg_textfield_rec = gg_textfield_rec*;

// Called when Enter is pressed in the field.
using gg_textfield_proc = void (*)(pgg_textfield_rec field);

// Key codes the field reacts to besides printable ASCII (32 to 126).
inline constexpr std::uint16_t gg_key_backspace = 8;
inline constexpr std::uint16_t gg_key_enter = 13;
inline constexpr std::uint16_t gg_key_delete = 127;
inline constexpr std::uint16_t gg_key_left = 228;  // special key 100 + 128
inline constexpr std::uint16_t gg_key_up = 229;    // special key 101 + 128
inline constexpr std::uint16_t gg_key_right = 230; // special key 102 + 128
inline constexpr std::uint16_t gg_key_down = 231;  // special key 103 + 128
inline constexpr std::uint16_t gg_key_home = 234;  // special key 106 + 128
inline constexpr std::uint16_t gg_key_end = 235;   // special key 107 + 128

// A text field, kept for the program's lifetime. text never grows past max_length, and its
// capacity is reserved when the field is made, so typing allocates nothing.
struct gg_textfield_rec {
    pgg_widgettype widget{};
    std::string text{};
    std::int32_t cursor{};     // insertion point, 0 .. text size
    std::int32_t max_length{}; // characters, >= 1
    std::int32_t tag{};
    gg_textfield_proc on_enter{};
    crgba text_colour{};
    crgba fill_colour{};
    crgba border_colour{};
    crgba focus_colour{}; // border and cursor while the field is selected
};

// Makes a field of w x h at (x, y) in window's client area, empty, in the current colours.
pgg_textfield_rec gg_addtextfield(pgg_wndtype window, std::int32_t x, std::int32_t y,
                                  std::int32_t w, std::int32_t h, std::int32_t max_length,
                                  std::int32_t tag, gg_textfield_proc on_enter);
// Replaces the text (cut to max_length, characters outside 32..126 dropped); cursor at its end.
void gg_textfield_set(pgg_textfield_rec field, std::string_view text);
// True while the field is the selected widget.
bool gg_textfield_focused(const gg_textfield_rec& field);
// Selects the field, as a press on it does.
void gg_textfield_focus(pgg_textfield_rec field);

// Widget procedures.
void textfield_draw(pgg_widgettype e, std::int32_t x, std::int32_t y, std::int32_t xs,
                    std::int32_t ys, double ct);
void textfield_mouse(pgg_widgettype e, std::int32_t tp, tshiftstate shift, std::int32_t x,
                     std::int32_t y);
// tp 0 is a key press; other tps are ignored. True when the field used the key.
bool textfield_key(pgg_widgettype e, std::int32_t tp, tshiftstate shift, std::uint16_t key,
                   std::uint16_t ascii);

// Frees every text field (for tests; gg_reset calls it).
void gg_textfield_reset();
