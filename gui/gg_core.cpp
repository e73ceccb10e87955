// Widget list and selection.
#include "gui/gg_core.h"

#include "gui/grpgui.h"

#include <memory>

// Keeps one global list of widgets, the index of the selected one and the mouse button state
// worked out from event flags. gg_add_widget puts each record in two vectors: widgets holds plain
// pointers for everyone to use, widget_store holds the ownership, and both are emptied together by
// gg_core_reset. gg_note_buttons has to run before a mouse event is routed, because the widgets'
// mouse procedures test the pressed and released sets it computes.
std::vector<pgg_widgettype> widgets;
std::int32_t sel_widget = -1;
tshiftstate gg_buttons_held = 0;
tshiftstate gg_buttons_pressed = 0;
tshiftstate gg_buttons_released = 0;

namespace {
std::vector<std::unique_ptr<gg_widgettype>> widget_store; // owns what widgets points at
}

pgg_widgettype gg_add_widget(pgg_wndtype window, std::int32_t kind, std::int32_t x, std::int32_t y,
                             std::int32_t width, std::int32_t height, bool drawn_last, void* data,
                             wpdraw draw, wpmouse mouse, wpkey key, wpfocus focus) {
    auto e = std::make_unique<gg_widgettype>();
    e->exists = true;
    e->shown = true;
    e->drawn_last = drawn_last;
    e->window = window;
    e->index = static_cast<std::int32_t>(widgets.size());
    e->x = x;
    e->y = y;
    e->width = width;
    e->height = height;
    e->kind = kind;
    e->data = data;
    e->draw = draw;
    e->mouse = mouse;
    e->key = key;
    e->focus = focus;
    // The plain pointer is taken before the move below empties e. The record itself stays where it
    // is on the heap, so the pointer survives growth of either vector.
    widgets.push_back(e.get());
    widget_store.push_back(std::move(e));
    return widgets.back();
}

void gg_note_buttons(tshiftstate shift) {
    constexpr tshiftstate buttons = ssLeft | ssRight | ssMiddle | ssup | ssdown;
    const auto now = static_cast<tshiftstate>(shift & buttons);
    // Both sets compare against the old held value, so that is overwritten last. With left held
    // and new flags of left and right, pressed is right alone and released is empty.
    gg_buttons_pressed = static_cast<tshiftstate>(now & ~gg_buttons_held);
    gg_buttons_released = static_cast<tshiftstate>(gg_buttons_held & ~now);
    gg_buttons_held = now;
}

bool gg_keypress(std::int32_t tp, tshiftstate shift, std::uint16_t key) {
    if (sel_widget < 0 || std::size_t(sel_widget) >= widgets.size()) return false;
    const pgg_widgettype e = widgets[std::size_t(sel_widget)];
    if (!e->exists || !e->shown || !e->key) return false;
    if (e->window && (!e->window->exists || !e->window->visible)) return false;
    // Codes from 128 up are special keys with no character: 229 reaches the procedure as key 229
    // with ascii 0.
    const std::uint16_t ascii = key < 128 ? key : 0;
    return e->key(e, tp, shift, key, ascii);
}

bool gg_widget_at(pgg_wndtype window, std::int32_t x, std::int32_t y) {
    if (!window) return false;
    for (const pgg_widgettype e : widgets) {
        if (e->window != window || !e->exists || !e->shown) continue;
        const std::int32_t left = window->x + e->x;
        const std::int32_t top = window->y + e->y;
        // Both edges count, so a widget with left 100 and width 10 covers columns 100 to 110,
        // eleven in all.
        if (x >= left && x <= left + e->width && y >= top && y <= top + e->height) return true;
    }
    return false;
}

void gg_core_reset() {
    // The plain pointers go before their owners, so widgets never holds pointers to freed records.
    widgets.clear();
    widget_store.clear();
    sel_widget = -1;
    gg_buttons_held = gg_buttons_pressed = gg_buttons_released = 0;
}
