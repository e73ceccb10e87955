// The flight instruments as the application shell sees them: a handful of hooks that put
// the readout panel, the map, the key help and the turned view into the frame and give them
// their keys. Without them the frame is the plain one; with every overlay off (panel
// hidden with i, help hidden) only the help's bottom line is added.
//
// Keys: m map, h and F1 help, v turned view, i panel, "." and "," speed-up levels; on the
// map also c (follow the craft) and Up / Down (zoom). On the map the wheel zooms the map about
// the pointer and a drag pans it, instead of the view.
#pragma once

#include "display/sdi_rec.h"
#include "graphics/grph.h"

#include <cstdint>

// Handles the event when it belongs to the instruments (their keys; the mouse while the map
// shows, which still reaches the buttons); false leaves it to the shell.
bool instruments_event(std::int32_t kind, std::int32_t x, std::int32_t y, std::uint16_t key,
                       tshiftstate shift);
// Draws the world when an instrument replaces the plain view (the map, the turned view)
// and returns true; false: the shell draws the plain scene.
bool instruments_draw_world(ptypspr dst);
// Draws the panel and the help (or its bottom line) after the inset and before the buttons.
void instruments_draw_overlays(ptypspr dst);
// Once at the end of every frame, drawn or not: the help's frame count, telemetry.
void instruments_frame_end();
// After a preset reset: the help shows by itself again.
void instruments_scene_reset();
