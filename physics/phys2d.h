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
