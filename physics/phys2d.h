// The physics engine's public header: the one header the rest of the program includes.
#pragma once

#include "physics/p2d_broadphase.h"
#include "physics/p2d_collide.h"
#include "physics/p2d_distance.h"
#include "physics/p2d_math.h"
#include "physics/p2d_rec.h"
#include "physics/p2d_shape.h"
#include "physics/p2d_toi.h"
#include "physics/p2d_util.h"
#include "physics/p2d_body.h"
#include "physics/p2d_contact.h"
#include "physics/p2d_contact_solver.h"
#include "physics/p2d_fixture.h"
#include "physics/p2d_island.h"
#include "physics/p2d_joint.h"
#include "physics/p2d_step.h"
#include "physics/p2d_world.h"
