// Scene rendering: every fixture of every body in the physics world (objects and planets)
// as coloured outlines, and the elements of debris objects from their records. Circles get a
// radius line that shows their rotation; polygons are closed outlines; nothing is filled.
// Drawing only reads the scene and the world and allocates nothing.
#pragma once

#include "base/maths.h"
#include "graphics/grph.h"

#include <cstdint>

// v rounded to the nearest integer (ties to even) as a pixel coordinate. Values beyond
// +-1e9 pixels are clamped there and a NaN gives -1e9, so far or broken figures land far off
// screen instead of overflowing the integer.
std::int32_t tsl_pixel(double v);

// Draws the debris objects and then every fixture of the world into dst; centre is the world
// point shown at the middle of dst, scale the pixels per world unit.
void tsl_draw_scene(ptypspr dst, vec2 centre, double scale);
// Draws only the elements of the debris objects (flag 16), from their records.
void tsl_draw_debris(ptypspr dst, vec2 centre, double scale);

// The scene as tsl_draw_scene draws it, turned by angle (radians, counter-clockwise on the
// screen) about centre: a world point p lands at R(angle) (p - centre) * scale + half, and
// circle radius lines turn with it. tsl_draw_scene stays the unturned view bit for bit.
void tsl_draw_scene_turned(ptypspr dst, vec2 centre, double scale, double angle);
// Every planet as a filled disc in tsl_planet_fill of its colour, in the same (turned)
// view; drawn before the scene so that the planets' outlines and the craft lie on top.
void tsl_draw_planet_discs(ptypspr dst, vec2 centre, double scale, double angle);
// The fill of a planet disc: its colour at half brightness, so that outlines in the full
// colour stay visible against it.
crgba tsl_planet_fill(const crgba& colour);
