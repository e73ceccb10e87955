// State shared by the display host's modules: the input flag set, the application's
// callbacks, the screen buffer and its memory, the default palette, and the one routine
// that delivers input events to the application (with the optional event observer).
#pragma once

#include "graphics/grph.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// Modifier and button flags of an input event, bit n for element n.
using tshiftstate = std::uint16_t;

constexpr tshiftstate ssShift = 0x0001;  // a Shift key is held
constexpr tshiftstate sslShift = 0x0002; // a Shift key is held (always with ssShift)
constexpr tshiftstate ssrShift = 0x0004; // never set
constexpr tshiftstate ssAlt = 0x0008;    // an Alt key is held
constexpr tshiftstate sslAlt = 0x0010;   // never set
constexpr tshiftstate ssrAlt = 0x0020;   // never set
constexpr tshiftstate ssCtrl = 0x0040;   // a Control key is held
constexpr tshiftstate sslCtrl = 0x0080;  // never set
constexpr tshiftstate ssrCtrl = 0x0100;  // never set
constexpr tshiftstate ssLeft = 0x0200;   // left mouse button down
constexpr tshiftstate ssRight = 0x0400;  // right mouse button down
constexpr tshiftstate ssMiddle = 0x0800; // middle mouse button down
constexpr tshiftstate ssDouble = 0x1000; // never set
constexpr tshiftstate ssup = 0x2000;     // wheel-up button (GLUT button 3) down
constexpr tshiftstate ssdown = 0x4000;   // wheel-down button (GLUT button 4) down

// Event codes of the event callback.
constexpr std::int32_t sdi_ev_close = 1;    // close request
constexpr std::int32_t sdi_ev_key_up = 3;   // key released; x = y = 0
constexpr std::int32_t sdi_ev_key_down = 4; // key pressed; x = y = 0
constexpr std::int32_t sdi_ev_move = 5;     // pointer moved; key 0
constexpr std::int32_t sdi_ev_btn_up = 6;   // mouse button released; key 0
constexpr std::int32_t sdi_ev_btn_down = 7; // mouse button pressed; key 0

// Key codes: an ordinary key arrives as the character byte GLUT reports for it; a special key
// (function keys, arrows, Page Up and Down, Home, End, Insert) as GLUT's special-key code plus
// sdi_special_key_offset, so that the two ranges never meet.
constexpr std::uint16_t sdi_special_key_offset = 128;
constexpr std::uint16_t sdi_key_arrow_left = sdi_special_key_offset + 100;  // GLUT_KEY_LEFT
constexpr std::uint16_t sdi_key_arrow_up = sdi_special_key_offset + 101;    // GLUT_KEY_UP
constexpr std::uint16_t sdi_key_arrow_right = sdi_special_key_offset + 102; // GLUT_KEY_RIGHT
constexpr std::uint16_t sdi_key_arrow_down = sdi_special_key_offset + 103;  // GLUT_KEY_DOWN

// Frame callback: t is the smoothed elapsed time, dt the seconds since the previous frame.
using sdi_frame_proc = void (*)(double t, double dt);
// Event callback: code, pointer x and y (window pixels, origin top-left), key code, flags.
using sdi_event_proc = void (*)(std::int32_t code, std::int32_t x, std::int32_t y,
                                std::uint16_t key, tshiftstate shift);
// Called after the screen buffer was reallocated at a new size.
using sdi_resize_proc = void (*)(std::int32_t width, std::int32_t height);
// Observer of delivered events: frame is the number of the frame the event comes before
// (frames count from 1), then the event as the application receives it.
using sdi_observer_proc = void (*)(std::int32_t frame, std::int32_t code, std::int32_t x,
                                   std::int32_t y, std::uint16_t key, tshiftstate shift);

extern sdi_frame_proc sdi_mainloop;          // the application's frame callback
extern sdi_event_proc sdi_event;             // the application's event callback
extern sdi_resize_proc sdi_on_resize;        // hook after a buffer reallocation, may be null
extern sdi_observer_proc sdi_event_observer; // sees every delivered event first, may be null
extern std::string sdbasetitle;              // the title given to setsdi; stored, not shown
extern bool fullscreen;                      // the fullscreen wish given to setsdi; stored

// The screen buffer the application draws into: pixels sdiscr, scrx x scry, loaded.
extern typspr sdiscrp;
// Pixel memory of the screen buffer: scrx * scry * scrbitbin bytes, rows top to bottom.
extern std::uint8_t* sdiscr;
// 8-bit mode only: scrx * scry * 4 bytes, the buffer actually uploaded; null otherwise.
extern std::uint8_t* sdiscr_real;

// The default palette (blue, green, red triples), copied into thepal at program start.
extern const std::array<crgb, 256> defpal;

// Frames completed since the host started its loop (the application's frame callback has
// returned this many times).
extern std::int32_t sdi_frames_done;

// Reallocates the screen memory at width x height (negative sizes count as 0) for the
// current scrbitbin: sdiscr cleared to zero bytes, sdiscr_real (8-bit mode) uncleared, and
// sdiscrp updated. Does not call sdi_on_resize.
void sdi_alloc_screen(std::int32_t width, std::int32_t height);

// Releases the screen memory and empties sdiscrp.
void sdi_free_screen();

// Delivers one event: the observer (if set) sees it with frame sdi_frames_done + 1, then
// the application's sdi_event (if set) gets it unchanged.
void sdi_deliver_event(std::int32_t code, std::int32_t x, std::int32_t y, std::uint16_t key,
                       tshiftstate shift);
