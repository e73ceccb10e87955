// The list box.
#include "gui/gg_list.h"

#include "graphics/text32.h"
#include "graphics/text_common.h"
#include "gui/gg_sys.h"
#include "gui/gg_textfield.h"

#include <algorithm>
#include <memory>

namespace {

// Builds a scrolling list of text rows on the generic widget: the record hangs on the widget's
// data pointer, where the draw, mouse and key procedures find it through list_of. Movement keys
// and clicks on an unselected row end in gg_list_select, which clamps the index, scrolls and
// reports the change, while Enter or a click on the selected row goes to activate. list_store owns
// the records, so the pointers handed out by gg_addlist last until gg_list_reset.
std::vector<std::unique_ptr<gg_list_rec>> list_store; // every list made

constexpr std::int32_t text_pad = 4;

gg_list_rec* list_of(pgg_widgettype e) { return e ? static_cast<gg_list_rec*>(e->data) : nullptr; }

std::int32_t item_count(const gg_list_rec& l) { return std::int32_t(l.items.size()); }

// The largest first puts the last item on the bottom row: 10 items in 4 rows give 6. With fewer
// items than rows the difference is negative, and raising it to 0 also keeps the upper bound of
// clamp from falling below its lower one.
void clamp_first(gg_list_rec& l) {
    const std::int32_t top = std::max(0, item_count(l) - gg_list_rows(l));
    l.first = std::clamp(l.first, 0, top);
}

// With nothing selected the callback is skipped, so on_activate can count on a valid selected
// index.
void activate(gg_list_rec& l) {
    if (l.selected >= 0 && l.on_activate) l.on_activate(&l);
}

} // namespace

// Counts whole rows only: height 100 with row height 18 gives 5 and leaves 10 pixels over. The
// early return also keeps a zero row height out of the division.
std::int32_t gg_list_rows(const gg_list_rec& list) {
    if (!list.widget || list.row_height <= 0) return 1;
    return std::max(1, list.widget->height / list.row_height);
}

pgg_list_rec gg_addlist(pgg_wndtype window, std::int32_t x, std::int32_t y, std::int32_t w,
                        std::int32_t h, std::int32_t tag, gg_list_proc on_select,
                        gg_list_proc on_activate) {
    auto l = std::make_unique<gg_list_rec>();
    l->row_height = font_cell + 5;
    l->tag = tag;
    l->on_select = on_select;
    l->on_activate = on_activate;
    l->text_colour = wswcl_text;
    l->fill_colour = wswcl_base_transparent;
    l->border_colour = wswcl_border;
    l->selected_colour = wswcl_widget_transparent;
    // The widget keeps the address of the record, which stays the same when ownership moves into
    // list_store below.
    l->widget = gg_add_widget(window, 0, x, y, w, h, false, l.get(), list_draw, list_mouse,
                              list_key, nullptr);
    list_store.push_back(std::move(l));
    return list_store.back().get();
}

// Drops the old selection without calling on_select, so a caller that tracks the selection must
// update itself.
void gg_list_set_items(pgg_list_rec list, const std::vector<std::string>& items) {
    if (!list) return;
    list->items = items;
    list->selected = -1;
    list->first = 0;
}

void gg_list_select(pgg_list_rec list, std::int32_t index) {
    if (!list) return;
    const std::int32_t n = item_count(*list);
    // An empty list is handled apart because clamp needs its upper bound, here n - 1, to be no
    // less than 0.
    const std::int32_t want = n == 0 ? -1 : std::clamp(index, 0, n - 1);
    if (want >= 0) {
        if (want < list->first) list->first = want;
        // Scrolls just far enough to show the row at the bottom: with 4 rows and first 0,
        // selecting 6 sets first to 3, so items 3 to 6 show.
        if (want >= list->first + gg_list_rows(*list)) list->first = want - gg_list_rows(*list) + 1;
        clamp_first(*list);
    }
    // Tested after the scrolling, so choosing the current row again brings it back into view
    // without a second on_select.
    if (want == list->selected) return;
    list->selected = want;
    if (list->on_select) list->on_select(list);
}

void gg_list_scroll(pgg_list_rec list, std::int32_t rows) {
    if (!list) return;
    list->first += rows;
    clamp_first(*list);
}

void list_draw(pgg_widgettype e, std::int32_t x, std::int32_t y, std::int32_t xs, std::int32_t ys,
               double) {
    gg_list_rec* l = list_of(e);
    if (!l || !e->exists || !e->shown || !check_spr()) return;
    sqr_rnd2d(x, y, xs, ys, 0, l->fill_colour, l->border_colour);
    const std::int32_t rows = gg_list_rows(*l);
    for (std::int32_t r = 0; r < rows; ++r) {
        const std::int32_t i = l->first + r;
        if (i >= item_count(*l)) break;
        const std::int32_t ry = y + r * l->row_height;
        if (i == l->selected)
            sqr_rnd2d(x + 1, ry + 1, xs - 2, l->row_height - 1, 0, l->selected_colour, gclaz);
        wrftxt32(gg_spr, x + text_pad, ry + (l->row_height - font_cell) / 2 + 1,
                 l->items[std::size_t(i)], 0, l->text_colour);
    }
    // A scroll mark on the right edge when not every row fits.
    const std::int32_t n = item_count(*l);
    if (n > rows) {
        // The bar's share of the height is the share of rows that fit. With ys 100, 5 rows and 20
        // items it is 25 pixels high, and at the last first, 15, its top is y + 75, so it ends at
        // the lower edge.
        const std::int32_t bar = std::max(4, ys * rows / n);
        const std::int32_t top = y + (ys - bar) * l->first / std::max(1, n - rows);
        sqr_rnd2d(x + xs - 4, top, 3, bar, 0, l->border_colour, gclaz);
    }
}

void list_mouse(pgg_widgettype e, std::int32_t tp, tshiftstate shift, std::int32_t,
                std::int32_t y) {
    gg_list_rec* l = list_of(e);
    if (!l || tp != 0) return;
    // The wheel bits are tested before the left button, so a press event that carries one scrolls
    // and never selects.
    if (shift & ssup) return gg_list_scroll(l, -1);
    if (shift & ssdown) return gg_list_scroll(l, 1);
    // A negative y must be refused here: division truncates toward zero, so -5 / 18 would give row
    // 0.
    if (!(gg_buttons_pressed & ssLeft) || y < 0 || l->row_height <= 0) return;
    const std::int32_t row = y / l->row_height;
    // Refuses the strip below the last whole row, where list_draw paints no item.
    if (row >= gg_list_rows(*l)) return;
    const std::int32_t i = l->first + row;
    if (i >= item_count(*l)) return;
    if (i == l->selected)
        activate(*l);
    else
        gg_list_select(l, i);
}

bool list_key(pgg_widgettype e, std::int32_t tp, tshiftstate, std::uint16_t key, std::uint16_t) {
    gg_list_rec* l = list_of(e);
    if (!l || tp != 0) return false;
    const std::int32_t page = gg_list_rows(*l);
    // With no selection, Up and Down both choose row 0. The other moves may pass an index outside
    // the rows, such as from - page below 0, and rely on gg_list_select to clamp it.
    const std::int32_t from = l->selected < 0 ? -1 : l->selected;
    if (key == gg_key_up) {
        gg_list_select(l, from < 0 ? 0 : from - 1);
    } else if (key == gg_key_down) {
        gg_list_select(l, from + 1);
    } else if (key == gg_key_page_up) {
        gg_list_select(l, from - page);
    } else if (key == gg_key_page_down) {
        gg_list_select(l, from + page);
    } else if (key == gg_key_home) {
        gg_list_select(l, 0);
    } else if (key == gg_key_end) {
        gg_list_select(l, item_count(*l) - 1);
    } else if (key == gg_key_enter) {
        activate(*l);
    } else {
        return false;
    }
    // A recognised key counts as used even when the selection could not move.
    return true;
}

void gg_list_reset() { list_store.clear(); }
