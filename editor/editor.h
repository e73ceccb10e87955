// Build mode: the in-program craft editor. While it is active the simulation is paused and
// the editor owns the screen and the keyboard; the game's scene is left alone until a launch
// adds the craft to it. The application shell enters it with the "Build" button or key b and
// hands it every frame and every input event while it is active.
#pragma once

#include "display/sdi_rec.h"

#include <cstdint>

// Smallest screen the build-mode screen is laid out for.
inline constexpr std::int32_t editor_min_width = 640;
inline constexpr std::int32_t editor_min_height = 480;
// True when the screen is at least editor_min_width x editor_min_height: the game offers its
// "Build" button only then (key b enters at any size, and the editor says what is cut off).
bool editor_fits();
// True while build mode is on.
bool editor_active();
// Enters build mode: pauses the simulation, hides the game's buttons (app_panel) and shows
// the editor's. The first call makes the editor's window and widgets.
void editor_enter(struct gg_wndtype* app_panel);
// Leaves build mode: the game's buttons come back, running as it was before.
void editor_leave();
// One frame of build mode: draws the editor into the screen buffer when draw is true.
void editor_frame(double t, bool draw);
// One input event of build mode (the shell's event codes); close requests and reshapes stay
// with the shell.
void editor_event(std::int32_t kind, std::int32_t x, std::int32_t y, std::uint16_t key,
                  tshiftstate shift);
