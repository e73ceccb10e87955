// Body creation and the body operations: queries, placement, velocities, forces, sleeping,
// mass recomputation from the fixtures, and keeping xf and the fixture proxies consistent
// with the sweep.
#include "physics/p2d_body.h"

#include "physics/p2d_broadphase.h"
#include "physics/p2d_contact.h"
#include "physics/p2d_fixture.h"
#include "physics/p2d_joint.h"
#include "physics/p2d_rotation.h"
#include "physics/p2d_world.h"

#include <cmath>

using namespace p2d_ops;

namespace {
// Densities within this distance of zero count as zero when the mass is summed.
constexpr double zero_density = 1e-12;

bool has_flag(pbody_rec b, uint16_t flag) { return (b->flags & flag) != 0; }

broadphase_rec* broad_phase_of(pbody_rec b) { return b->world->contact_manager->broad_phase; }

// Mass, local centre (sum of mass times centre) and inertia about the origin of the
// fixtures with non-zero density.
struct mass_sum {
    double mass{};
    vec2 moment{};
    double inertia{};
};

// Masses 2 at (1, 0) and 1 at (4, 0) give mass 3 and moment (6, 0); body_reset_mass_data divides
// the two to get the centre (2, 0).
mass_sum sum_fixture_masses(pbody_rec b) {
    mass_sum sum{};
    for (pfixture_rec f = b->fixture_list; f != nullptr; f = f->next) {
        if (std::fabs(f->density) <= zero_density) continue;
        Tb2MassData md{};
        fix_getmassdata(f, md);
        sum.mass += md.mass;
        sum.moment += md.mass * md.center;
        sum.inertia += md.inertia;
    }
    return sum;
}
} // namespace

body_def_rec blank_body_def() {
    body_def_rec def{};
    def.type = b2_staticBody;
    def.allow_sleep = true;
    def.awake = true;
    def.active = true;
    def.gravity_scale = 1.0;
    return def;
}

// The new body has no fixtures and is not linked into the world's list here. Its local centre is
// zero, so the centre of mass starts at the origin position, and equal sweep ends mean no motion
// yet.
pbody_rec body_create(const body_def_rec& def, b2_world_rec* world) {
    pbody_rec b = new body_rec{};
    if (def.bullet) b->flags |= body_flag::bullet;
    if (def.fixed_rotation) b->flags |= body_flag::fixed_rotation;
    if (def.allow_sleep) b->flags |= body_flag::auto_sleep;
    if (def.awake) b->flags |= body_flag::awake;
    if (def.active) b->flags |= body_flag::active;
    if (def.ignore_colliding) b->flags |= body_flag::ignore_colliding;
    b->world = world;
    b->xf.p = def.position;
    setangle(b->xf.q, def.angle);
    b->sweep.local_center = vec2{};
    b->sweep.c0 = def.position;
    b->sweep.c = def.position;
    b->sweep.a0 = def.angle;
    b->sweep.a = def.angle;
    b->sweep.alpha0 = 0.0;
    b->linear_velocity = def.linear_velocity;
    b->angular_velocity = def.angular_velocity;
    b->linear_damping = def.linear_damping;
    b->angular_damping = def.angular_damping;
    b->gravity_scale = 1.0;
    b->type = def.type;
    // A dynamic body without fixtures still needs a finite, non-zero mass to respond to forces;
    // the other types get an inverse mass of 0, which acts as infinite mass.
    const double unit = def.type == b2_dynamicBody ? 1.0 : 0.0;
    b->mass = unit;
    b->inv_mass = unit;
    b->user_data = def.user_data;
    body_computestoredinertia(b);
    return b;
}

vec2 body_getposition(pbody_rec b) { return b->xf.p; }
double body_getangle(pbody_rec b) { return b->sweep.a; }
vec2 body_getworldpoint(pbody_rec b, vec2 p) { return b2mul(b->xf, p); }
vec2 body_getlocalpoint(pbody_rec b, vec2 p) { return b2mult(b->xf, p); }

// Places the body without any motion between the two sweep ends. Velocities and the awake bit stay
// as they were.
void body_settransform(pbody_rec b, vec2 position, double angle) {
    if ((b->world->flags & world_flag::locked) != 0) return;
    setangle(b->xf.q, angle);
    b->xf.p = position;
    // Needs the new xf, so it follows the rotation and position. With position (10, 0), a quarter
    // turn and local centre (1, 0), the centre lands at (10, 1).
    b->sweep.c = b2mul(b->xf, b->sweep.local_center);
    b->sweep.c0 = b->sweep.c;
    b->sweep.a = angle;
    b->sweep.a0 = angle;
    broadphase_rec* bp = broad_phase_of(b);
    for (pfixture_rec f = b->fixture_list; f != nullptr; f = f->next)
        fix_synchronize(f, bp, b->xf, b->xf);
    // Pairing waits until every fixture has its new box, so it does not work from a half-moved
    // body.
    cm_findnewcontacts(b->world->contact_manager);
}

void body_setlinearvelocity(pbody_rec b, vec2 v) {
    if (b->type == b2_staticBody) return;
    // The squared length is zero only when there is nothing to set in motion, so stopping a
    // sleeping body does not wake it.
    if (dot(v, v) > 0.0) body_setawake(b, true);
    b->linear_velocity = v;
}

void body_setangularvelocity(pbody_rec b, double w) {
    if (b->type == b2_staticBody) return;
    if (w * w > 0.0) body_setawake(b, true);
    b->angular_velocity = w;
}

void body_applyforce(pbody_rec b, vec2 f, vec2 point) {
    if (b->type != b2_dynamicBody) return;
    if (!has_flag(b, body_flag::awake)) body_setawake(b, true);
    b->force += f;
    // The lever arm runs from the centre of mass, not the body origin. A force of (0, 10) applied
    // 2 m to its right adds a torque of 20.
    b->torque += cross(point - b->sweep.c, f);
}

void body_applyforcetocenter(pbody_rec b, vec2 f) {
    if (b->type != b2_dynamicBody) return;
    if (!has_flag(b, body_flag::awake)) body_setawake(b, true);
    b->force += f;
}

void body_setawake(pbody_rec b, bool flag) {
    if (flag) {
        // Waking an awake body changes nothing, so repeated calls do not restart its sleep timer.
        if (has_flag(b, body_flag::awake)) return;
        b->flags |= body_flag::awake;
        b->sleep_time = 0.0;
        return;
    }
    b->flags &= uint16_t(~body_flag::awake);
    b->sleep_time = 0.0;
    // Clearing motion and accumulated loads keeps a later wake from resuming old movement or
    // applying stale forces.
    b->linear_velocity = vec2{};
    b->angular_velocity = 0.0;
    b->force = vec2{};
    b->torque = 0.0;
}

bool body_isawake(pbody_rec b) { return has_flag(b, body_flag::awake); }
bool body_isactive(pbody_rec b) { return has_flag(b, body_flag::active); }
bool body_isbullet(pbody_rec b) { return has_flag(b, body_flag::bullet); }
bool body_iscollidingignored(pbody_rec b) { return has_flag(b, body_flag::ignore_colliding); }

// Clears the old values, sums the fixtures, moves the inertia to the centre of mass and then
// shifts the sweep to the new centre. Position and angle of the body stay unchanged.
void body_reset_mass_data(pbody_rec b) {
    b->mass = 0.0;
    b->inv_mass = 0.0;
    b->inertia = 0.0;
    b->inv_inertia = 0.0;
    b->sweep.local_center = vec2{};
    if (b->type == b2_staticBody || b->type == b2_kinematicBody) {
        // With a zero local centre the centre of mass is the body origin, and the inverse mass and
        // inertia stay 0.
        b->sweep.c0 = b->xf.p;
        b->sweep.c = b->xf.p;
        b->sweep.a0 = b->sweep.a;
        return;
    }
    const mass_sum sum = sum_fixture_masses(b);
    b->mass = sum.mass;
    b->inertia = sum.inertia;
    vec2 local_center{};
    if (b->mass > 0.0) {
        b->inv_mass = 1.0 / b->mass;
        local_center = sum.moment * b->inv_mass;
    } else {
        // Without any fixture mass the body falls back to 1 kg centred on its origin, which also
        // avoids dividing by zero.
        b->mass = 1.0;
        b->inv_mass = 1.0;
    }
    if (b->inertia > 0.0 && !has_flag(b, body_flag::fixed_rotation)) {
        // Parallel axis theorem: the sum is about the body origin, the solver value about the
        // centre of mass. Origin inertia 20 with mass 3 and centre (2, 0) gives 20 - 12 = 8, and
        // an inverse of 0.125.
        b->inertia -= b->mass * dot(local_center, local_center);
        b->inv_inertia = 1.0 / b->inertia;
    } else {
        b->inertia = 0.0;
        b->inv_inertia = 0.0;
    }
    // Must be read before the sweep is overwritten, as the velocity correction needs the shift of
    // the centre.
    const vec2 old_center = b->sweep.c;
    b->sweep.local_center = local_center;
    b->sweep.c = b2mul(b->xf, local_center);
    b->sweep.c0 = b->sweep.c;
    // linear_velocity belongs to the centre of mass, so moving that centre on a turning body
    // changes it. At 2 radians per second a shift of (1, 0) adds (0, 2), and the body's points
    // keep their speeds.
    b->linear_velocity += b2cross(b->angular_velocity, b->sweep.c - old_center);
    body_computestoredinertia(b);
}

void body_computestoredinertia(pbody_rec b) {
    b->stored_inertia = dot(b->sweep.local_center, b->sweep.local_center) * b->mass + b->inertia;
}

// Only b's ignore bit is tested, so swapping the arguments can change the answer. At least one
// body must be dynamic, and a single joint between them that forbids collision is enough to
// refuse.
bool body_shouldcollide(pbody_rec b, pbody_rec other) {
    if (has_flag(b, body_flag::ignore_colliding)) return false;
    if (b->type != b2_dynamicBody && other->type != b2_dynamicBody) return false;
    for (joint_edge_rec* je = b->joint_list; je != nullptr; je = je->next)
        if (je->other == other && !je->joint->collide_connected) return false;
    return true;
}

void body_synchronizefixtures(pbody_rec b) {
    if (body_prepare_fixture_moves(b, memo_rotation(b->sweep.a0)) > 0) body_commit_fixture_moves(b);
}

// xf must already hold the end of the step, because the boxes are built from the start transform
// and xf. The tree is only read; the flag records that a commit is due.
int32_t body_prepare_fixture_moves(pbody_rec b, rot_rec start_rotation) {
    const transform_rec xf1 =
        placed_body_transform(b->sweep.c0, start_rotation, b->sweep.local_center);
    const broadphase_rec* bp = broad_phase_of(b);
    int32_t outgrown = 0;
    for (pfixture_rec f = b->fixture_list; f != nullptr; f = f->next)
        outgrown += fix_prepare_synchronize(f, bp, xf1, b->xf);
    if (outgrown > 0) b->flags |= body_flag::proxies_outgrown;
    return outgrown;
}

void body_commit_fixture_moves(pbody_rec b) {
    // The flag makes the commit a no-op for bodies with nothing outgrown and for a second call.
    if (!has_flag(b, body_flag::proxies_outgrown)) return;
    b->flags &= uint16_t(~body_flag::proxies_outgrown);
    // The start transform is rebuilt from the sweep, so c0, a0 and the local centre must not
    // change between prepare and commit. An origin that went from (1, 0) to (3, 0) gives the
    // displacement (2, 0).
    const transform_rec xf1 = memo_body_transform(b->sweep.c0, b->sweep.a0, b->sweep.local_center);
    broadphase_rec* bp = broad_phase_of(b);
    for (pfixture_rec f = b->fixture_list; f != nullptr; f = f->next)
        fix_commit_synchronize(f, bp, b->xf.p - xf1.p);
}

void body_synchronizetransform(pbody_rec b) {
    // Goes the opposite way to body_settransform: the sweep is the source here and the origin is
    // derived from the centre of mass.
    b->xf = memo_body_transform(b->sweep.c, b->sweep.a, b->sweep.local_center);
}

void body_synchronizetransform_direct(pbody_rec b) {
    b->xf = placed_body_transform(b->sweep.c, quick_rotation(b->sweep.a), b->sweep.local_center);
}

void body_synchronizetransform_pair(pbody_rec a, pbody_rec b) {
    rot_rec qa{}, qb{};
    exact_rotation_pair(a->sweep.a, b->sweep.a, qa, qb);
    a->xf = placed_body_transform(a->sweep.c, qa, a->sweep.local_center);
    b->xf = placed_body_transform(b->sweep.c, qb, b->sweep.local_center);
}

// The end of the sweep is pulled back to its new start, which discards the rest of the motion.
// From c0 (0, 0) to c (10, 0), with alpha0 0 and alpha 0.5, both become (5, 0). The transform
// comes last because it reads the end values; the proxies are not moved here.
void body_advance(pbody_rec b, double alpha) {
    advance(b->sweep, alpha);
    b->sweep.c = b->sweep.c0;
    b->sweep.a = b->sweep.a0;
    body_synchronizetransform(b);
}
