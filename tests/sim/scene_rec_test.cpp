// Element lookups over the scene records: id_to_ne, test_elem, pick_trk, upd_tracker.
#include "scene_fixture.h"

namespace {

// Fields other than id, type and used keep their defaults, so each test spells out just what its
// lookup depends on.
ob_elem_rec elem(int32_t id, int32_t type, bool used = true) {
    ob_elem_rec e{};
    e.id = id;
    e.type = type;
    e.used = used;
    return e;
}

ob_rec object(std::vector<ob_elem_rec> elems, bool used = true) {
    ob_rec o{};
    o.used = used;
    o.elems = std::move(elems);
    return o;
}

class SceneRecTest : public SceneTest {};

// An element with id -1 really is present, so the refusal comes from the id itself and not from a
// search that found nothing. The outputs keep 7 and 9.
TEST_F(SceneRecTest, IdMinusOneLeavesOutputsUntouched) {
    ob.push_back(object({elem(-1, elem_quad)}));
    int32_t o = 7, e = 9;
    EXPECT_FALSE(id_to_ne(-1, o, e));
    EXPECT_EQ(o, 7);
    EXPECT_EQ(e, 9);
}

// Once a search does run and fails, both outputs become -1, unlike the -1 case above.
TEST_F(SceneRecTest, AbsentIdClearsOutputs) {
    ob.push_back(object({elem(3, elem_quad)}));
    int32_t o = 7, e = 9;
    EXPECT_FALSE(id_to_ne(4, o, e));
    EXPECT_EQ(o, -1);
    EXPECT_EQ(e, -1);
}

TEST_F(SceneRecTest, UnusedElementsAndObjectsAreNotFound) {
    ob.push_back(object({elem(1, elem_quad, false), elem(2, elem_quad)}));
    ob.push_back(object({elem(3, elem_quad)}, false));
    int32_t o = 0, e = 0;
    EXPECT_FALSE(id_to_ne(1, o, e));
    EXPECT_FALSE(id_to_ne(3, o, e));
    // The unused element 1 still occupies index 0, so element 2 is reported at index 1.
    ASSERT_TRUE(id_to_ne(2, o, e));
    EXPECT_EQ(o, 0);
    EXPECT_EQ(e, 1);
    EXPECT_FALSE(test_elem(0, 0));
    EXPECT_TRUE(test_elem(0, 1));
    EXPECT_FALSE(test_elem(1, 0));
}

TEST_F(SceneRecTest, DuplicateIdHighestObjectWinsFirstElementWithin) {
    ob.push_back(object({elem(5, elem_quad)}));
    ob.push_back(object({elem(0, elem_quad), elem(5, elem_quad), elem(5, elem_circle)}));
    ob.push_back(object({elem(6, elem_quad)}));
    int32_t o = 0, e = 0;
    ASSERT_TRUE(id_to_ne(5, o, e));
    // Object 0 also holds id 5, yet object 1 wins. Inside it the quad at index 1 comes before the
    // circle at index 2.
    EXPECT_EQ(o, 1);
    EXPECT_EQ(e, 1);
}

TEST_F(SceneRecTest, TestElemOutOfRangeIsFalse) {
    ob.push_back(object({elem(0, elem_quad)}));
    const int32_t cases[][2] = {{-1, 0}, {0, -1}, {1, 0}, {0, 1}, {INT32_MIN, INT32_MAX}};
    for (const auto& c : cases) EXPECT_FALSE(test_elem(c[0], c[1])) << c[0] << "," << c[1];
    EXPECT_TRUE(test_elem(0, 0));
}

TEST_F(SceneRecTest, PickTrkPrefersLastObjectsFirstPolygon) {
    ob.push_back(object({elem(1, elem_quad)}));
    ob.push_back(object({elem(2, elem_circle), elem(3, elem_quad), elem(4, elem_outline)}));
    ob.push_back(object({elem(5, elem_circle), elem(6, elem_none)}));
    ob.push_back(object({elem(7, elem_quad)}, false));
    // Object 3 is unused and object 2 has no polygon, so object 1 decides. Its circle is passed
    // over, and quad 3 comes before outline 4.
    EXPECT_EQ(pick_trk(0), 3);
    // From object 2 on, no used object has a polygon.
    EXPECT_EQ(pick_trk(2), -1);
}

TEST_F(SceneRecTest, PickTrkWithoutPolygonsTracksNothing) {
    EXPECT_EQ(pick_trk(0), -1);
    ob.push_back(object({elem(0, elem_circle)}));
    ob.push_back(object({elem(1, elem_circle)}));
    ob.push_back(object({elem(2, elem_none)}));
    // Not "number of objects minus one" (2), which would name element 2 by accident.
    EXPECT_EQ(pick_trk(0), -1);
}

TEST_F(SceneRecTest, UpdTrackerFollowsTheBodyOnly) {
    load("[body]\npos=10,20\nangle=1.5707963267948966\n"
         "element=id:0;type:3;off:1,0;rad:0.5;\n"
         "[body]\npos=500,0\nflags=00000008\nelement=id:1;type:3;rad:0.5;\n");
    trk = tvec2(-3, -4);
    trk_id = -1;
    upd_tracker();
    EXPECT_EQ(trk.x, -3);
    trk_id = 1; // a debris object has no body
    upd_tracker();
    EXPECT_EQ(trk.y, -4);
    trk_id = 0;
    upd_tracker();
    EXPECT_NEAR(trk.x, 10.0, 1e-9);
    // A quarter turn takes the offset (1,0) to (0,1), and adding the body position (10,20) gives
    // (10,21).
    EXPECT_NEAR(trk.y, 21.0, 1e-9);
}

} // namespace
