// The global widget list and the selected widget.
#pragma once

#include "display/sdi_rec.h"

#include <cstdint>
#include <vector>

struct gg_wndtype;
using pgg_wndtype = gg_wndtype*;
struct gg_widgettype;
using pgg_widgettype = gg_widgettype*;

// Draws the widget at absolute (x, y) with size xs x ys.
using wpdraw = void (*)(pgg_widgettype e, std::int32_t x, std::int32_t y, std::int32_t xs,
                        std::int32_t ys, double ct);
// Mouse event tp (0 down, 1 up, 2 move) at (x, y) relative to the widget.
using wpmouse = void (*)(pgg_widgettype e, std::int32_t tp, tshiftstate shift, std::int32_t x,
                         std::int32_t y);
// Key handler; stored, never called.
using wpkey = bool (*)(pgg_widgettype e, std::int32_t tp, tshiftstate shift, std::uint16_t key,
                       std::uint16_t ascii);
// tp 0 when the widget becomes selected, 1 when it stops being selected.
using wpfocus = void (*)(pgg_widgettype e, std::int32_t tp);

// A widget, kept for the program's lifetime.
struct gg_widgettype {
    bool exists{};        // set when added
    bool shown{};         // set when added
    bool drawn_last{};    // drawn in the window's second widget pass
    pgg_wndtype window{}; // the window it belongs to
    std::int32_t index{}; // position in widgets
    std::int32_t x{};     // position relative to the window's client corner, pixels
    std::int32_t y{};
    std::int32_t width{}; // size, pixels
    std::int32_t height{};
    std::int32_t unused{}; // 0, not read
    std::int32_t kind{};   // 0 for buttons, not read
    void* data{};          // the widget's own record (a button's gg_btnrec)
    wpdraw draw{};
    wpmouse mouse{};
    wpkey key{};
    wpfocus focus{};
};

// Every widget, in the order added.
extern std::vector<pgg_widgettype> widgets;
// Index in widgets of the selected widget, -1 for none.
extern std::int32_t sel_widget;

// The mouse buttons (ssLeft, ssRight, ssMiddle, ssup, ssdown) held as of the last mouse
// event the GUI was given, and those that the event now being routed pressed and released.
// An event's flags say which buttons are held, not which one changed: widgets that care
// about one button (buttons click with the left one only) look here.
extern tshiftstate gg_buttons_held;
extern tshiftstate gg_buttons_pressed;
extern tshiftstate gg_buttons_released;
// Called by the mouse entry points with each event's flags before it is routed.
void gg_note_buttons(tshiftstate shift);

// Allocates a widget with these values (exists and shown true, index its position) and
// appends it to widgets.
pgg_widgettype gg_add_widget(pgg_wndtype window, std::int32_t kind, std::int32_t x, std::int32_t y,
                             std::int32_t width, std::int32_t height, bool drawn_last, void* data,
                             wpdraw draw, wpmouse mouse, wpkey key, wpfocus focus);

// Hands a key event (tp 0 press, 1 release) to the selected widget's key procedure, when a
// widget is selected, exists, is shown, lies in a visible window and has one; true when that
// procedure used the key. The program's own key tables never call it: only a part of the
// program that owns the keyboard for a while (a text field, a list) does.
bool gg_keypress(std::int32_t tp, tshiftstate shift, std::uint16_t key);
// True when (x, y), in screen pixels, lies on a shown widget of window (edges included, as
// the mouse routing counts them).
bool gg_widget_at(pgg_wndtype window, std::int32_t x, std::int32_t y);

// Frees every widget, clears the selection and the buttons held (for tests).
void gg_core_reset();
