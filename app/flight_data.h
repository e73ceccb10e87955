// What the instruments know about the tracked craft in one frame: where it is, how fast it
// goes, how high it is above the nearest planet and its orbit around the planet whose
// gravity dominates. Gathered from the scene records and the world; changes nothing.
#pragma once

#include "app/orbit.h"
#include "base/maths.h"

#include <cstdint>

// Fuel of the craft's engines that burn on one key.
struct key_fuel_rec {
    char key[8] = {};   // the engines' key name (cut to 7 bytes)
    double seconds = 0; // seconds of full-thrust burn left in them, added up
    double thrust = 0;  // their thrust at full throttle, added up, N
};
inline constexpr std::int32_t max_fuel_keys = 4;

struct flight_data_rec {
    bool craft = false;                      // the tracked element resolves
    bool in_world = false;                   // its object has a body (else it flies as debris)
    vec2 pos{};                              // world position of the tracked element, m
    vec2 vel{};                              // its object's linear velocity, m/s
    double speed = 0;                        // |vel|, m/s
    std::int32_t near_planet = -1;           // planet whose surface is nearest; -1 without planets
    double altitude = 0;                     // height above that surface, m
    double vspeed = 0;                       // speed away from that planet's centre, m/s
    orbit_rec orbit{};                       // two-body orbit around the dominant planet
    bool engines = false;                    // the craft's object has live engines
    double fuel = 0;                         // seconds of full-thrust burn left in them
    double throttle = 0;                     // 0 to 1, while it has engines
    key_fuel_rec fuel_keys[max_fuel_keys]{}; // fuel by burn key, most thrust first
    std::int32_t fuel_key_count = 0;         // entries used; further keys are left out
    bool landed = false; // resting on a planet: the craft (its body or a body hinged to
                         // it) touches one and moves with its surface (< 0.5 m/s)
};

// The tracked craft's data now. Without a tracked element everything is zero and craft false.
flight_data_rec current_flight();
