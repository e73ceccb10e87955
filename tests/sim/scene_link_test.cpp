// Links, relinking and compaction: clear_joints, recompact_sim, relink_obs, update_linkage.
#include "scene_fixture.h"

#include <algorithm>

namespace {

class SceneLinkTest : public SceneTest {};

// Three loose circles in one body. Their offsets 0, 2 and 4 tell them apart even after ids are
// renumbered, and the text ends with a newline so that tests can append further sections.
const char* const three_elements = "[body]\npos=0,1000\n"
                                   "element=id:0;type:3;rad:0.5;dens:1;\n"
                                   "element=id:1;type:3;off:2,0;rad:0.5;dens:1;\n"
                                   "element=id:2;type:3;off:4,0;rad:0.5;dens:1;\n";

// A relink appends its new objects to ob and leaves the old records behind out of use, so
// ob.size() does not give the number of live objects.
int used_objects() {
    return static_cast<int>(
        std::count_if(ob.begin(), ob.end(), [](const ob_rec& o) { return o.used; }));
}

// Element positions (object position plus offset) of each used object, in object order;
// ids are renumbered by every relink, positions are not.
std::vector<std::vector<std::pair<double, double>>> grouping() {
    std::vector<std::vector<std::pair<double, double>>> g;
    for (const ob_rec& o : ob) {
        if (!o.used) continue;
        g.emplace_back();
        for (const ob_elem_rec& e : o.elems)
            g.back().emplace_back(o.pos.x + e.off.x, o.pos.y + e.off.y);
    }
    return g;
}

TEST_F(SceneLinkTest, LooseElementsBecomeSeparateBodies) {
    load(three_elements);
    update_linkage();
    ASSERT_EQ(used_objects(), 3);
    for (const ob_rec& o : ob) {
        if (!o.used) continue;
        ASSERT_NE(o.body, nullptr);
        EXPECT_EQ(o.elems.size(), 1u);
        EXPECT_EQ(fixture_count_of(o.body), 1);
    }
    // The three planets of the fixture plus one body per circle; a higher count would mean that
    // the original shared body was still in the world.
    EXPECT_EQ(phys.body_count, 3 + 3);
}

TEST_F(SceneLinkTest, TwoLinksKeepOneObject) {
    load(std::string{three_elements} + "[links]\n0,1\n2,1\n");
    update_linkage();
    ASSERT_EQ(used_objects(), 1);
    const ob_rec& o = ob.back();
    ASSERT_EQ(o.elems.size(), 3u);
    // The second link merges the group {0, 1} into element 2's object; one position, so the
    // offsets are unchanged.
    EXPECT_EQ(o.elems[0].off.x, 4.0);
    EXPECT_EQ(o.elems[1].off.x, 0.0);
    EXPECT_EQ(o.elems[2].off.x, 2.0);
    EXPECT_TRUE(links[0].used);
    EXPECT_EQ(links[0].ob_a, static_cast<int32_t>(ob.size() - 1));
}

TEST_F(SceneLinkTest, MergeShiftsOffsetsByThePositionDifference) {
    load("[body]\npos=1,2\nelement=id:0;type:3;rad:0.5;\n"
         "[body]\npos=4,6\nelement=id:1;type:3;off:1,0;rad:0.5;\n[links]\n0,1\n");
    // Element 1 stands at (4,6) + (1,0) = (5,6) in the file. The merged object keeps element 0's
    // position (1,2), so the offset must become (5,6) - (1,2) = (4,4) for the element to stay
    // where it was.
    update_linkage();
    ASSERT_EQ(used_objects(), 1);
    EXPECT_EQ(ob.back().pos.x, 1.0);
    EXPECT_EQ(ob.back().elems[1].off.x, 4.0);
    EXPECT_EQ(ob.back().elems[1].off.y, 4.0);
}

TEST_F(SceneLinkTest, ReleasingALinkGivesTwoBodiesWithTheCombinedMotion) {
    load("[body]\npos=0,1200\nvel=3,4\nangvel=0.5\n"
         "element=id:0;type:1;dens:1;surf:-1,-1|1,-1|1,1|-1,1;\n"
         "[body]\npos=0,1200\nvel=3,4\nangvel=0.5\n"
         "element=id:1;type:1;dens:1;off:2,0;surf:-1,-1|1,-1|1,1|-1,1;\n"
         "[links]\n0,1\n");
    update_linkage();
    ASSERT_EQ(used_objects(), 1);
    const pbody_rec combined = ob.back().body;
    // These values differ from the 3,4 and 0.5 of the file, so finding them after the split shows
    // that they came from the combined body.
    body_setlinearvelocity(combined, tvec2(5, -6));
    body_setangularvelocity(combined, 0.25);
    links[0].used = false; // what a release key does
    update_linkage();
    ASSERT_EQ(used_objects(), 2);
    for (const ob_rec& o : ob) {
        if (!o.used) continue;
        ASSERT_NE(o.body, nullptr);
        // Both parts take the linear velocity unchanged: the spin of 0.25 adds no share for a
        // part's distance from the centre.
        EXPECT_EQ(o.vel.x, 5.0);
        EXPECT_EQ(o.vel.y, -6.0);
        EXPECT_EQ(o.body->angular_velocity, 0.25);
    }
}

TEST_F(SceneLinkTest, TrackedElementSurvivesARelink) {
    load(std::string{three_elements} + "[links]\n0,1\n");
    trk_id = 2;
    // The relink renumbers ids, so the tracked circle is recognised by its offset, 4, which no
    // other element has.
    const double off = ob[0].elems[2].off.x;
    update_linkage();
    int32_t o = -1, e = -1;
    ASSERT_TRUE(id_to_ne(trk_id, o, e));
    EXPECT_EQ(ob[o].elems[e].off.x, off);
    EXPECT_EQ(ob[o].elems.size(), 1u);
}

TEST_F(SceneLinkTest, RelinkingTwiceGivesTheSameGrouping) {
    load(std::string{three_elements} +
         "[body]\nelement=id:3;type:3;rad:0.5;\nelement=id:4;type:3;off:2,0;rad:0.5;\n"
         "element=id:5;type:3;off:4,0;rad:0.5;\n[links]\n3,5\n");
    update_linkage();
    const auto first = grouping();
    const std::size_t size_after_first = ob.size();
    update_linkage();
    EXPECT_EQ(grouping(), first);
    // One new record per group is added on top of the old ones. The five groups are circles 0, 1
    // and 2 alone, 3 with 5, and 4 alone.
    EXPECT_EQ(ob.size(), size_after_first + first.size());
    EXPECT_EQ(first.size(), 5u);
}

TEST_F(SceneLinkTest, HingeToADeletedElementGoesWithTheRelink) {
    load(std::string{three_elements} +
         "[body]\npos=0,1010\nelement=id:3;type:3;rad:0.5;\n[hinge]\nid_a=1\nid_b=3\n"
         "[hinge]\nid_a=0\nid_b=3\n");
    ASSERT_NE(hinges[0].joint, nullptr);
    // Only the first hinge names element 1; the second joins 0 and 3 and must have a joint again
    // after the relink.
    ob[0].elems[1].used = false;
    update_linkage();
    EXPECT_FALSE(hinges[0].used);
    EXPECT_EQ(hinges[0].joint, nullptr);
    EXPECT_TRUE(hinges[1].used);
    EXPECT_NE(hinges[1].joint, nullptr);
    EXPECT_EQ(phys.joint_count, 1);
}

TEST_F(SceneLinkTest, ClearJointsRetiresRecordsWithDeadEnds) {
    load(std::string{three_elements} +
         "[body]\npos=0,1010\nelement=id:3;type:3;rad:0.5;\nelement=id:4;type:3;rad:0.5;\n"
         "[hinge]\nid_a=0\nid_b=3\n[hinge]\nid_a=0\nid_b=4\n"
         "[spring]\nid_a=0\nid_b=3\n[spring]\nid_a=1\nid_b=4\n[links]\n0,3\n2,4\n");
    ASSERT_EQ(phys.joint_count, 2);
    ob[1].elems[0].used = false; // element 3
    // The first hinge, spring and link name element 3. The second ones name element 4 of the same
    // object and stay, so an end is judged by its element and not by its object.
    clear_joints();
    EXPECT_FALSE(hinges[0].used);
    EXPECT_EQ(hinges[0].joint, nullptr);
    EXPECT_TRUE(hinges[1].used);
    EXPECT_EQ(phys.joint_count, 1);
    EXPECT_FALSE(springs[0].used);
    EXPECT_TRUE(springs[1].used);
    EXPECT_FALSE(links[0].used);
    EXPECT_TRUE(links[1].used);
}

TEST_F(SceneLinkTest, RecompactRenumbersAndCapturesMotion) {
    load("[body]\nelement=id:7;type:3;rad:1;\nelement=id:8;type:3;rad:1;\n"
         "[body]\nelement=id:2;type:3;rad:1;\n");
    ob[0].elems[0].used = false;
    // Moves the body only; the object record learns of it when recompact_sim copies the body's
    // state back.
    body_settransform(ob[1].body, tvec2(3, 4), 0.5);
    body_setlinearvelocity(ob[1].body, tvec2(1, 2));
    trk_id = 2 + 0; // element "2" was shifted by offset 0
    recompact_sim();
    EXPECT_EQ(ob[0].elems[0].id, 0); // out of use, numbered all the same
    EXPECT_EQ(ob[0].elems[1].id, 1);
    EXPECT_EQ(ob[1].elems[0].id, 2);
    // The next free id: three elements are numbered 0 to 2, the unused one included.
    EXPECT_EQ(last_id, 3);
    EXPECT_EQ(trk_id, 2);
    EXPECT_EQ(ob[1].pos.x, 3.0);
    EXPECT_EQ(ob[1].angle, 0.5);
    EXPECT_EQ(ob[1].vel.y, 2.0);
    // With its object out of use the tracked element can no longer be found, and trk_id falls to
    // -1.
    ob[1].used = false;
    recompact_sim();
    EXPECT_EQ(trk_id, -1);
}

TEST_F(SceneLinkTest, DebrisPartsComeBackAsDebris) {
    load("[body]\npos=5000,0\nvel=0,30\nflags=00000008\n"
         "element=id:0;type:3;rad:0.5;\nelement=id:1;type:3;off:1,0;rad:0.5;\n");
    ASSERT_EQ(ob[0].flags & ob_flag_debris, ob_flag_debris);
    update_linkage();
    ASSERT_EQ(used_objects(), 2);
    for (const ob_rec& o : ob) {
        if (!o.used) continue;
        // Debris has no world body, so the parts must take position and velocity from the old
        // record.
        EXPECT_EQ(o.body, nullptr);
        EXPECT_EQ(o.flags, ob_flag_detachable | ob_flag_debris);
        EXPECT_EQ(o.pos.x, 5000.0);
        EXPECT_EQ(o.vel.y, 30.0);
    }
}

TEST_F(SceneLinkTest, LinkWithinOneObjectDoesNothingFurther) {
    load(std::string{three_elements} + "[links]\n0,1\n1,2\n0,2\n");
    update_linkage();
    EXPECT_EQ(used_objects(), 1);
    // The third link joins two elements that already share an object; merging them again would
    // list elements twice.
    EXPECT_EQ(ob.back().elems.size(), 3u);
    for (const link_rec& l : links) EXPECT_TRUE(l.used);
}

} // namespace
