// Held motor keys: a short list in press order (a handful of keys at most, compared by name).
#include "sim/tsl_held_keys.h"

#include "physics/phys2d.h"
#include "sim/tsl.h"
#include "sim/tsl_rec.h"

#include <algorithm>
#include <vector>

namespace {

std::vector<std::string> held{}; // held key names, no repeats

// Runs the motor of hinge h at its speed forward, or negated backward.
void run_motor(const hinge_rec& h, bool backward) {
    auto* j = static_cast<revolute_joint_rec*>(h.joint);
    revolute_joint_enablemotor(j, true);
    j->motor_speed = backward ? -h.motor_speed : h.motor_speed;
}

} // namespace

bool motor_key_held(const std::string& key) {
    return !key.empty() && std::find(held.begin(), held.end(), key) != held.end();
}

void motor_key_down(const std::string& key) {
    if (!key.empty() && !motor_key_held(key)) held.push_back(key);
    act_by_key(key, true);
}

void motor_key_up(const std::string& key) {
    held.erase(std::remove(held.begin(), held.end(), key), held.end());
    act_by_key(key, false);
    for (const hinge_rec& h : hinges) {
        if (h.joint == nullptr || h.fwd_key == h.bck_key) continue;
        if (h.fwd_key == key && motor_key_held(h.bck_key))
            run_motor(h, true);
        else if (h.bck_key == key && motor_key_held(h.fwd_key))
            run_motor(h, false);
    }
}

void release_motor_keys() { held.clear(); }
