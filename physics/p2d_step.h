// Records shared by one solve of the world: the time step, the island's position and velocity
// arrays, and the solver data handed to the joint procedures. Plain values; nothing allocates.
#pragma once

#include "physics/p2d_math.h"

#include <cstdint>
#include <vector>

// One world step (or time-of-impact sub-step).
struct Tb2TimeStep {
    double dt{};                   // seconds, >= 0
    double inv_dt{};               // 1/dt, or 0 when dt is 0
    double dt_ratio{};             // dt times the inverse of the previous step that had dt > 0
    int32_t velocity_iterations{}; // solver passes over the velocity constraints
    int32_t position_iterations{}; // at most this many position-correction passes
    bool warm_starting{};          // start the solvers from last step's impulses
};

// Centre of mass and angle of one island body.
struct Tb2Position {
    vec2 c{};   // world centre of mass, metres
    double a{}; // angle, radians
};

// Linear and angular velocity of one island body.
struct Tb2Velocity {
    vec2 v{};   // metres per second
    double w{}; // radians per second
};

using Tb2Positions = std::vector<Tb2Position>;  // indexed by body island_index
using Tb2Velocities = std::vector<Tb2Velocity>; // indexed by body island_index

// What the joint procedures see of an island solve; the arrays belong to the island.
struct Tb2SolverData {
    Tb2TimeStep step{};
    Tb2Position* positions{};  // island body positions, island_index based
    Tb2Velocity* velocities{}; // island body velocities, island_index based
};
