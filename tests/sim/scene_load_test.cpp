// Scene file reader: sections, keys, element and outline text, ids, offsets, resolving.
#include "scene_fixture.h"

#include <cmath>

namespace {

class SceneLoadTest : public SceneTest {};

// Two circles in bodies of their own, ids 0 and 1, joined by a hinge. Several tests load it first,
// so that two objects and last_id 2 stand for an unchanged scene afterwards.
const char* const two_circles_and_hinge = "[sim]\n"
                                          "pan=0.000000,0.000000\n"
                                          "zoom=0.060000\n"
                                          "track=0\n"
                                          "[body]\n"
                                          "pos=0.000000,990.000000\n"
                                          "flags=00000000\n"
                                          "element=id:0;type:3;col_mask:00000001;col_grp:0;"
                                          "rest:0.100000;fric:0.500000;dens:1.000000;"
                                          "off:0.000000,0.000000;ang:0.000000;"
                                          "color:255,255,255;rad:0.500000;\n"
                                          "[body]\n"
                                          "pos=2.000000,990.000000\n"
                                          "element=id:1;type:3;col_mask:00000001;col_grp:0;"
                                          "rest:0.100000;fric:0.500000;dens:1.000000;"
                                          "off:0.000000,0.000000;ang:0.000000;"
                                          "color:255,0,0;rad:0.500000;\n"
                                          "[hinge]\n"
                                          "id_a=0\n"
                                          "id_b=1\n"
                                          "pos=1.000000,0.000000\n"
                                          "motor=0\n"
                                          "motor_speed=2.000000\n"
                                          "motor_torque=100.000000\n"
                                          "fwd_key=\"a\"\n";

TEST_F(SceneLoadTest, ExampleSceneReadsAndBuilds) {
    EXPECT_EQ(load(two_circles_and_hinge), 0);
    ASSERT_EQ(ob.size(), 2u);
    EXPECT_EQ(ob[1].pos.x, 2.0);
    EXPECT_EQ(ob[1].elems[0].color, tcrgba(255, 0, 0, 255));
    EXPECT_EQ(ob[0].elems[0].col_mask, 1u);
    ASSERT_EQ(hinges.size(), 1u);
    const hinge_rec& h = hinges[0];
    EXPECT_TRUE(h.used);
    EXPECT_EQ(h.ob_a, 0);
    EXPECT_EQ(h.ob_b, 1);
    EXPECT_EQ(h.fwd_key, "a");
    EXPECT_EQ(h.motor_torque, 100.0);
    EXPECT_EQ(last_id, 2);
    ASSERT_NE(ob[0].body, nullptr);
    EXPECT_EQ(user_data_to_ob_index(ob[1].body->user_data), 1);
}

TEST_F(SceneLoadTest, EmptyOrUnknownContentChangesNothing) {
    // Section names are case-sensitive, so [Body] is as unknown as [nothing], and the lines under
    // an unknown section are dropped. With no element to track the result is -1.
    for (const char* text : {"", "\n\n", "hello\n[nothing]\npos=1,2\n", "[Body]\npos=1,2\n"}) {
        reset_scene();
        EXPECT_EQ(load(text), -1) << text;
        EXPECT_TRUE(ob.empty()) << text;
        EXPECT_EQ(last_id, 0);
    }
}

TEST_F(SceneLoadTest, CapitalBodyEndsThePreviousRecord) {
    // An unknown header still closes the open section: the second pos and the element belong to no
    // body, and the first body keeps 1,1.
    load("[body]\npos=1,1\n[Body]\npos=5,5\nelement=id:0;type:3;rad:1;\n");
    ASSERT_EQ(ob.size(), 1u);
    EXPECT_EQ(ob[0].pos.x, 1.0);
    EXPECT_TRUE(ob[0].elems.empty());
}

TEST_F(SceneLoadTest, EmptyBodyIsAnObjectAtTheOrigin) {
    load("[body]\n");
    ASSERT_EQ(ob.size(), 1u);
    EXPECT_TRUE(ob[0].used);
    EXPECT_TRUE(ob[0].elems.empty());
    ASSERT_NE(ob[0].body, nullptr);
    EXPECT_EQ(ob[0].body->type, b2_dynamicBody);
    EXPECT_EQ(body_getposition(ob[0].body).x, 0.0);
    EXPECT_EQ(fixture_count_of(ob[0].body), 0);
}

TEST_F(SceneLoadTest, HingeBeforeItsBodyIsOutOfUse) {
    // Ids are resolved in file order: the hinge stands before its bodies and stays out of use,
    // while the spring after them finds both.
    load("[hinge]\nid_a=0\nid_b=1\n"
         "[body]\nelement=id:0;type:3;rad:1;\n[body]\npos=3,0\nelement=id:1;type:3;rad:1;\n"
         "[spring]\nid_a=0\nid_b=1\n");
    ASSERT_EQ(hinges.size(), 1u);
    EXPECT_FALSE(hinges[0].used);
    EXPECT_EQ(hinges[0].joint, nullptr);
    ASSERT_EQ(springs.size(), 1u);
    EXPECT_TRUE(springs[0].used);
}

TEST_F(SceneLoadTest, FailedFirstIdKeepsRecordOutOfUse) {
    // No element has id 9. The links try it on either side: one unresolved end is enough to keep a
    // record out of use, though the record itself stays in its list.
    load("[body]\nelement=id:0;type:3;rad:1;\n[hinge]\nid_a=9\nid_b=0\n[links]\n9,0\n0,9\n");
    EXPECT_FALSE(hinges[0].used);
    ASSERT_EQ(links.size(), 2u);
    EXPECT_FALSE(links[0].used);
    EXPECT_FALSE(links[1].used);
}

struct elem_case {
    const char* text;
    const char* what;
};

TEST_F(SceneLoadTest, ElementTextRules) {
    // Unterminated last item is ignored.
    load("[body]\nelement=id:0;type:3;rad:0.5\n");
    // An item counts only once its ';' is read, so rad keeps its default 0 while the finished type
    // item is applied.
    EXPECT_EQ(ob[0].elems[0].rad, 0.0);
    EXPECT_EQ(ob[0].elems[0].type, 3);
    // Colours: rounded, then modulo 256; alpha 255.
    reset_scene();
    // 300 becomes 300 - 256 = 44 and -1 becomes 255. Halves round to the even neighbour: 2.5 to 2,
    // 3.5 to 4, 254.5 to 254. Spaces separate as well as commas, and an element without a colour
    // is white.
    load("[body]\nelement=color:300,0,-1;\nelement=color:2.5 3.5 254.5;\nelement=type:1;\n");
    EXPECT_EQ(ob[0].elems[0].color, tcrgba(44, 0, 255, 255));
    EXPECT_EQ(ob[0].elems[1].color, tcrgba(2, 4, 254, 255));
    EXPECT_EQ(ob[0].elems[2].color, tcrgba(255, 255, 255, 255));
    // Further colons belong to the value; unknown items are ignored; later items win.
    reset_scene();
    load("[body]\nelement=del_key:\"a:b\";foo:1;rad:1;rad:2;\n");
    EXPECT_EQ(ob[0].elems[0].del_key, "a:b");
    EXPECT_EQ(ob[0].elems[0].rad, 2.0);
}

TEST_F(SceneLoadTest, OutlineTextForms) {
    struct surf_case {
        const char* surf;
        std::vector<mvec2> expect;
    };
    // The results follow from taking x up to a comma and then y up to a bar. In "1|2,3" x is the
    // unreadable "1|2", which gives 0, and y is 3; in "1,2,3|4,5" the first y is "2,3" and gives
    // 0. A trailing "5" without a comma makes no point and is dropped.
    const surf_case cases[] = {
        {"1,2|3,4|5", {{1, 2}, {3, 4}}}, {"1,2|3,4|", {{1, 2}, {3, 4}}},
        {"1,2|3,4", {{1, 2}, {3, 4}}},   {"1|2,3", {{0, 3}}},
        {"1,2,3|4,5", {{1, 0}, {4, 5}}}, {"", {}},
        {"0.1,-0.25", {{0.1f, -0.25f}}},
    };
    for (const surf_case& c : cases) {
        reset_scene();
        load(std::string{"[body]\nelement=type:0;surf:"} + c.surf + ";\n");
        const aomvec2& s = ob[0].elems[0].surf;
        ASSERT_EQ(s.size(), c.expect.size()) << c.surf;
        for (std::size_t i = 0; i < s.size(); ++i) {
            EXPECT_EQ(s[i].x, c.expect[i].x) << c.surf;
            EXPECT_EQ(s[i].y, c.expect[i].y) << c.surf;
        }
    }
}

TEST_F(SceneLoadTest, IdsShiftByLastIdAndReadingTwiceGivesIndependentCopies) {
    load(two_circles_and_hinge);
    EXPECT_EQ(load(two_circles_and_hinge), 2);
    ASSERT_EQ(ob.size(), 4u);
    EXPECT_EQ(ob[2].elems[0].id, 2);
    EXPECT_EQ(ob[3].elems[0].id, 3);
    EXPECT_EQ(last_id, 4);
    ASSERT_EQ(hinges.size(), 2u);
    // The hinge ids are shifted by 2 along with the elements, so the second hinge joins the second
    // pair of circles and not the first.
    EXPECT_EQ(hinges[1].ob_a, 2);
    EXPECT_EQ(hinges[1].ob_b, 3);
}

TEST_F(SceneLoadTest, ElementWithoutIdKeepsIdZeroUnshifted) {
    last_id = 10;
    // Id 4 becomes 4 + 10 = 14, and last_id follows to 15. The element without an id is not given
    // 10 but stays at 0.
    load("[body]\nelement=type:3;rad:1;\nelement=id:4;type:3;rad:1;\n");
    EXPECT_EQ(ob[0].elems[0].id, 0);
    EXPECT_EQ(ob[0].elems[1].id, 14);
    EXPECT_EQ(last_id, 15);
}

TEST_F(SceneLoadTest, OffsetMovesOnlyBodyPositions) {
    load("[sim]\npan=1,1\n[body]\npos=1.000000,2.000000\nvel=3,4\n"
         "element=id:0;type:3;off:1,1;rad:1;\n[body]\nelement=id:1;type:3;rad:1;\n"
         "[hinge]\nid_a=0\nid_b=1\npos=5,6\n",
         tvec2(8.42, -7.5));
    // 1 + 8.42 = 9.42 and 2 - 7.5 = -5.5. An element's offset counts from its object's position,
    // so shifting it as well would move the circle twice.
    EXPECT_NEAR(ob[0].pos.x, 9.42, 1e-12);
    EXPECT_NEAR(ob[0].pos.y, -5.5, 1e-12);
    EXPECT_EQ(ob[0].vel.x, 3.0);
    EXPECT_EQ(ob[0].elems[0].off.x, 1.0);
    EXPECT_EQ(ob[1].pos.x, 0.0); // no pos line: stays at the origin
    EXPECT_EQ(hinges[0].pos.x, 5.0);
    EXPECT_EQ(pan.x, 1.0);
}

TEST_F(SceneLoadTest, KeyLineRules) {
    // The header is found despite the blanks and the carriage return around it, and the bare word
    // timer must not upset the lines after it. Repeated element lines add elements, where a
    // repeated pos replaces the value.
    load("  [body]  \r\n"
         "pos =9,9\r\n"
         "\tpos=1,2\r\n"
         "pos=3,4\r\n"
         "flags=0000000c\r\n"
         "timer\r\n"
         "element=id:0;type:3;rad:1;\r\n"
         "element=id:1;type:3;rad:2;\r\n"
         "[hinge]\nid_a=0\nid_b=1\nfwd_key=xay\nbck_key=\"\"\nmotor=5\nauto_brake=x\n");
    ASSERT_EQ(ob.size(), 1u);
    EXPECT_EQ(ob[0].pos.x, 3.0);       // the later line wins; "pos " is another key
    EXPECT_EQ(ob[0].flags, 12u + 16u); // detachable: debris until near the track
    EXPECT_EQ(ob[0].elems.size(), 2u);
    // A key name loses its first and last character, whatever they are, so xay gives a just as a
    // quoted a would.
    EXPECT_EQ(hinges[0].fwd_key, "a");
    EXPECT_EQ(hinges[0].bck_key, "");
    // A switch is on for the number 5 and off for text that is no number.
    EXPECT_TRUE(hinges[0].motor);
    EXPECT_FALSE(hinges[0].auto_brake);
}

TEST_F(SceneLoadTest, LinksLines) {
    load("[body]\nelement=id:0;type:3;rad:1;\n[body]\nelement=id:1;type:3;rad:1;\n"
         "[links]\n0,1\n0 1\n\n1, 0\n");
    // The blank line and "0 1", which has no comma, make no record; the space after the comma in
    // "1, 0" does no harm.
    ASSERT_EQ(links.size(), 2u);
    EXPECT_TRUE(links[0].used);
    EXPECT_EQ(links[0].ob_a, 0);
    EXPECT_EQ(links[0].ob_b, 1);
    EXPECT_TRUE(links[1].key.empty());
    EXPECT_EQ(links[1].ob_a, 1);
}

TEST_F(SceneLoadTest, TrackResultAndFallback) {
    const char* body = "[body]\nelement=id:0;type:1;surf:0,0|1,0|1,1|0,1;\n"
                       "[body]\nelement=id:1;type:3;rad:1;\n";
    // Element 1 is not the fallback choice, so getting 1 shows that the track key was followed. An
    // id that names no element gives the same 0 as a text without the key.
    EXPECT_EQ(load(std::string{"[sim]\ntrack=1\n"} + body), 1);
    reset_scene();
    EXPECT_EQ(load(std::string{"[sim]\ntrack=7\n"} + body), 0); // unresolved: pick_trk
    reset_scene();
    EXPECT_EQ(load(body), 0);
}

TEST_F(SceneLoadTest, MissingFileThrowsWithPathAndChangesNothing) {
    load(two_circles_and_hinge);
    const std::string path = (dir / "absent.scn").string();
    try {
        load_sim(path, zvec2);
        FAIL() << "no exception";
    } catch (const scene_io_error& e) {
        EXPECT_NE(std::string{e.what()}.find(path), std::string::npos);
        EXPECT_NE(std::string{e.what()}.find("No such file"), std::string::npos);
    }
    EXPECT_EQ(ob.size(), 2u);
    EXPECT_EQ(last_id, 2);
}

// A file beyond the size limit (a sparse one, and the endless /dev/zero) is refused like an
// unreadable one, and the scene stays as it was; a file of exactly the limit is read.
TEST_F(SceneLoadTest, FileBeyondTheSizeLimitIsRefused) {
    load(two_circles_and_hinge);
    const std::string big = (dir / "big.scn").string();
    write_file(big, "[body]\n");
    std::filesystem::resize_file(big, max_scene_file_bytes + 1);
    std::vector<std::string> paths{big};
    // The device reports no useful size and never ends, so the limit must hold while reading and
    // not just by the size the file system gives.
    if (std::filesystem::exists("/dev/zero")) paths.push_back("/dev/zero");
    for (const std::string& path : paths) {
        try {
            load_sim(path, zvec2);
            FAIL() << "no exception for " << path;
        } catch (const scene_io_error& e) {
            EXPECT_EQ(std::string{e.what()}, path + ": file too large (more than 64 MiB)");
        }
        EXPECT_EQ(ob.size(), 2u);
        EXPECT_EQ(last_id, 2);
    }
    const std::string limit = (dir / "limit.scn").string();
    // The line breaks keep the zero bytes added by the resize on a line of their own, apart from
    // the pos value.
    write_file(limit, "[body]\npos=1,2\n\n");
    std::filesystem::resize_file(limit, max_scene_file_bytes);
    EXPECT_NO_THROW(load_sim(limit, zvec2));
    EXPECT_EQ(ob.size(), 3u);
}

// A number too large for a double (or, in an outline, for a float) reads as 0, as unreadable
// text does, wherever it stands; its neighbours keep their values.
TEST_F(SceneLoadTest, NumbersBeyondTheRangeReadAsZero) {
    struct range_case {
        std::string text;
        // A plain function pointer, filled by lambdas without captures: it looks at the global
        // scene when called, after the text of the case is loaded.
        double (*field)();
        double expect;
    };
    // Doubles end near 1.8e308, so 1e309 is already too large. 1e39 fits a double but not a float,
    // whose limit is about 3.4e38, so it is out of range only in an outline. Some texts stand
    // twice, to look at the bad number and at its neighbour.
    const range_case cases[] = {
        {"[body]\npos=1e400,5\n", [] { return ob.back().pos.x; }, 0.0},
        {"[body]\npos=1e400,5\n", [] { return ob.back().pos.y; }, 5.0},
        {"[body]\nvel=3,-1e999\n", [] { return ob.back().vel.y; }, 0.0},
        {"[body]\nangle=-1e400\n", [] { return ob.back().angle; }, 0.0},
        {"[body]\ntimer=1e309\n", [] { return ob.back().timer; }, 0.0},
        {"[body]\nelement=rest:1e400;fric:0.5;\n", [] { return ob.back().elems[0].rest; }, 0.0},
        {"[body]\nelement=rest:1e400;fric:0.5;\n", [] { return ob.back().elems[0].fric; }, 0.5},
        {"[body]\nelement=off:1e400,1e400;\n", [] { return ob.back().elems[0].off.y; }, 0.0},
        {"[body]\nelement=type:3;rad:1e400;\n", [] { return ob.back().elems[0].rad; }, 0.0},
        {"[body]\nelement=type:2;surf:0,0|1e39,0|1,1e400;\n",
         [] { return double(ob.back().elems[0].surf[1].x); }, 0.0},
        {"[body]\nelement=type:2;surf:0,0|1e39,0|1,1e400;\n",
         [] { return double(ob.back().elems[0].surf[2].y); }, 0.0},
        {"[body]\nelement=color:1e400,7,7;\n", [] { return double(ob.back().elems[0].color[2]); },
         0.0},
        {"[sim]\nzoom=1e400\n", [] { return zoom; }, 0.0},
        {"[sim]\npan=1e400,2\n", [] { return pan.x; }, 0.0},
        {"[body]\nelement=id:0;type:3;rad:1;\n[body]\nelement=id:1;type:3;rad:1;\n"
         "[hinge]\nid_a=0\nid_b=1\nmotor_speed=1e400\n",
         [] { return hinges.back().motor_speed; }, 0.0},
        {"[body]\nelement=id:0;type:3;rad:1;\n[body]\nelement=id:1;type:3;rad:1;\n"
         "[spring]\nid_a=0\nid_b=1\nk=-1e400\nlen=2\n",
         [] { return springs.back().k; }, 0.0},
    };
    for (const range_case& c : cases) {
        // The reset puts zoom at 0.06, so a 0 in the zoom case shows that the key was applied and
        // not skipped.
        reset_scene();
        load(c.text);
        EXPECT_EQ(c.field(), c.expect) << c.text;
    }
}

// Such a file saves as the file with zeros in their place: the save reads back the same.
TEST_F(SceneLoadTest, FileWithHugeNumbersSavesWhatItReadsBack) {
    load("[body]\npos=1e400,990\nangle=1e999\n"
         "element=id:0;type:2;rest:1e400;surf:0,0|1e39,0|1,1|0,1;\n"
         "element=id:1;type:3;rad:0.5;off:1e400,0;\n");
    const std::string first = (dir / "1.scn").string();
    const std::string second = (dir / "2.scn").string();
    save_sim(first);
    const std::string text = read_file(first);
    EXPECT_EQ(text.find("inf"), std::string::npos) << text;
    EXPECT_EQ(text.find("nan"), std::string::npos) << text;
    // Without the reset the second read would shift its ids by last_id, and the two saves would
    // differ.
    reset_scene();
    load_sim(first, zvec2);
    save_sim(second);
    EXPECT_EQ(read_file(second), text);
}

// A file the reader accepts always saves into one it reads again: records that would be
// written back larger than a scene file may be are refused, and the scene is left as it was.
TEST_F(SceneLoadTest, FileThatWouldSaveTooLargeIsRefused) {
    load("[sim]\nzoom=0.5\npan=1,2\n" + std::string{two_circles_and_hinge});
    // Taken from the scene and not written as a literal, because the loaded text sets zoom twice:
    // 0.5 in front and 0.06 in the shared scene.
    const double zoom_before = zoom;
    // Each body is 23 bytes here and about 750 written back (309-digit positions).
    std::string text = "[sim]\nzoom=7\n";
    // With 64 MiB this is 67108864 / 700 = 95869 bodies. At about 750 bytes each they would save
    // as some 71.9 million bytes, just over the limit.
    const std::size_t bodies = max_scene_file_bytes / 700;
    for (std::size_t i = 0; i < bodies; ++i) text += "[body]\npos=1e308,-1e308\n";
    const std::string path = (dir / "huge.scn").string();
    write_file(path, text);
    // Makes sure that the refusal comes from the size the scene would have when saved and not from
    // the size of the file itself.
    ASSERT_LT(text.size(), max_scene_file_bytes);
    try {
        load_sim(path, zvec2);
        FAIL() << "no exception";
    } catch (const scene_io_error& e) {
        EXPECT_EQ(std::string{e.what()}.rfind(path + ": scene too large: it would be saved as ", 0),
                  0u)
            << e.what();
    }
    EXPECT_EQ(ob.size(), 2u);
    EXPECT_EQ(last_id, 2);
    // The refused file sets zoom to 7 ahead of its bodies, so this shows that the view settings
    // are left alone too.
    EXPECT_EQ(zoom, zoom_before);
    EXPECT_EQ(hinges.size(), 1u);
    // The same number of bodies at small positions is accepted and saves within the limit.
    std::string small = "[sim]\nzoom=7\n";
    for (std::size_t i = 0; i < bodies; ++i) small += "[body]\npos=1,-1\n";
    write_file(path, small);
    // Clears the two earlier objects, so that ob holds just the bodies of this file.
    reset_scene();
    EXPECT_NO_THROW(load_sim(path, zvec2));
    EXPECT_EQ(ob.size(), bodies);
}

TEST_F(SceneLoadTest, FileAndTextReadTheSame) {
    write_file(dir / "a.scn", two_circles_and_hinge);
    // The track key gives the result 0, and the offset moves the first body from x 0 to 1.
    EXPECT_EQ(load_sim((dir / "a.scn").string(), tvec2(1, 0)), 0);
    EXPECT_EQ(ob[0].pos.x, 1.0);
    EXPECT_EQ(ob.size(), 2u);
}

} // namespace
