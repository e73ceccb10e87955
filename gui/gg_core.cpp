// Widget list and selection.
#include "gui/gg_core.h"

#include <memory>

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
    widgets.push_back(e.get());
    widget_store.push_back(std::move(e));
    return widgets.back();
}

void gg_note_buttons(tshiftstate shift) {
    constexpr tshiftstate buttons = ssLeft | ssRight | ssMiddle | ssup | ssdown;
    const auto now = static_cast<tshiftstate>(shift & buttons);
    gg_buttons_pressed = static_cast<tshiftstate>(now & ~gg_buttons_held);
    gg_buttons_released = static_cast<tshiftstate>(gg_buttons_held & ~now);
    gg_buttons_held = now;
}

void gg_core_reset() {
    widgets.clear();
    widget_store.clear();
    sel_widget = -1;
    gg_buttons_held = gg_buttons_pressed = gg_buttons_released = 0;
}
