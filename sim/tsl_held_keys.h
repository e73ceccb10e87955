// Motor keys held down, and hinge motors that follow them. A key press switches motors on as
// act_by_key does (the newest press wins on a hinge bound to two keys). A release switches
// the motors of that key off as act_by_key does, and then a hinge whose other key is still
// held runs again in that key's direction: holding d and tapping a, the rover keeps driving
// on d. The held set is input state, not scene state: it survives resets and relinks and is
// never saved.
#pragma once

#include <string>

// A motor key went down: it is held from now on; act_by_key (key, true).
void motor_key_down(const std::string& key);
// A motor key came up: no longer held; act_by_key (key, false); then every hinge with a joint
// bound to key one way and to a held key the other way runs at that held key's speed.
void motor_key_up(const std::string& key);
// True while key is held (pressed and not yet released).
bool motor_key_held(const std::string& key);
// Forgets every held key (tests, and a host that lost track of the keyboard).
void release_motor_keys();
