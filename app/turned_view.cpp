// The turned view: the scene renderer's turned transform with the angle of the local vertical.
#include "app/turned_view.h"

#include "app/orbit.h"
#include "sim/tsl_draw.h"
#include "sim/tsl_rec.h"

#include <cmath>

// Turns the camera until the local vertical at trk points up, and swings the pan back into world
// axes, so planets and scene are drawn with the same centre, scale and angle.
double view_turn_angle(vec2 at) {
    const std::int32_t i = nearest_planet(at);
    if (i < 0) return 0.0;
    const vec2 up = subv(at, planets[std::size_t(i)].pos);
    if (up.x == 0.0 && up.y == 0.0) return 0.0;
    // A craft directly right of the planet gets pi/2, one directly above gets 0.
    return 1.5707963267948966 - std::atan2(up.y, up.x);
}

vec2 view_turn_centre(double angle) {
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    return vec2{trk.x + c * pan.x + s * pan.y, trk.y - s * pan.x + c * pan.y};
}

void draw_turned_view(ptypspr dst) {
    const double angle = view_turn_angle(trk);
    const vec2 centre = view_turn_centre(angle);
    tsl_draw_planet_discs(dst, centre, 1 / zoom, angle);
    tsl_draw_scene_turned(dst, centre, 1 / zoom, angle);
}
