// Scene writer: exact text, agreement with the reader, and atomic saving.
#include "scene_fixture.h"

#include <cmath>
#include <csignal>
#include <sys/resource.h>

namespace {

class SceneSaveTest : public SceneTest {};

// A scene using every record kind and every element item.
const char* const rich_scene =
    "[sim]\npan=1.5,-2\nzoom=0.125\ntrack=2\n"
    "[body]\npos=10,20\nvel=1,-1\nangle=0.25\nangvel=-0.5\nflags=00000105\ntimer=3.5\n"
    "element=id:0;type:1;col_mask:00010001;col_grp:-3;rest:0.1;fric:0.5;dens:2;off:1,0;"
    "ang:0.5;color:10,20,30;del_key:\"q\";surf:-1,-1|1,-1|1,1|-1,1;\n"
    "element=id:1;type:3;rad:0.75;off:0,2;color:1,2,3;\n"
    "element=id:9;type:0;\n"
    "[body]\npos=13,20\n"
    "element=id:2;type:2;dens:1;surf:0,0|2,0|2,1|1,1|1,2|0,2;\n"
    "[body]\npos=16,20\nelement=id:3;type:3;rad:0.5;\n"
    "[hinge]\nid_a=1\nid_b=2\npos=0.5,0\nmotor=1\nauto_brake=1\nmotor_speed=2\n"
    "motor_torque=50\nfwd_key=\"a\"\nbck_key=\"d\"\n"
    "[hinge]\nid_a=2\nid_b=3\n"
    "[spring]\nid_a=0\nid_b=3\npos_a=0.1,0.2\npos_b=-0.1,0\nlen=2.5\nk=40\n"
    "[links]\n3,2\n";

// The writer numbers used elements from 0 in scene order, so 9, 2 and 3 become 2, 3 and 4, and
// track, hinge, spring and link ends follow: track 2 becomes 3 and the link 3,2 becomes 4,3. Items
// the input left out appear with their defaults, for example color 255,255,255. The radius is
// written for type 3 alone and the outline for types 1 and 2, while empty key names are left out.
const char* const rich_scene_saved =
    "[sim]\n"
    "pan=1.500000,-2.000000\n"
    "zoom=0.125000\n"
    "track=3\n"
    "\n"
    "[body]\n"
    "angle=0.250000\n"
    "angvel=-0.500000\n"
    "pos=10.000000,20.000000\n"
    "vel=1.000000,-1.000000\n"
    "flags=00000105\n"
    "timer=3.500000\n"
    "element=id:0;type:1;col_mask:00010001;col_grp:-3;rest:0.100000;fric:0.500000;"
    "dens:2.000000;off:1.000000,0.000000;ang:0.500000;color:10,20,30;del_key:\"q\";"
    "surf:-1.000000,-1.000000|1.000000,-1.000000|1.000000,1.000000|-1.000000,1.000000;\n"
    "element=id:1;type:3;col_mask:00000000;col_grp:0;rest:0.000000;fric:0.000000;"
    "dens:0.000000;off:0.000000,2.000000;ang:0.000000;color:1,2,3;rad:0.750000;\n"
    "element=id:2;type:0;col_mask:00000000;col_grp:0;rest:0.000000;fric:0.000000;"
    "dens:0.000000;off:0.000000,0.000000;ang:0.000000;color:255,255,255;\n"
    "\n"
    "[body]\n"
    "angle=0.000000\n"
    "angvel=0.000000\n"
    "pos=13.000000,20.000000\n"
    "vel=0.000000,0.000000\n"
    "flags=00000000\n"
    "timer=0.000000\n"
    "element=id:3;type:2;col_mask:00000000;col_grp:0;rest:0.000000;fric:0.000000;"
    "dens:1.000000;off:0.000000,0.000000;ang:0.000000;color:255,255,255;"
    "surf:0.000000,0.000000|2.000000,0.000000|2.000000,1.000000|1.000000,1.000000|"
    "1.000000,2.000000|0.000000,2.000000;\n"
    "\n"
    "[body]\n"
    "angle=0.000000\n"
    "angvel=0.000000\n"
    "pos=16.000000,20.000000\n"
    "vel=0.000000,0.000000\n"
    "flags=00000000\n"
    "timer=0.000000\n"
    "element=id:4;type:3;col_mask:00000000;col_grp:0;rest:0.000000;fric:0.000000;"
    "dens:0.000000;off:0.000000,0.000000;ang:0.000000;color:255,255,255;rad:0.500000;\n"
    "\n"
    "[hinge]\n"
    "id_a=1\n"
    "id_b=3\n"
    "pos=0.500000,0.000000\n"
    "motor=1\n"
    "auto_brake=1\n"
    "motor_speed=2.000000\n"
    "motor_torque=50.000000\n"
    "fwd_key=\"a\"\n"
    "bck_key=\"d\"\n"
    "\n"
    "[hinge]\n"
    "id_a=3\n"
    "id_b=4\n"
    "pos=0.000000,0.000000\n"
    "motor=0\n"
    "auto_brake=0\n"
    "motor_speed=0.000000\n"
    "motor_torque=0.000000\n"
    "\n"
    "[spring]\n"
    "id_a=0\n"
    "id_b=4\n"
    "pos_a=0.100000,0.200000\n"
    "pos_b=-0.100000,0.000000\n"
    "len=2.500000\n"
    "k=40.000000\n"
    "\n"
    "[links]\n"
    "4,3\n";

// Loads the rich scene without letting it move: the writer then sees the loaded values.
void load_rich() { trk_id = load_sim_text(rich_scene, zvec2); }

TEST_F(SceneSaveTest, WritesTheExactText) {
    load_rich();
    const std::string path = (dir / "out.scn").string();
    save_sim(path);
    EXPECT_EQ(read_file(path), rich_scene_saved);
    // Saving changes the live scene too: five elements take ids 0 to 4, so the next free id is 5.
    EXPECT_EQ(last_id, 5);
    EXPECT_EQ(trk_id, 3); // follows the renumbering
}

TEST_F(SceneSaveTest, WriteReadWriteGivesIdenticalBytes) {
    load_rich();
    const std::string first = (dir / "1.scn").string();
    const std::string second = (dir / "2.scn").string();
    save_sim(first);
    // The copies are taken after the save because saving renumbers the elements. Copies taken
    // earlier would hold ids 9, 2 and 3 where the reloaded scene has 2, 3 and 4. Their body,
    // fixture and joint pointers belong to the earlier world, so the comparison below sticks to
    // plain fields.
    const std::vector<ob_rec> saved_ob = ob;
    const std::vector<hinge_rec> saved_h = hinges;
    reset_scene();
    trk_id = load_sim(first, zvec2);
    save_sim(second);
    EXPECT_EQ(read_file(first), read_file(second));
    // Field by field: same objects, elements, hinges in the same order.
    ASSERT_EQ(ob.size(), saved_ob.size());
    for (std::size_t i = 0; i < ob.size(); ++i) {
        // Exact equality is fair here because the numbers compared, such as 10, 3.5 and 0.75,
        // survive being written with six decimals.
        EXPECT_EQ(ob[i].pos.x, saved_ob[i].pos.x);
        EXPECT_EQ(ob[i].flags, saved_ob[i].flags);
        EXPECT_EQ(ob[i].timer, saved_ob[i].timer);
        ASSERT_EQ(ob[i].elems.size(), saved_ob[i].elems.size());
        for (std::size_t j = 0; j < ob[i].elems.size(); ++j) {
            const ob_elem_rec& a = ob[i].elems[j];
            const ob_elem_rec& b = saved_ob[i].elems[j];
            EXPECT_EQ(a.id, b.id);
            EXPECT_EQ(a.type, b.type);
            EXPECT_EQ(a.col_mask, b.col_mask);
            EXPECT_EQ(a.col_grp, b.col_grp);
            EXPECT_EQ(a.color, b.color);
            EXPECT_EQ(a.del_key, b.del_key);
            EXPECT_EQ(a.rad, b.rad);
            EXPECT_EQ(a.surf.size(), b.surf.size());
        }
    }
    ASSERT_EQ(hinges.size(), saved_h.size());
    for (std::size_t i = 0; i < hinges.size(); ++i) {
        EXPECT_EQ(hinges[i].ob_a, saved_h[i].ob_a);
        EXPECT_EQ(hinges[i].el_b, saved_h[i].el_b);
        EXPECT_EQ(hinges[i].fwd_key, saved_h[i].fwd_key);
    }
}

TEST_F(SceneSaveTest, ListedDifferencesAfterAReload) {
    load_sim_text("[body]\nelement=id:0;type:2;surf:0.1,0.2|1,0|1,1;\n"
                  "[body]\nelement=id:1;type:3;rad:1;\n[links]\n0,1\n",
                  zvec2);
    // Color is written as three components, so the 77 has no place in the text and the reader
    // supplies 255.
    ob[0].elems[0].color = tcrgba(1, 2, 3, 77);
    links[0].key = "tab";
    const std::string path = (dir / "d.scn").string();
    save_sim(path);
    reset_scene();
    load_sim(path, zvec2);
    EXPECT_EQ(ob[0].elems[0].color, tcrgba(1, 2, 3, 255)); // alpha comes back 255
    EXPECT_EQ(links[0].key, "tab");                        // link keys come back too
    // The text holds 0.100000, and reading that gives the float nearest to 0.1 again, which is the
    // value first loaded.
    EXPECT_EQ(ob[0].elems[0].surf[0].x, 0.1f);             // single precision survives
}

TEST_F(SceneSaveTest, EmptySceneAndUnusedLinks) {
    const std::string path = (dir / "e.scn").string();
    // With nothing tracked the track line is left out altogether, as the expected text shows.
    trk_id = -1;
    save_sim(path);
    EXPECT_EQ(read_file(path), "[sim]\npan=0.000000,0.000000\nzoom=0.060000\n\n");
    // The [links] header depends on the array having entries, while a pair is written just for a
    // used link. One unused link therefore gives a header with nothing under it.
    links.push_back(link_rec{});
    save_sim(path);
    EXPECT_EQ(read_file(path), "[sim]\npan=0.000000,0.000000\nzoom=0.060000\n\n[links]\n");
}

TEST_F(SceneSaveTest, RecordsWithDeadEndsAreNotWritten) {
    load_rich();
    // The second hinge and the spring both end at element 3, so both lose an end when its object
    // goes. The first hinge joins elements 1 and 2 and is not affected.
    ob[2].used = false; // element 3's object is gone, clear_joints has not run yet
    const std::string path = (dir / "dead.scn").string();
    save_sim(path);
    const std::string text = read_file(path);
    // In a full save element 3 would be numbered 4, so this text would come from the hinge or the
    // spring that ended there.
    EXPECT_EQ(text.find("id_b=4"), std::string::npos);
    reset_scene();
    load_sim(path, zvec2);
    // A hinge written without a valid end could not be resolved on reading, so each hinge that
    // comes back has to be in use.
    for (const hinge_rec& h : hinges) EXPECT_TRUE(h.used);
}

// Directory iteration has no defined order, so callers rely on the number of entries and not on
// their positions.
std::vector<std::filesystem::path> files_in(const std::filesystem::path& d) {
    std::vector<std::filesystem::path> out;
    for (const auto& e : std::filesystem::directory_iterator(d)) out.push_back(e.path());
    return out;
}

// Two different obstacles are tried: parent folders that do not exist, and a parent that exists
// but is a regular file. The message is checked for the first case, the exception type for both.
TEST_F(SceneSaveTest, FailureInAMissingFolderIsReportedWithPathAndReason) {
    const std::string path = (dir / "no" / "such" / "current.scn").string();
    try {
        save_sim(path);
        FAIL() << "no exception";
    } catch (const scene_io_error& e) {
        EXPECT_NE(std::string{e.what()}.find(path), std::string::npos);
        EXPECT_NE(std::string{e.what()}.find("No such file"), std::string::npos);
    }
    write_file(dir / "plain", "x");
    EXPECT_THROW(save_sim((dir / "plain" / "current.scn").string()), scene_io_error);
}

TEST_F(SceneSaveTest, FailedWriteLeavesThePreviousFileIntact) {
    const std::filesystem::path path = dir / "current.scn";
    write_file(path, "previous contents\n");
    load_rich();
    // A file size limit makes the write fail part way, as a full disk would.
    std::signal(SIGXFSZ, SIG_IGN);
    // The old limit is kept because it applies to the whole process, including later tests and
    // their output files.
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    // Just the soft limit goes down. The hard limit stays, so the process may raise the soft one
    // again without special rights. 64 bytes is far less than the saved text, so the write cannot
    // complete.
    small.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    bool threw = false;
    try {
        save_sim(path.string());
    } catch (const scene_io_error& e) {
        threw = true;
        EXPECT_NE(std::string{e.what()}.find(path.string()), std::string::npos);
    }
    // The limit is restored before the files are inspected and before the second save, which has
    // to write the full text.
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_TRUE(threw);
    EXPECT_EQ(read_file(path), "previous contents\n");
    EXPECT_EQ(files_in(dir).size(), 1u); // no temporary file left behind
    // The same target must be writable again after the failure, which shows that the failed
    // attempt left nothing behind that blocks the next one.
    save_sim(path.string());
    EXPECT_EQ(read_file(path), rich_scene_saved);
    EXPECT_EQ(files_in(dir).size(), 1u);
}

// A state that is not finite is never saved: "nan" would read back as 0 and lose the scene.
// The previous file stays, and no temporary file is left.
TEST_F(SceneSaveTest, NonFiniteStateIsNotSavedAndThePreviousFileStays) {
    const std::filesystem::path path = dir / "current.scn";
    struct poison_case {
        const char* what;
        // A plain function pointer is enough: the lambdas capture nothing and change the global
        // scene directly.
        void (*poison)();
    };
    // The cases reach values the writer takes from different places. For an object with a body the
    // velocity comes from the live body, so the poison goes there. Object 2 is first marked as
    // debris, which makes its record's own velocity the one that counts.
    const poison_case cases[] = {
        {"body velocity", [] { ob[0].body->linear_velocity.x = std::nan(""); }},
        {"debris velocity", [] { ob[2].flags |= ob_flag_debris, ob[2].vel.y = -HUGE_VAL; }},
        {"zoom", [] { zoom = HUGE_VAL; }},
        {"spring length", [] { springs[0].len = std::nan(""); }},
        {"outline vertex", [] { ob[1].elems[0].surf[2].x = HUGE_VALF; }},
    };
    for (const poison_case& c : cases) {
        reset_scene();
        write_file(path, "previous contents\n");
        // Each round loads afresh, because the poison functions index into the loaded objects and
        // springs, and because the previous round's bad value must not cause this round's failure.
        // The text also sets zoom, which undoes the infinite one.
        load_rich();
        c.poison();
        try {
            save_sim(path.string());
            // A non-fatal failure is recorded here so that the remaining cases still run.
            ADD_FAILURE() << "saved with a bad " << c.what;
        } catch (const scene_io_error& e) {
            EXPECT_NE(std::string{e.what()}.find("not a finite number"), std::string::npos)
                << e.what();
        }
        EXPECT_EQ(read_file(path), "previous contents\n") << c.what;
        EXPECT_EQ(files_in(dir).size(), 1u) << c.what;
    }
}

// Temporary files that saves killed midway left beside the target go at the next save that
// succeeds; files of any other naming stay, and so does everything while saves fail.
TEST_F(SceneSaveTest, SucceedingSaveRemovesStaleTemporariesOfItsOwnNaming) {
    const std::filesystem::path path = dir / "current.scn";
    // The pattern is the target's name, ".tmp-" and exactly six letters or digits.
    const char* const stale[] = {"current.scn.tmp-AbC123", "current.scn.tmp-zzzzzz",
                                 "current.scn.tmp-000000"};
    // Each name misses the pattern in one respect: five characters, seven characters, a dot among
    // the six, another target, extra text after or before the target's name, an underscore in
    // place of the dash, and no suffix at all.
    const char* const others[] = {"current.scn.tmp-abc12",   "current.scn.tmp-abc1234",
                                  "current.scn.tmp-ab.123",  "other.scn.tmp-ABCDEF",
                                  "current.scnx.tmp-ABCDEF", "xcurrent.scn.tmp-ABCDEF",
                                  "current.scn.tmp_ABCDEF",  "default.scn"};
    for (const char* f : stale) write_file(dir / f, "half a save");
    for (const char* f : others) write_file(dir / f, "keep");
    load_rich();
    // The infinite zoom makes the save fail, so the leftovers must survive this first attempt.
    // Cleaning up is tied to success.
    zoom = HUGE_VAL;
    EXPECT_THROW(save_sim(path.string()), scene_io_error);
    for (const char* f : stale) EXPECT_TRUE(std::filesystem::exists(dir / f)) << f;
    // A finite zoom is needed again before the save that is expected to succeed.
    zoom = 0.06;
    save_sim(path.string());
    for (const char* f : stale) EXPECT_FALSE(std::filesystem::exists(dir / f)) << f;
    for (const char* f : others) EXPECT_EQ(read_file(dir / f), "keep") << f;
    EXPECT_TRUE(std::filesystem::exists(path));
    // A target named without a folder works in the working folder.
    const std::filesystem::path cwd = std::filesystem::current_path();
    // The working folder is shared by the whole process, so it is switched for this part and put
    // back at the end. With a bare file name the target has no parent part, and the search for
    // leftovers must then look in the current folder.
    std::filesystem::current_path(dir);
    write_file("current.scn.tmp-QQQQQQ", "half a save");
    save_sim("current.scn");
    EXPECT_FALSE(std::filesystem::exists("current.scn.tmp-QQQQQQ"));
    std::filesystem::current_path(cwd);
}

// What the writer would make of a scene larger than a scene file may be is not written.
TEST_F(SceneSaveTest, SceneLargerThanAFileMayBeIsNotSaved) {
    const std::filesystem::path path = dir / "current.scn";
    write_file(path, "previous contents\n");
    load_rich();
    ob[0].elems[1].del_key.assign(std::size_t{1} << 16, 'k');
    // The new elements are copies of element 1, each adding 64 KiB of key text, so the count
    // follows from the size limit. Elements 0 and 2 keep their short keys, and the added 2 makes
    // up for them.
    ob[0].elems.resize(max_scene_file_bytes / (std::size_t{1} << 16) + 2, ob[0].elems[1]);
    EXPECT_THROW(save_sim(path.string()), scene_io_error);
    // The refusal must come before the target is replaced, so the old contents remain and the
    // folder still holds one file.
    EXPECT_EQ(read_file(path), "previous contents\n");
    EXPECT_EQ(files_in(dir).size(), 1u);
}

} // namespace
