// Memory ownership of the world: a full life cycle (bodies, fixtures, joints, contacts,
// explicit and implicit destruction, release and a second world) run under valgrind in a
// child process, which must report no definite or indirect leak.
#include "tests/physics/dynamics_scene.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <unistd.h>

using namespace dyn_test;

namespace {

pjoint_rec create_plain_joint(const joint_def_rec& def) {
    joint_rec* j = jnt_allocate<joint_rec>();
    jnt_create(*j, def);
    j->init_velocity_constraints = [](pjoint_rec, const Tb2SolverData&) {};
    j->solve_velocity_constraints = [](pjoint_rec, const Tb2SolverData&) {};
    j->solve_position_constraints = [](pjoint_rec, const Tb2SolverData&) { return true; };
    return j;
}

void join(b2_world_rec& world, pbody_rec a, pbody_rec b) {
    joint_def_rec def{};
    joint_def_create(def);
    def.type = 1;
    def.create = create_plain_joint;
    def.body_a = a;
    def.body_b = b;
    b2_createjoint(world, def);
}

// One life of a world; each step of the teardown takes exactly what it names with it.
void one_world_life() {
    b2_world_rec world = b2_world_create(vec2{0.0, -10.0});
    build_mixed_scene(world);
    pbody_rec a = add_box(world, b2_dynamicBody, vec2{12.0, 1.0}, 0.5, 0.5);
    pbody_rec b = add_circle(world, b2_dynamicBody, vec2{13.0, 1.0}, 0.5);
    join(world, a, b);
    join(world, a, world.body_list);
    run(world, 120);
    const int32_t bodies = world.body_count;
    const int32_t joints = world.joint_count;
    ASSERT_GT(world.contact_manager->contact_count, 0);
    body_destroyfixture(a, a->fixture_list, true);
    EXPECT_EQ(a->fixture_list, nullptr);
    EXPECT_EQ(a->fixture_count, 0);
    pshape_rec s = b->fixture_list->shape;
    shape_destroy(s);
    EXPECT_EQ(s, nullptr);
    int32_t joints_of_b = 0;
    for (const joint_edge_rec* e = b->joint_list; e != nullptr; e = e->next) ++joints_of_b;
    ASSERT_GT(joints_of_b, 0);
    b2_destroybody(world, b, true);
    EXPECT_EQ(world.body_count, bodies - 1);
    EXPECT_EQ(world.joint_count, joints - joints_of_b); // b's joints went with it
    pbody_rec kept = world.body_list;
    b2_destroybody(world, kept, false);
    EXPECT_EQ(world.body_count, bodies - 2);
    delete kept;
    run(world, 60);
    b2_world_free(world);
    EXPECT_EQ(world.contact_manager, nullptr);
}

// Runs two lives in a row; the valgrind test below runs this one in a child process and
// fails on any definite or indirect leak.
TEST(DynLeak, WorldLifeCycle) {
    one_world_life();
    one_world_life();
}

TEST(DynLeak, WorldLifeCycleLeaksNothingUnderValgrind) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer build checks leaks itself";
#endif
    if (std::getenv("PDYN_LEAK_CHILD") != nullptr) GTEST_SKIP();
    if (std::system("command -v valgrind >/dev/null 2>&1") != 0) GTEST_SKIP() << "no valgrind";
    char self[PATH_MAX] = {};
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    const std::string command =
        std::string("PDYN_LEAK_CHILD=1 valgrind -q --leak-check=full "
                    "--errors-for-leak-kinds=definite,indirect --error-exitcode=3 '") +
        self + "' --gtest_filter=DynLeak.WorldLifeCycle >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0);
}

} // namespace
