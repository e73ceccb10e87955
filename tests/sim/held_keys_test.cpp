// Motors that follow the keys still held: key sequences against the motor state of hinges
// bound to two keys, to one key, and to the same key both ways.
#include "physics/phys2d.h"
#include "sim/tsl.h"
#include "sim/tsl_held_keys.h"
#include "sim/tsl_rec.h"
#include "sim/tsl_saveload.h"
#include "tests/sim/preset_scene.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// A hull with three wheels far above planet 0: hinge 0 forward d / backward a at speed 2,
// hinge 1 forward d only at speed 3, hinge 2 a both ways at speed 4.
const char* const three_hinges = R"([body]
pos=0,20000
element=id:0;type:1;col_mask:00000001;dens:1;surf:-2,-2|2,-2|2,2|-2,2;
[body]
pos=-1,20000
element=id:1;type:3;col_mask:00000002;dens:1;rad:0.3;
[body]
pos=0,20000
element=id:2;type:3;col_mask:00000002;dens:1;rad:0.3;
[body]
pos=1,20000
element=id:3;type:3;col_mask:00000002;dens:1;rad:0.3;
[hinge]
id_a=0
id_b=1
motor_speed=2
motor_torque=50
fwd_key="d"
bck_key="a"
[hinge]
id_a=0
id_b=2
motor_speed=3
motor_torque=50
fwd_key="d"
[hinge]
id_a=0
id_b=3
motor_speed=4
motor_torque=50
fwd_key="a"
bck_key="a"
)";

// One step of a key sequence: "d+" presses d, "a-" releases a.
void apply(const std::string& step) {
    const std::string key = step.substr(0, step.size() - 1);
    if (step.back() == '+')
        motor_key_down(key);
    else
        motor_key_up(key);
}

// The motor state of hinge k: "off", or its speed.
std::string motor_state(int k) {
    const auto* j = static_cast<const revolute_joint_rec*>(hinges[std::size_t(k)].joint);
    if (!j->enable_motor) return "off";
    std::ostringstream s;
    s << j->motor_speed;
    return s.str();
}

} // namespace

TEST(HeldKeys, MotorsFollowTheKeysStillHeld) {
    struct sequence_case {
        std::vector<std::string> steps;
        std::vector<std::string> motors; // hinges 0, 1, 2 after the steps
    };
    const sequence_case cases[] = {
        {{"d+"}, {"2", "3", "off"}},
        {{"d+", "d-"}, {"off", "off", "off"}},
        {{"d+", "a+"}, {"-2", "3", "-4"}},         // the newest press wins
        {{"d+", "a+", "a-"}, {"2", "3", "off"}},   // back to d: the rover drives on
        {{"d+", "a+", "d-"}, {"-2", "off", "-4"}}, // a still held
        {{"d+", "a+", "a-", "d-"}, {"off", "off", "off"}},
        {{"d+", "a+", "d-", "a-"}, {"off", "off", "off"}},
        {{"a+", "d+", "a-"}, {"2", "3", "off"}},
        {{"a+", "d+", "d-"}, {"-2", "off", "-4"}},
        {{"d+", "d+", "a+", "a-"}, {"2", "3", "off"}}, // a repeated press is held once
        {{"d+", "d+", "d-"}, {"off", "off", "off"}},   // and one release frees it
        {{"a-"}, {"off", "off", "off"}},               // a release without a press
        {{"a+", "a-", "d-"}, {"off", "off", "off"}},
        {{"d+", "w+", "w-"}, {"2", "3", "off"}},     // an unbound key changes nothing
        {{"D+", "a+", "a-"}, {"off", "off", "off"}}, // names are case-sensitive
    };
    for (const sequence_case& c : cases) {
        fresh_scene();
        release_motor_keys();
        load_sim_text(three_hinges, zvec2);
        std::string steps;
        for (const std::string& s : c.steps) {
            apply(s);
            steps += s + " ";
        }
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(motor_state(k), c.motors[std::size_t(k)]) << steps << "hinge " << k;
    }
    release_motor_keys();
    drop_scene();
}

TEST(HeldKeys, HeldKeysAreTrackedByName) {
    release_motor_keys();
    fresh_scene();
    motor_key_down("d");
    motor_key_down("a");
    EXPECT_TRUE(motor_key_held("d"));
    EXPECT_TRUE(motor_key_held("a"));
    EXPECT_FALSE(motor_key_held("w"));
    EXPECT_FALSE(motor_key_held(""));
    motor_key_up("d");
    EXPECT_FALSE(motor_key_held("d"));
    EXPECT_TRUE(motor_key_held("a"));
    release_motor_keys();
    EXPECT_FALSE(motor_key_held("a"));
    drop_scene();
}

TEST(HeldKeys, TheDefaultRoverKeepsDrivingOnDWhileATapsInBetween) {
    // The rover driven right by d for 3 s, with a tapped once after 1 s: still rolling right
    // at the end, about as fast as without the tap.
    double speed[2] = {};
    for (int tap = 0; tap < 2; ++tap) {
        release_motor_keys();
        load_preset('A');
        int32_t obi = -1, eli = -1;
        ASSERT_TRUE(id_to_ne(trk_id, obi, eli));
        motor_key_down("d");
        for (int f = 0; f < 180; ++f) {
            if (tap && f == 60) motor_key_down("a");
            if (tap && f == 62) motor_key_up("a");
            sim_step(0);
        }
        int32_t o2 = -1, e2 = -1;
        id_to_ne(trk_id, o2, e2);
        speed[tap] = ob[std::size_t(o2)].body->linear_velocity.x;
        motor_key_up("d");
    }
    EXPECT_GT(speed[0], 2.0);
    EXPECT_GT(speed[1], 0.8 * speed[0]);
    release_motor_keys();
    drop_scene();
}
