// The application shell: the scene presets, the frame callback, the input commands and the
// seven-button panel. All scene state lives in the scene globals (sim/tsl_rec.h); this
// module keeps only its buttons, the index of the "Running" button and the GUI window.
#pragma once

#include "app/app_events.h"
#include "display/sdi_rec.h"
#include "gui/gg_widgets.h"
#include "gui/grpgui.h"

#include <cstdint>
#include <string>
#include <vector>

// The full-screen, undecorated, passthrough window the buttons hang on.
extern gg_wndtype app_window;
// The seven buttons in creation order ("Exit" first, "Running" last), then "Build" above them
// (shown only on screens of at least 640 x 480).
extern std::vector<pgg_btnrec> app_buttons;
// Index of the "Running" button in app_buttons.
extern std::int32_t app_running_button;
// False with --no-render: frames simulate but draw nothing.
extern bool app_render;

// Button geometry: 150 x 20 at x = 10, the k-th (1-based) at y = screen height - 25 k.
inline constexpr std::int32_t app_button_x = 10;
inline constexpr std::int32_t app_button_width = 150;
inline constexpr std::int32_t app_button_height = 20;
inline constexpr std::int32_t app_button_step = 25;

// Button tags (the commands onbtns dispatches on).
inline constexpr std::int32_t tag_exit = 0;
inline constexpr std::int32_t tag_reset_a = 1;
inline constexpr std::int32_t tag_reset_b = 2;
inline constexpr std::int32_t tag_reset_c = 3;
inline constexpr std::int32_t tag_reset_d = 4;
inline constexpr std::int32_t tag_speedup = 9;
inline constexpr std::int32_t tag_running = 10;
inline constexpr std::int32_t tag_build = 11; // enters build mode (the craft editor)

// ce_curdir followed by name, e.g. scene_path("scn/current.scn").
std::string scene_path(const std::string& name);

// Scene reset: frees the world, empties objects, hinges, springs and links, then a fresh
// world with the three planets. View settings and switches stay.
void clr_sys();
// Start-up load: "scn/current.scn" if it exists, else "scn/default.scn".
void load_sav();
// Preset A: "scn/default.scn".
void load_def();
// Preset B: debris, two boosters welded to the triangle ship by "tab" links, relinked.
void load_b();
// Preset C: debris and the tiny booster.
void load_c();
// Preset D: debris and the big lander.
void load_d();

// Start-up steps 2 to 7 after the modules started: world, planets, saved or default scene,
// display (the host chosen beforehand), inset buffers, the GUI window and its buttons.
// Throws scene_io_error when the scene cannot be read.
void app_startup(std::int32_t width, std::int32_t height);
// Creates the GUI window and the seven buttons for the current screen size.
void app_make_gui();

// Frame callback: simulation step, drawing, button re-anchoring, GUI.
void maintim_32(double t, double dt);
// Event callback: keys, panning, zoom, the GUI's mouse routing, close requests.
void mainevent(std::int32_t kind, std::int32_t x, std::int32_t y, std::uint16_t key,
               tshiftstate shift);
// Click handler of all seven buttons, by tag.
void onbtns(pgg_btnrec btn);

// Reallocates the screen buffer at width x height (clamped to 0 .. the largest side), as a
// window reshape does; the event callback does it for event app_ev_reshape (app_events.h).
void app_reshape(std::int32_t width, std::int32_t height);
// Called after the exit save (when set): writes what the command line asked for after the
// last frame; false makes the exit status 1.
extern bool (*app_exit_outputs)();

// Saves the scene to "scn/current.scn", runs app_exit_outputs and ends the process with
// status 0; a failed save is reported on stderr and ends it with status 1 (the previous file
// stays intact), as does a failing app_exit_outputs.
[[noreturn]] void app_save_and_exit();
// Reports a failure on stderr as one "tessaly: ..." line.
void app_report(const std::string& message);
