/* The world-step scenes of bench_physics on Chipmunk2D 7, for side-by-side timing on the same
 * machine. Not part of the build: bench/peer/compare.sh compiles it against Debian's
 * libchipmunk-dev and alternates it with bench_physics.
 *
 *   peer_bench SCENE [STEPS [UNTIMED]]
 *
 * SCENE is pyramidN (a pyramid of N rows of unit boxes on a static ground box 80 wide),
 * rain500 (500 circles falling into a U of three segments) or pyramidsN (N separate ten-row
 * pyramids). Steps of 1/360 s, 8 iterations, gravity -10, sleeping off, friction 0.6; STEPS
 * defaults to 3600; UNTIMED steps (default 0) run first and are not timed. Prints "SCENE ns_per_step T bodies B top Y", where T is the mean time of one
 * cpSpaceStep over all steps, B the number of dynamic bodies and Y the highest body centre at
 * the end (a check that the scene behaved: a standing pyramid keeps its top box). */
#include <chipmunk/chipmunk.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static const double step_dt = 1.0 / 360.0;

static void raise_top(cpBody* body, void* data) {
    double* top = (double*)data;
    const double y = cpBodyGetPosition(body).y;
    if (y > *top) *top = y;
}

static double now_ns(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec * 1e9 + (double)t.tv_nsec;
}

static void add_static_box(cpSpace* space, double l, double b, double r, double t) {
    cpShape* s = cpSpaceAddShape(space, cpBoxShapeNew2(cpSpaceGetStaticBody(space),
                                                       cpBBNew(l, b, r, t), 0.0));
    cpShapeSetFriction(s, 0.6);
}

static void add_segment(cpSpace* space, cpVect a, cpVect b) {
    cpShape* s = cpSpaceAddShape(space, cpSegmentShapeNew(cpSpaceGetStaticBody(space), a, b, 0.0));
    cpShapeSetFriction(s, 0.6);
}

/* A unit box of density 1 (mass 1) centred at (x, y). */
static int add_box(cpSpace* space, double x, double y) {
    cpBody* body = cpSpaceAddBody(space, cpBodyNew(1.0, cpMomentForBox(1.0, 1.0, 1.0)));
    cpBodySetPosition(body, cpv(x, y));
    cpShape* s = cpSpaceAddShape(space, cpBoxShapeNew(body, 1.0, 1.0, 0.0));
    cpShapeSetFriction(s, 0.6);
    return 1;
}

/* Rows of unit boxes, centres 1.0 apart, each row shifted by half a box, the bottom row
 * resting on y = 0 at horizontal offset dx. */
static int add_pyramid(cpSpace* space, int rows, double dx) {
    int bodies = 0;
    for (int row = 0; row < rows; ++row) {
        const int count = rows - row;
        for (int i = 0; i < count; ++i)
            bodies += add_box(space, dx - 0.5 * (count - 1) + i, 0.5 + row);
    }
    return bodies;
}

/* Static floor from (-20, 0) to (20, 0) and walls x = +-20 up to y = 20; 500 circles of
 * radius 0.25 and mass 1 on a 25 x 20 grid, x = -12 + column + jitter, y = 22 + row, the
 * jitter in [-0.2, 0.2) from a xorshift32 with a fixed seed. */
static int add_rain(cpSpace* space) {
    add_segment(space, cpv(-20.0, 0.0), cpv(20.0, 0.0));
    add_segment(space, cpv(-20.0, 0.0), cpv(-20.0, 20.0));
    add_segment(space, cpv(20.0, 0.0), cpv(20.0, 20.0));
    uint32_t x = 0x12345678u;
    for (int row = 0; row < 20; ++row)
        for (int col = 0; col < 25; ++col) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            const double jitter = 0.4 * (double)(x >> 8) / 16777216.0 - 0.2;
            cpBody* body = cpSpaceAddBody(space,
                                          cpBodyNew(1.0, cpMomentForCircle(1.0, 0.0, 0.25, cpvzero)));
            cpBodySetPosition(body, cpv(-12.0 + col + jitter, 22.0 + row));
            cpShape* s = cpSpaceAddShape(space, cpCircleShapeNew(body, 0.25, cpvzero));
            cpShapeSetFriction(s, 0.6);
        }
    return 500;
}

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: peer_bench pyramidN|pyramidsN|rain500 [steps [untimed]]\n");
        return 2;
    }
    const char* scene = argv[1];
    const int steps = argc > 2 ? atoi(argv[2]) : 3600;
    const int untimed = argc > 3 ? atoi(argv[3]) : 0;
    if (steps <= 0 || untimed < 0) {
        fprintf(stderr, "peer_bench: steps must be positive and untimed steps not negative\n");
        return 2;
    }
    cpSpace* space = cpSpaceNew();
    cpSpaceSetGravity(space, cpv(0.0, -10.0));
    cpSpaceSetIterations(space, 8);
    cpSpaceSetCollisionSlop(space, 0.005);
    int bodies = 0;
    if (strcmp(scene, "rain500") == 0) {
        bodies = add_rain(space);
    } else if (strncmp(scene, "pyramids", 8) == 0 && atoi(scene + 8) > 0) {
        const int n = atoi(scene + 8);
        add_static_box(space, -20.0 * n, -1.0, 20.0 * n, 0.0);
        for (int k = 0; k < n; ++k) bodies += add_pyramid(space, 10, 20.0 * (k - 0.5 * (n - 1)));
    } else if (strncmp(scene, "pyramid", 7) == 0 && atoi(scene + 7) > 0) {
        add_static_box(space, -40.0, -1.0, 40.0, 0.0);
        bodies = add_pyramid(space, atoi(scene + 7), 0.0);
    } else {
        fprintf(stderr, "peer_bench: unknown scene %s\n", scene);
        return 2;
    }
    for (int i = 0; i < untimed; ++i) cpSpaceStep(space, step_dt);
    double total = 0.0;
    for (int i = 0; i < steps; ++i) {
        const double t0 = now_ns();
        cpSpaceStep(space, step_dt);
        total += now_ns() - t0;
    }
    double top = -1e300;
    cpSpaceEachBody(space, raise_top, &top);
    printf("%s ns_per_step %.0f bodies %d top %.3f\n", scene, total / steps, bodies, top);
    cpSpaceFree(space);
    return 0;
}
