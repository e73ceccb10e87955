// The view that knows which way is up (key v, saved with the scene as view_up): the camera
// turns so that the local vertical at the tracked craft, away from the nearest planet's
// centre, points up the screen, and planets are drawn filled so that ground and sky differ.
// The pan is kept in screen axes, so dragging and zooming work as in the plain view.
#pragma once

#include "base/maths.h"
#include "graphics/grph.h"

// Camera angle (radians, counter-clockwise on the screen) that turns the vertical at `at`
// upward; 0 without planets or at a planet's centre.
double view_turn_angle(vec2 at);
// World point at the middle of the screen in the turned view: trk + pan turned back by angle.
vec2 view_turn_centre(double angle);
// Draws the filled planets and the scene turned around the craft at 1 / zoom pixels per metre.
void draw_turned_view(ptypspr dst);
