// Craft files: ordinary scene files in scn/, written with the game's writer and read with
// its reader. A craft is saved where a launch puts it: editor space shifted by
// ed_launch_origin, on planet 0's launch pad left of the tower, with its parts grouped into
// objects along their welds as a relink would group them. Reading one back splits it into
// parts again. Launching adds the craft to the running scene and tracks it.
#pragma once

#include "editor/ed_craft.h"

#include <string>
#include <vector>

// World point of the editor's origin: the launch pad on planet 0, 7.58 m left of the
// launch tower's centre (x = -14.42) and just above the ground.
inline constexpr vec2 ed_launch_origin{-22.0, 987.26};
// View settings written into craft files ([sim] pan and zoom).
inline constexpr double ed_file_zoom = 0.03;

// Longest craft name, in characters.
inline constexpr std::size_t ed_max_name = 40;

// File name for a craft name typed by the player: "NAME.scn" (".scn" added unless given).
// Returns "" when acceptable, otherwise the reason shown to the player (empty name, a
// character other than letters, digits, '-' and '_', a path, a shipped scene or the saved
// state current.scn).
std::string ed_check_name(const std::string& name, std::string& file);
// True for the scene files that come with the program (and current.scn, the saved state).
bool ed_reserved_file(const std::string& file);

// The craft as scene text, placed at ed_launch_origin (plus lift metres upward).
std::string ed_craft_text(const ed_craft_rec& c, double lift = 0.0);

// Outcome of saving or loading: the message for the status line.
struct ed_file_result {
    bool ok{};
    bool exists{}; // save refused because the file is there and replace was false
    std::string message{};
};

// Saves the craft as dir + file (dir ends in '/'), atomically. An existing file is replaced
// only when replace is true; reserved files never are.
ed_file_result ed_save(const ed_craft_rec& c, const std::string& dir, const std::string& name,
                       bool replace);
// Reads a scene file into a craft, one part per element; out is untouched on failure.
ed_file_result ed_load(const std::string& path, ed_craft_rec& out);
// Scene files in dir that can be loaded into the editor, sorted by name (current.scn and
// unfinished temporary files left out).
std::vector<std::string> ed_list_files(const std::string& dir);

// How far the craft must rise above ed_launch_origin so that no point of it is below planet
// 0's surface or closer to it than 2 cm.
double ed_launch_lift(const ed_craft_rec& c);
// Adds the craft to the running scene on the launch pad, builds its bodies and tracks it
// (trk_id, pan (0, 0)); the rest of the scene and the zoom are unchanged. Returns false
// (and changes nothing) when the craft has no parts.
bool ed_launch(const ed_craft_rec& c);
