// The one-line text field.
#include "gui/gg_textfield.h"

#include "graphics/graph32.h"
#include "graphics/text32.h"
#include "graphics/text_common.h"
#include "gui/gg_sys.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// Implements a one-line editor on the generic widget. textfield_key changes the text and cursor,
// textfield_mouse places the cursor by pixel, and textfield_draw works out the visible part afresh
// each time, so no scroll offset is stored. Focus is not stored in the record either: it follows
// from sel_widget. The procedures keep the cursor between 0 and the text's size, which the insert
// and erase calls depend on, so code that writes these fields directly must do the same.
std::vector<std::unique_ptr<gg_textfield_rec>> field_store; // every field made

constexpr std::int32_t text_pad = 4; // pixels between the border and the text

// Stops at 126 so that 127 reaches the gg_key_delete branch of textfield_key.
bool printable(std::uint16_t key) { return key >= 32 && key <= 126; }

gg_textfield_rec* field_of(pgg_widgettype e) {
    return e ? static_cast<gg_textfield_rec*>(e->data) : nullptr;
}

void insert_char(gg_textfield_rec& f, char c) {
    // A full field drops the character, though textfield_key still reports the key as used.
    if (std::int32_t(f.text.size()) >= f.max_length) return;
    f.text.insert(f.text.begin() + f.cursor, c);
    ++f.cursor;
}

} // namespace

pgg_textfield_rec gg_addtextfield(pgg_wndtype window, std::int32_t x, std::int32_t y,
                                  std::int32_t w, std::int32_t h, std::int32_t max_length,
                                  std::int32_t tag, gg_textfield_proc on_enter) {
    auto f = std::make_unique<gg_textfield_rec>();
    // Raising zero or a negative length to 1 also keeps the conversion to size_t for reserve from
    // wrapping to a huge number.
    f->max_length = std::max<std::int32_t>(1, max_length);
    f->text.reserve(std::size_t(f->max_length));
    f->tag = tag;
    f->on_enter = on_enter;
    f->text_colour = wswcl_text;
    f->fill_colour = wswcl_base_transparent;
    f->border_colour = wswcl_border;
    f->focus_colour = wswcl_header_text;
    f->widget = gg_add_widget(window, 0, x, y, w, h, false, f.get(), textfield_draw,
                              textfield_mouse, textfield_key, nullptr);
    field_store.push_back(std::move(f));
    return field_store.back().get();
}

void gg_textfield_set(pgg_textfield_rec field, std::string_view text) {
    if (!field) return;
    // text must not be a view of the field's own string, since that is cleared before text is
    // read.
    field->text.clear();
    for (const char c : text) {
        // Dropped characters do not use up the limit: with max_length 3, an a, a tab and then bcd
        // leave abc. A UTF-8 character beyond ASCII vanishes whole, as its bytes are all 128 or
        // more.
        if (!printable(static_cast<unsigned char>(c))) continue;
        if (std::int32_t(field->text.size()) >= field->max_length) break;
        field->text.push_back(c);
    }
    field->cursor = std::int32_t(field->text.size());
}

bool gg_textfield_focused(const gg_textfield_rec& field) {
    return field.widget && sel_widget == field.widget->index;
}

void gg_textfield_focus(pgg_textfield_rec field) {
    if (!field || !field->widget || gg_textfield_focused(*field)) return;
    if (sel_widget >= 0 && std::size_t(sel_widget) < widgets.size()) {
        const pgg_widgettype old = widgets[std::size_t(sel_widget)];
        // The old widget is told while sel_widget still names it. No call with tp 0 follows for
        // the new one, as text fields are added without a focus procedure.
        if (old->focus) old->focus(old, 1);
    }
    sel_widget = field->widget->index;
}

void textfield_draw(pgg_widgettype e, std::int32_t x, std::int32_t y, std::int32_t xs,
                    std::int32_t ys, double) {
    gg_textfield_rec* f = field_of(e);
    if (!f || !e->exists || !e->shown || !check_spr()) return;
    const bool focused = gg_textfield_focused(*f);
    sqr_rnd2d(x, y, xs, ys, 0, f->fill_colour, focused ? f->focus_colour : f->border_colour);
    // The text scrolls left so that the cursor stays inside the box.
    const std::string_view text = f->text;
    const std::int32_t room = xs - 2 * text_pad;
    std::size_t start = 0;
    // Drops characters from the left until those before the cursor fit. With xs 100, room is 92;
    // if each character were 8 pixels wide and the cursor at 20, start would stop at 9, leaving 11
    // characters or 88 pixels. The first condition ends the loop at the cursor even when nothing
    // fits.
    while (start < std::size_t(f->cursor) &&
           gettxtflen(text.substr(start, std::size_t(f->cursor) - start)) > room)
        ++start;
    const std::int32_t ty = y + (ys - font_cell) / 2;
    wrftxt32(gg_spr, x + text_pad, ty, text.substr(start), 0, f->text_colour);
    if (!focused) return;
    // Measured from the same start as the drawn text, so the cursor line falls between the right
    // two characters.
    const std::int32_t cx =
        x + text_pad + gettxtflen(text.substr(start, std::size_t(f->cursor) - start));
    drline32(gg_spr, cx, ty - 1, cx, ty + font_cell, f->focus_colour);
}

void textfield_mouse(pgg_widgettype e, std::int32_t tp, tshiftstate, std::int32_t x, std::int32_t) {
    gg_textfield_rec* f = field_of(e);
    if (!f || tp != 0 || !(gg_buttons_pressed & ssLeft)) return;
    // A press puts the cursor at the nearest character boundary (the box scrolls only while
    // typing, so this counts from the first character when the text fits).
    std::int32_t best = 0;
    std::int32_t best_gap = 1 << 30;
    // Runs up to and including the size, so a press beyond the last character puts the cursor
    // after it. With boundaries at 4, 12 and 20, x 9 has gaps of 5, 3 and 11 and gives cursor 1.
    for (std::int32_t i = 0; i <= std::int32_t(f->text.size()); ++i) {
        const std::int32_t px =
            text_pad + gettxtflen(std::string_view(f->text).substr(0, std::size_t(i)));
        const std::int32_t gap = px > x ? px - x : x - px;
        // The strict comparison gives a tie to the left boundary.
        if (gap < best_gap) best = i, best_gap = gap;
    }
    f->cursor = best;
}

bool textfield_key(pgg_widgettype e, std::int32_t tp, tshiftstate, std::uint16_t key,
                   std::uint16_t) {
    gg_textfield_rec* f = field_of(e);
    if (!f || tp != 0) return false;
    const std::int32_t n = std::int32_t(f->text.size());
    if (printable(key)) {
        insert_char(*f, char(key));
    } else if (key == gg_key_backspace) {
        // The cursor steps back before the erase: in abc with the cursor at 2, the b goes and the
        // cursor ends at 1.
        if (f->cursor > 0) f->text.erase(std::size_t(--f->cursor), 1);
    } else if (key == gg_key_delete) {
        if (f->cursor < n) f->text.erase(std::size_t(f->cursor), 1);
    } else if (key == gg_key_left) {
        f->cursor = std::max(0, f->cursor - 1);
    } else if (key == gg_key_right) {
        f->cursor = std::min(n, f->cursor + 1);
    } else if (key == gg_key_home) {
        f->cursor = 0;
    } else if (key == gg_key_end) {
        f->cursor = n;
    } else if (key == gg_key_enter) {
        // The text is left as it is, so a callback that wants an empty field has to clear it, for
        // instance with gg_textfield_set.
        if (f->on_enter) f->on_enter(f);
    } else {
        // Up, Down and the page keys end here, which leaves them to the caller.
        return false;
    }
    return true;
}

void gg_textfield_reset() { field_store.clear(); }
