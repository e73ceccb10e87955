// Revolute joint: definitions, and scenario runs of hinges under load, motors and limits.
#include "physics/phys2d.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {
// Hangs bodies from hinges in a small world with gravity (0, -10), steps it in fixed slices of dt
// and checks the joint's fields and the bodies' motion. A scenario makes its bodies through scene,
// joins them with hinge, runs step in a loop and then reads the joint directly or through
// anchor_gap and joint_angle. The world owns what the helpers create, so body and joint pointers
// are good only while the scene lives. With dt at 1/360, a loop of 360 steps covers one second.
constexpr double dt = 1.0 / 360.0;

struct scene {
    b2_world_rec world = b2_world_create(vec2{0.0, -10.0});
    ~scene() { b2_world_free(world); }

    // Gives a body without a fixture. The static grounds stay that way; a dynamic body gets its
    // shape afterwards through attach.
    pbody_rec body(body_type type, vec2 pos, double angle = 0.0, bool fixed_rotation = false) {
        body_def_rec def = blank_body_def();
        def.type = type;
        def.position = pos;
        def.angle = angle;
        def.fixed_rotation = fixed_rotation;
        return b2_createbody(world, def);
    }
    // hx and hy are half sizes: 0.5 and 0.1 at position (0.5, 0) make a box from x = 0 to x = 1,
    // 0.2 high.
    pbody_rec box_body(vec2 pos, double hx, double hy, double angle = 0.0) {
        pbody_rec b = body(b2_dynamicBody, pos, angle);
        polygon_shape_rec* s = polyshape_create();
        polyshape_setasbox(s, hx, hy);
        attach(b, s);
        return b;
    }
    pbody_rec wheel_body(vec2 pos, double r) {
        pbody_rec b = body(b2_dynamicBody, pos);
        circle_shape_rec* s = circle_create();
        s->radius = r;
        attach(b, s);
        return b;
    }
    // The density of 1 lets the body take mass and inertia from the area of its shape.
    void attach(pbody_rec b, pshape_rec s) {
        fixture_def_rec fd = blank_fixture_def();
        fd.shape = s;
        fd.density = 1.0;
        body_create_fixture(b, fd, true, true);
    }
    // The anchor is a world point, and the pose of the two bodies at this call becomes the joint's
    // zero angle. Returns null when the joint is refused, so callers assert on the result before
    // using it.
    revolute_joint_rec* hinge(pbody_rec a, pbody_rec b, vec2 anchor,
                              void (*setup)(revolute_joint_def_rec&) = nullptr) {
        revolute_joint_def_rec def{};
        revolute_joint_def_create(def);
        revolute_joint_def_initialize(def, a, b, anchor);
        // Must come last: the two calls before it write the defaults, anchors and reference angle,
        // and would overwrite what setup chose.
        if (setup != nullptr) setup(def);
        return static_cast<revolute_joint_rec*>(b2_createjoint(world, def));
    }
    void step() { b2_step(world, dt, 8, 3); }
};

// Distance between the hinge point as body a places it and as body b places it. A perfectly held
// joint gives 0; the tests allow a small drift.
double anchor_gap(revolute_joint_rec* j) {
    return vdst(revolute_joint_getanchora(j), revolute_joint_getanchorb(j));
}

// The turn of body b against body a since the hinge was defined, so it starts at 0 whatever angles
// the bodies had. Limits are compared with this value.
double joint_angle(revolute_joint_rec* j) {
    return body_getangle(j->body_b) - body_getangle(j->body_a) - j->reference_angle;
}

TEST(RevoluteJoint, DefinitionDefaultsAndInitialize) {
    revolute_joint_def_rec def{};
    // Set to values other than the defaults, so the checks below prove that the create call resets
    // them.
    def.max_motor_torque = 5.0;
    def.collide_connected = true;
    revolute_joint_def_create(def);
    EXPECT_EQ(def.type, 102);
    EXPECT_EQ(def.create, revolute_joint_create);
    EXPECT_FALSE(def.collide_connected);
    EXPECT_EQ(def.max_motor_torque, 0.0);
    EXPECT_FALSE(def.enable_limit);
    EXPECT_FALSE(def.enable_motor);

    scene s;
    pbody_rec a = s.body(b2_staticBody, {1, 0}, 0.5);
    pbody_rec b = s.box_body({3, 1}, 0.5, 0.5, 1.25);
    revolute_joint_def_initialize(def, a, b, {2, 0.5});
    // Angle of b less angle of a: 1.25 - 0.5 = 0.75.
    EXPECT_NEAR(def.reference_angle, 0.75, 1e-15);
    // Mapping each local anchor back to the world must give the starting point (2, 0.5) again.
    // Both bodies are turned and moved off the origin, so a missed rotation or offset would show.
    const vec2 wa = body_getworldpoint(a, def.local_anchor_a);
    const vec2 wb = body_getworldpoint(b, def.local_anchor_b);
    EXPECT_NEAR(wa.x, 2, 1e-14);
    EXPECT_NEAR(wa.y, 0.5, 1e-14);
    EXPECT_NEAR(wb.x, 2, 1e-14);
    EXPECT_NEAR(wb.y, 0.5, 1e-14);

    // A type that names no joint is refused with null, and the world's joint count stays at 0. The
    // same definition works once its type is restored.
    def.type = 0;
    EXPECT_EQ(b2_createjoint(s.world, def), nullptr);
    EXPECT_EQ(s.world.joint_count, 0);
    def.type = 102;
    pjoint_rec j = b2_createjoint(s.world, def);
    ASSERT_NE(j, nullptr);
    EXPECT_EQ(j->get_anchor_a, revolute_joint_getanchora);
    EXPECT_EQ(static_cast<revolute_joint_rec*>(j)->limit_state, inactive_limit);
}

TEST(RevoluteJoint, ChainOfTwoBodiesStaysJoinedUnderLoad) {
    scene s;
    pbody_rec ground = s.body(b2_staticBody, {0, 0});
    pbody_rec link1 = s.box_body({0.5, 0}, 0.5, 0.1);
    pbody_rec link2 = s.box_body({1.5, 0}, 0.5, 0.1);
    revolute_joint_rec* j1 = s.hinge(ground, link1, {0, 0});
    revolute_joint_rec* j2 = s.hinge(link1, link2, {1, 0});
    ASSERT_NE(j1, nullptr);
    ASSERT_NE(j2, nullptr);
    double worst = 0.0, lowest = 0.0;
    for (int i = 0; i < 1440; ++i) {
        s.step();
        // The first ten steps are left out of the gap while the solver settles; the lowest point
        // is tracked from the start.
        if (i >= 10) worst = std::max({worst, anchor_gap(j1), anchor_gap(j2)});
        lowest = std::min(lowest, body_getposition(link2).y);
    }
    EXPECT_LT(worst, 0.005);
    // The centre of link2 lies 1.5 from the ground hinge when the chain is straight, so -1 is
    // within reach only after a wide swing.
    EXPECT_LT(lowest, -1.0); // it really swung under gravity
    EXPECT_LT(anchor_gap(j1), 0.005);
    // The joint stores impulses; multiplying by 1 / dt = 360 turns them into a force.
    const vec2 f = revolute_joint_getreactionforce(j1, 1.0 / dt);
    EXPECT_TRUE(std::isfinite(f.x) && std::isfinite(f.y));
}

TEST(RevoluteJoint, MotorReachesItsSpeedWithLargeTorque) {
    scene s;
    pbody_rec ground = s.body(b2_staticBody, {0, 0});
    // The wheel's centre sits on the hinge, so gravity has no lever arm and the motor alone
    // decides the spin.
    pbody_rec wheel = s.wheel_body({0, 5}, 0.5);
    revolute_joint_rec* j = s.hinge(ground, wheel, {0, 5}, [](revolute_joint_def_rec& d) {
        d.enable_motor = true;
        d.motor_speed = 2.0;
        // Far more than needed: the wheel's inertia is about 0.098, so reaching 2 takes an impulse
        // near 0.2, while one step allows 1000 / 360, about 2.8.
        d.max_motor_torque = 1000.0;
    });
    ASSERT_NE(j, nullptr);
    for (int i = 0; i < 360; ++i) s.step();
    EXPECT_NEAR(wheel->angular_velocity - ground->angular_velocity, 2.0, 1e-9);
    EXPECT_LT(anchor_gap(j), 0.005);

    // The scene drives motors by switching them and writing the speed.
    revolute_joint_enablemotor(j, true);
    j->motor_speed = -2.0;
    for (int i = 0; i < 360; ++i) s.step();
    EXPECT_NEAR(wheel->angular_velocity, -2.0, 1e-9);

    revolute_joint_enablemotor(j, false);
    s.step();
    // One step with the motor off must clear the stored impulse exactly; a remainder could be
    // applied again as a warm start.
    EXPECT_EQ(j->motor_impulse, 0.0);
}

TEST(RevoluteJoint, MotorWithoutTorqueDoesNothing) {
    scene s;
    pbody_rec ground = s.body(b2_staticBody, {0, 0});
    pbody_rec wheel = s.wheel_body({0, 5}, 0.5);
    revolute_joint_rec* j = s.hinge(ground, wheel, {0, 5}, [](revolute_joint_def_rec& d) {
        d.enable_motor = true;
        d.motor_speed = 2.0;
        // The torque caps the motor's impulse, so a cap of 0 leaves an enabled motor without
        // effect. The wheel is hung at its centre, which makes exact comparison with 0 possible.
        d.max_motor_torque = 0.0;
    });
    ASSERT_NE(j, nullptr);
    for (int i = 0; i < 360; ++i) s.step();
    EXPECT_EQ(wheel->angular_velocity, 0.0);
    EXPECT_EQ(j->motor_impulse, 0.0);
}

TEST(RevoluteJoint, EqualLimitsHoldAFixedAngle) {
    scene s;
    pbody_rec ground = s.body(b2_staticBody, {0, 0});
    pbody_rec arm = s.box_body({1, 0}, 1.0, 0.1);
    revolute_joint_rec* j = s.hinge(ground, arm, {0, 0}, [](revolute_joint_def_rec& d) {
        d.enable_limit = true;
        // The arm starts at angle 0, outside the limits, so the joint has to lift it against
        // gravity before it can hold it.
        d.lower_angle = 0.4;
        d.upper_angle = 0.42; // closer than twice the angular slop: a fixed angle
    });
    ASSERT_NE(j, nullptr);
    double worst = 0.0;
    for (int i = 0; i < 720; ++i) {
        s.step();
        // After 30 steps for the lift, the angle is measured against the lower limit, which is the
        // one held when the two count as equal.
        if (i >= 30) worst = std::max(worst, std::fabs(joint_angle(j) - 0.4));
    }
    EXPECT_EQ(j->limit_state, equal_limits);
    EXPECT_LT(worst, 0.01);
    EXPECT_LT(anchor_gap(j), 0.005);
}

TEST(RevoluteJoint, RangeLimitsStopTheSwing) {
    scene s;
    pbody_rec ground = s.body(b2_staticBody, {0, 0});
    pbody_rec arm = s.box_body({1, 0}, 1.0, 0.1);
    revolute_joint_rec* j = s.hinge(ground, arm, {0, 0}, [](revolute_joint_def_rec& d) {
        d.enable_limit = true;
        d.lower_angle = -0.25;
        d.upper_angle = 0.25;
    });
    ASSERT_NE(j, nullptr);
    double lowest = 0.0;
    for (int i = 0; i < 720; ++i) {
        s.step();
        lowest = std::min(lowest, joint_angle(j));
    }
    // The moving arm may overshoot the limit by up to two slops when it hits; at rest, one slop is
    // allowed.
    EXPECT_GT(lowest, -0.25 - 2.0 * b2_angular_slop);
    EXPECT_NEAR(joint_angle(j), -0.25, b2_angular_slop); // resting on the lower limit
    EXPECT_EQ(j->limit_state, at_lower_limit);
    EXPECT_LT(anchor_gap(j), 0.005);
}

// An arm resting on its lower limit carries a limit impulse; once the limit is switched off,
// in a world without gravity and with the arm at rest, nothing may push it any more.
TEST(RevoluteJoint, DisabledLimitKeepsNoImpulse) {
    scene s;
    pbody_rec ground = s.body(b2_staticBody, {0, 0});
    pbody_rec arm = s.box_body({1, 0}, 1.0, 0.1);
    revolute_joint_rec* j = s.hinge(ground, arm, {0, 0}, [](revolute_joint_def_rec& d) {
        d.enable_limit = true;
        d.lower_angle = -0.25;
        d.upper_angle = 0.25;
    });
    ASSERT_NE(j, nullptr);
    for (int i = 0; i < 720; ++i) s.step();
    ASSERT_EQ(j->limit_state, at_lower_limit);
    // The z part belongs to the angle. It must be well above 0 here, or the zero expected later
    // would prove nothing.
    ASSERT_GT(std::fabs(j->impulse.z), 1e-3); // the limit is holding the arm up

    // Written straight to the field, so no call clears the impulse; the next step has to drop it.
    j->enable_limit = false;
    s.world.gravity = vec2{0.0, 0.0};
    body_setawake(arm, true); // it may have fallen asleep on the limit
    // With gravity and both velocities at zero, a leftover limit impulse is the one thing that
    // could still turn the arm.
    arm->linear_velocity = vec2{0.0, 0.0};
    arm->angular_velocity = 0.0;
    double fastest = 0.0;
    for (int i = 0; i < 360; ++i) {
        s.step();
        fastest = std::max(fastest, std::fabs(arm->angular_velocity));
    }
    EXPECT_EQ(j->limit_state, inactive_limit);
    EXPECT_EQ(j->impulse.z, 0.0);
    EXPECT_LT(fastest, 1e-6);
    EXPECT_EQ(revolute_joint_getreactiontorque(j, 1.0 / dt), 0.0);
}

TEST(RevoluteJoint, NoRotationalFreedomIgnoresMotorAndLimit) {
    scene s;
    pbody_rec ground = s.body(b2_staticBody, {0, 0});
    // Fixed rotation gives the slider no inverse inertia, and the static ground has none either,
    // so no angular impulse could turn the pair.
    pbody_rec slider = s.body(b2_dynamicBody, {1, 0}, 0.0, true);
    polygon_shape_rec* shape = polyshape_create();
    polyshape_setasbox(shape, 0.5, 0.5);
    s.attach(slider, shape);
    ASSERT_EQ(slider->inv_inertia, 0.0);
    revolute_joint_rec* j = s.hinge(ground, slider, {0, 0}, [](revolute_joint_def_rec& d) {
        d.enable_motor = true;
        d.motor_speed = 5.0;
        d.max_motor_torque = 1e6;
        d.enable_limit = true;
        // The starting angle 0 is outside this range and the motor is very strong, so either one
        // would show at once if it were not ignored.
        d.lower_angle = 0.5;
        d.upper_angle = 1.0;
    });
    ASSERT_NE(j, nullptr);
    for (int i = 0; i < 60; ++i) s.step();
    EXPECT_EQ(j->motor_impulse, 0.0);
    EXPECT_EQ(j->limit_state, inactive_limit);
    EXPECT_EQ(slider->angular_velocity, 0.0);
    EXPECT_LT(anchor_gap(j), 0.005);
}
} // namespace
