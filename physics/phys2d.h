// The physics engine's public header, the one header code outside the engine includes: the
// math records, shapes and manifolds, fixtures and filtering, bodies, contacts and the
// listener, joints and the revolute joint, and the world with its step.
//
// Everything else in physics/ is the engine's own: the broad phase and dynamic tree
// (p2d_broadphase.h, p2d_util.h), distance and time of impact (p2d_distance.h, p2d_toi.h),
// the contact solver and islands (p2d_contact_solver.h, p2d_island.h) and the rotation
// evaluation (p2d_rotation.h). Only the engine's own tests include those.
#pragma once

#include "physics/p2d_body.h"
#include "physics/p2d_collide.h"
#include "physics/p2d_contact.h"
#include "physics/p2d_fixture.h"
#include "physics/p2d_joint.h"
#include "physics/p2d_math.h"
#include "physics/p2d_rec.h"
#include "physics/p2d_revolute_joint.h"
#include "physics/p2d_shape.h"
#include "physics/p2d_step.h"
#include "physics/p2d_world.h"
