// The list box: rows of text, one selected, scrolled by the wheel, the arrow keys and Page
// Up/Down. A press on a row selects it; a press on the row already selected, or Enter,
// activates it.
#pragma once

#include "gui/gg_core.h"

#include <cstdint>
#include <string>
#include <vector>

struct gg_list_rec;
using pgg_list_rec = gg_list_rec*;

// Called with the list when its selection changes or a row is activated.
using gg_list_proc = void (*)(pgg_list_rec list);

inline constexpr std::uint16_t gg_key_page_up = 232;   // special key 104 + 128
inline constexpr std::uint16_t gg_key_page_down = 233; // special key 105 + 128

// A list box, kept for the program's lifetime.
struct gg_list_rec {
    pgg_widgettype widget{};
    std::vector<std::string> items{};
    std::int32_t selected{-1}; // index into items, -1 for none
    std::int32_t first{};      // index of the top visible row
    std::int32_t row_height{}; // pixels
    std::int32_t tag{};
    gg_list_proc on_select{};
    gg_list_proc on_activate{};
    crgba text_colour{};
    crgba fill_colour{};
    crgba border_colour{};
    crgba selected_colour{}; // fill of the selected row
};

// Rows that fit in the list's height (at least 1).
std::int32_t gg_list_rows(const gg_list_rec& list);
// Makes a list of w x h at (x, y) in window's client area, empty, in the current colours.
pgg_list_rec gg_addlist(pgg_wndtype window, std::int32_t x, std::int32_t y, std::int32_t w,
                        std::int32_t h, std::int32_t tag, gg_list_proc on_select,
                        gg_list_proc on_activate);
// Replaces the rows; nothing selected, scrolled to the top.
void gg_list_set_items(pgg_list_rec list, const std::vector<std::string>& items);
// Selects row index (clamped into the rows; -1 with no rows), scrolls it into view and calls
// on_select when the selection changed.
void gg_list_select(pgg_list_rec list, std::int32_t index);
// Scrolls by rows (negative up), kept within the rows.
void gg_list_scroll(pgg_list_rec list, std::int32_t rows);

// Widget procedures.
void list_draw(pgg_widgettype e, std::int32_t x, std::int32_t y, std::int32_t xs, std::int32_t ys,
               double ct);
void list_mouse(pgg_widgettype e, std::int32_t tp, tshiftstate shift, std::int32_t x,
                std::int32_t y);
bool list_key(pgg_widgettype e, std::int32_t tp, tshiftstate shift, std::uint16_t key,
              std::uint16_t ascii);

// Frees every list (for tests; gg_reset calls it).
void gg_list_reset();
