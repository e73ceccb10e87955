// Rotations from angles for the solvers' inner loops, bit-identical to setangle (sine and
// cosine in extended precision, rounded to double) but much cheaper: a memo by exact angle
// bits serves angles seen a moment before, and a double-double evaluation serves the rest,
// falling back to setangle whenever its result could round differently.
#pragma once

#include "physics/p2d_math.h"

#include <array>
#include <cstdint>
#include <cstring>

// One remembered rotation.
struct rotation_memo_entry {
    uint64_t angle_bits{}; // bit pattern of the angle
    bool filled{};         // angle_bits and q are valid
    rot_rec q{};           // setangle of that angle
};

inline constexpr int rotation_memo_bits = 12;
// setangle(q, angle) computed without extended precision where that gives the same bits.
rot_rec exact_rotation(double angle);
extern std::array<rotation_memo_entry, 1u << rotation_memo_bits> rotation_memo;

// setangle(q, angle), served from the memo when the same angle was seen recently.
inline rot_rec memo_rotation(double angle) {
    uint64_t bits = 0;
    std::memcpy(&bits, &angle, sizeof bits);
    const uint64_t mixed = (bits ^ (bits >> 31)) * 0x9E3779B97F4A7C15ull;
    rotation_memo_entry& e = rotation_memo[size_t(mixed >> (64 - rotation_memo_bits))];
    if (e.filled && e.angle_bits == bits) return e.q;
    e.q = exact_rotation(angle);
    e.angle_bits = bits;
    e.filled = true;
    return e.q;
}

// The body transform whose rotation is angle and which puts local_center at c.
inline transform_rec memo_body_transform(vec2 c, double angle, vec2 local_center) {
    transform_rec xf{};
    xf.q = memo_rotation(angle);
    const vec2 r{xf.q.c * local_center.x - xf.q.s * local_center.y,
                 xf.q.s * local_center.x + xf.q.c * local_center.y};
    xf.p = vec2{c.x - r.x, c.y - r.y};
    return xf;
}
