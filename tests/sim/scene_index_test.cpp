// The id lookup table of the loader and relinking answers exactly as id_to_ne: dense ids (in
// its flat table) and sparse or negative ones (in its map), ids repeated within an object and
// across objects, elements and objects out of use, and elements recorded one by one after the
// table was built.
#include "scene_fixture.h"

#include "sim/tsl_saveload_index.h"

#include <vector>

namespace {

class SceneIndexTest : public SceneTest {};

ob_elem_rec elem(int32_t id, bool used = true) {
    ob_elem_rec e{};
    e.id = id;
    e.used = used;
    return e;
}

void expect_like_id_to_ne(const scene_id_index& idx, const std::vector<int32_t>& ids) {
    for (int32_t id : ids) {
        int32_t o1 = 7, e1 = 7, o2 = 7, e2 = 7;
        const bool f1 = idx.find(id, o1, e1);
        const bool f2 = id_to_ne(id, o2, e2);
        EXPECT_EQ(f1, f2) << id;
        EXPECT_EQ(o1, o2) << id;
        EXPECT_EQ(e1, e2) << id;
    }
}

TEST_F(SceneIndexTest, AnswersAsIdToNe) {
    const std::vector<std::vector<ob_elem_rec>> objects = {
        {elem(0), elem(1), elem(1), elem(2, false)},
        {elem(3), elem(0), elem(900000000), elem(-5)},
        {elem(4, false), elem(5)},
        {elem(2), elem(5), elem(2)},
        {elem(6), elem(-5), elem(900000000), elem(1)},
    };
    for (std::size_t i = 0; i < objects.size(); ++i) {
        ob_rec o{};
        o.used = i != 2; // object 2 is out of use
        o.elems = objects[i];
        ob.push_back(o);
    }
    const std::vector<int32_t> ids = {0,
                                      1,
                                      2,
                                      3,
                                      4,
                                      5,
                                      6,
                                      7,
                                      8,
                                      63,
                                      64,
                                      100,
                                      -5,
                                      -1,
                                      -2,
                                      900000000,
                                      899999999,
                                      2147483647,
                                      -2147483647 - 1};
    scene_id_index idx{};
    idx.build();
    EXPECT_FALSE(idx.flat.empty());
    EXPECT_FALSE(idx.at.empty());
    expect_like_id_to_ne(idx, ids);
    // Elements recorded after the build, in the newest object, as the loader does.
    ob_rec o{};
    o.used = true;
    ob.push_back(o);
    const int32_t obi = static_cast<int32_t>(ob.size() - 1);
    for (int32_t id : {1, 7, 1, 900000000, -9, 3}) {
        ob.back().elems.push_back(elem(id));
        idx.add(obi, static_cast<int32_t>(ob.back().elems.size() - 1), id);
    }
    expect_like_id_to_ne(idx, ids);
    expect_like_id_to_ne(idx, {-9});
}

} // namespace
