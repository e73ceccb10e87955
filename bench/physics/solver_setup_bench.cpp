// The contact solver's setup alone: constraints filled from the manifolds, paired, warm
// started and their impulses stored back, as an island solve begins and ends, on the touching
// contacts of a scene after it has settled (all bodies as one island, the contacts in list
// order). Each pass starts from the same velocities (ns_per_constraint).
#include "bench/physics/bench_scenes.h"
#include "physics/p2d_contact_solver.h"
#include "physics/phys2d.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {
using namespace bench_scenes;

// The solver input of all the world's bodies as one island.
struct setup_input {
    std::vector<Tb2Position> positions;
    std::vector<Tb2Velocity> velocities;
    std::vector<contact_rec*> contacts;
    std::vector<int32_t> body_indices;

    explicit setup_input(b2_world_rec& world) {
        int32_t index = 0;
        for (pbody_rec b = world.body_list; b != nullptr; b = b->next) {
            b->island_index = index++;
            positions.push_back(Tb2Position{b->sweep.c, b->sweep.a});
            velocities.push_back(Tb2Velocity{b->linear_velocity, b->angular_velocity});
        }
        for (contact_rec* c = world.contact_manager->contact_list; c != nullptr; c = c->next) {
            if (!isenabled(c) || !istouching(c)) continue;
            if (c->fixture_a->is_sensor || c->fixture_b->is_sensor) continue;
            contacts.push_back(c);
            body_indices.push_back(c->fixture_a->body->island_index);
            body_indices.push_back(c->fixture_b->body->island_index);
        }
    }
};

template <class build_fn> void run_setup(benchmark::State& state, build_fn build, int steps) {
    b2_world_rec world = b2_world_create(vec2{0.0, -10.0});
    world.allow_sleep = false;
    build(world);
    for (int i = 0; i < steps; ++i) b2_step(world, 1.0 / 360.0, 8, 3);
    setup_input in(world);
    Tb2TimeStep step{};
    step.dt = 1.0 / 360.0;
    step.inv_dt = 360.0;
    step.dt_ratio = 1.0;
    step.velocity_iterations = 8;
    step.position_iterations = 3;
    step.warm_starting = true;
    std::vector<Tb2Velocity> velocities = in.velocities;
    cont_solver_rec cs{};
    const int32_t count = int32_t(in.contacts.size());
    for (auto _ : state) {
        velocities = in.velocities;
        cs_initializeandwarmstart(cs, step, in.positions.data(), velocities.data(),
                                  int32_t(velocities.size()), in.contacts.data(), count,
                                  in.body_indices.data());
        cs_storeimpulses(cs);
        benchmark::DoNotOptimize(velocities.data());
    }
    state.counters["ns_per_constraint"] =
        benchmark::Counter(double(state.iterations()) * double(count),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["constraints"] = double(count);
    cs_destroy(cs);
    b2_world_free(world);
}

void BM_SolverSetup_pyramid20(benchmark::State& state) {
    run_setup(
        state, [](b2_world_rec& w) { build_pyramid(w, 20); }, 1800);
}
void BM_SolverSetup_rain500(benchmark::State& state) { run_setup(state, build_rain, 2000); }
void BM_SolverSetup_pyramid40(benchmark::State& state) {
    run_setup(
        state, [](b2_world_rec& w) { build_pyramid(w, 40); }, 1800);
}
} // namespace

BENCHMARK(BM_SolverSetup_pyramid20);
BENCHMARK(BM_SolverSetup_rain500);
BENCHMARK(BM_SolverSetup_pyramid40);
