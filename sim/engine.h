// Engines: elements that push. An element with a thrust is an engine; while its key is held,
// it has fuel and the throttle is open, it pushes along its own up axis (its frame turned by
// `ang` and by the body) at its `off` point, and its fuel runs down by throttle x time. With a
// fuel mass the element also weighs fuel x fuel_mass, so a craft gets lighter as it burns.
// Only engines of objects with a body in the world burn; debris never does.
// Also here: the throttle (0 to 1 in tenths, keys t and g), the held state of the key names
// an engine may bind, the element items that describe engines in scene files, and the flames
// drawn behind burning engines.
#pragma once

#include "base/maths.h"
#include "graphics/grph.h"
#include "sim/tsl_rec.h"

#include <cstdint>
#include <string>
#include <string_view>

// Throttle, 0 (closed) to 1 (full), in steps of 0.1; scales every burning engine. Written to
// [sim] as "throttle" only when it is not the default.
extern double& throttle; // scene.throttle (tsl_rec.h): part of the scene a file holds
inline constexpr double throttle_default = 1.0;

// Opens (t) or closes (g) the throttle by one tenth, within 0 to 1.
void throttle_up();
void throttle_down();
// Sets the throttle from a file value: clamped to 0..1, NaN gives the default.
void set_throttle(double value);

// Key names an engine may burn on: "e", "r" and the hinge motor names.
bool engine_key_name(std::string_view name);
// Records that the key with this name went down or up; names no engine may bind are ignored.
void engine_key(std::string_view name, bool down);
// True while the named key is held.
bool engine_key_held(std::string_view name);
// Forgets every held key (a fresh start).
void engine_keys_release();

// The element is an engine: it has a thrust, a key, fuel or a fuel mass (what the writer saves).
bool elem_is_engine(const ob_elem_rec& e);
// Element (obi, eli) is an engine that pushes in this sub-step: used, on an object with a body,
// thrust above 0, fuel above 0, throttle above 0 and its key held.
bool engine_burning(int32_t obi, int32_t eli);
// The object holds at least one live engine element.
bool object_has_engines(int32_t obi);
// Seconds of full-thrust burn left in the object's live engines, added up.
double object_fuel(int32_t obi);
// Thrust direction (unit, world) and point of application of an engine on its body.
vec2 engine_direction(const ob_rec& o, const ob_elem_rec& e);
vec2 engine_point(const ob_rec& o, const ob_elem_rec& e);

// One sub-step of h seconds: every burning engine pushes and spends its fuel; elements with a
// fuel mass have their body's mass recomputed. Allocates nothing.
void do_engines(double h);
// Gives the fixtures of object o's engine elements the weight of their fuel (density raised by
// fuel x fuel_mass over the element's area) and recomputes the body's mass when any changed.
// The builder calls it right after making an object's fixtures.
void engine_fuel_to_mass(ob_rec& o);

// Draws a flame behind every burning engine (length by thrust and throttle); centre and scale
// as for tsl_draw_scene.
void draw_engine_flames(ptypspr dst, vec2 centre, double scale);
// The same in the turned view of tsl_draw_scene_turned.
void draw_engine_flames_turned(ptypspr dst, vec2 centre, double scale, double angle);
