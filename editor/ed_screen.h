// The build-mode screen's state, for the screen itself and for tests: the craft, its undo
// history, the tool in use, the selection, the view and the messages on screen.
#pragma once

#include "editor/ed_edit.h"

#include <cstdint>
#include <string>

enum class ed_tool : int32_t { select, place, weld, hinge, spring };
enum class ed_pick : int32_t { none, part, hinge, spring, weld };
// What the next key press is for, while waiting for one.
enum class ed_wait_key : int32_t {
    none,
    part_delete,
    hinge_forward,
    hinge_backward,
    engine_burn,
    weld_release
};

struct ed_screen_rec {
    ed_craft_rec craft{};
    ed_history history{};
    ed_tool tool{ed_tool::select};
    int32_t kind{-1}; // palette entry being placed
    ed_pick pick{ed_pick::none};
    int32_t picked{-1}; // index of the picked part, hinge or spring
    int32_t first{-1};  // first part picked for a weld, hinge or spring
    ed_wait_key wait{ed_wait_key::none};
    bool grid{true};   // snap to the grid
    bool help{false};  // the help overlay is shown
    vec2 centre{0, 3}; // editor point at the middle of the screen
    double ppm{0};     // pixels per metre (0: chosen from the screen size)
    vec2 cursor{0, 0}; // the keyboard's placing point, editor space
    vec2 ghost{0, 0};  // where the part being placed or dragged would go
    bool ghost_shown{false};
    bool dragging{false}; // a picked part follows the pointer
    vec2 grab{0, 0};      // pointer minus part centre when the drag began
    bool panning{false};
    std::int32_t px{0}, py{0};   // last pointer position
    std::string message{};       // the last outcome, bottom line
    std::string info{};          // the picked thing's keys and values
    std::string file_name{};     // last name saved or loaded
    bool confirm_replace{false}; // the next Save replaces the existing file
};

// The build-mode screen (one per program).
ed_screen_rec& ed_screen();
// Rewrites the info line from the pick (called after every change).
void ed_refresh_info(ed_screen_rec& s);
