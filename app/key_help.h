// The key help overlay: every key the current scene binds, read from its records (hinge
// motors forward and backward, parts a key drops, welds it releases, engines it burns), with
// what it does,
// then the keys the program always has. It shows by itself for the first frames after
// start-up and after a reset; h and F1 switch it, and while it is hidden a line at the
// bottom of the screen says so.
#pragma once

#include "app/overlay_ui.h"
#include "graphics/grph.h"

#include <cstdint>

// What the scene binds to one key name.
struct key_use_rec {
    char name[16] = {};        // the key name as the records hold it (cut to 15 bytes)
    std::int32_t forward = 0;  // hinges whose motor it runs forward
    std::int32_t backward = 0; // hinges whose motor it runs backward
    std::int32_t drops = 0;    // live elements it deletes
    std::int32_t welds = 0;    // live links it releases
    std::int32_t engines = 0;  // live engine elements it burns
};

inline constexpr std::int32_t key_help_max_keys = 40;

// The scene's key bindings.
struct key_uses_rec {
    key_use_rec keys[key_help_max_keys];
    std::int32_t count = 0;   // entries used, sorted by name
    std::int32_t dropped = 0; // further key names that did not fit
};

// One fixed key of the program and what it does.
struct fixed_key_rec {
    const char* key;
    const char* what;
};

// Collects the bindings of the live records: used hinges, used elements of used objects,
// used links. Allocates nothing.
void scene_key_uses(key_uses_rec& out);
// The key as a player reads it: "Tab", "Left bracket", or the name itself.
const char* key_label(const char* name, char* buf, std::int32_t n);
// What the key does, e.g. "runs 2 motors forward, drops 1 part on release".
const char* describe_key_use(const key_use_rec& k, char* buf, std::int32_t n);
// The program's own keys, in the order the help lists them; count in *n.
const fixed_key_rec* fixed_keys(std::int32_t* n);

// Frames the help shows by itself after start-up and after a reset (6 s at 50 frames/s).
inline constexpr std::int32_t key_help_auto_frames = 300;

// Shown now (switched on, or still within its frames after start-up or a reset).
bool key_help_visible();
// h / F1: hides a visible help, shows a hidden one.
void key_help_toggle();
// After a reset: show it by itself again.
void key_help_restart();
// Once per frame: counts the frames it shows by itself.
void key_help_frame();
// The box on this layout: at the right edge, beside the inset when there is room, above the
// bottom; laid out in as many columns as its rows need.
ui_rect key_help_rect(const overlay_layout_rec& l);
// Draws the help when it is visible, else the bottom line that names its key.
void draw_key_help(ptypspr dst, const overlay_layout_rec& l);
// The bottom line's box (where draw_key_help writes it while the help is hidden).
ui_rect key_help_hint_rect(const overlay_layout_rec& l);
