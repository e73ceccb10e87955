// The table of scene file keys: rows in the order of their enum, names unique within a part,
// and the reader, the writer and the checker all going by it: a saved scene names exactly
// the table's keys, in the table's order, and every one of them reads back as a known key.
#include "scene_fixture.h"

#include "sim/tsl_scene_keys.h"

#include <set>
#include <sstream>

namespace {

TEST(SceneKeys, RowsFollowTheirKeysAndNamesAreUniquePerPart) {
    const std::vector<scene_key_rec>& table = scene_key_table();
    ASSERT_EQ(table.size(), static_cast<std::size_t>(scene_key::none));
    std::set<std::pair<int, std::string_view>> seen;
    for (std::size_t i = 0; i < table.size(); ++i) {
        EXPECT_EQ(static_cast<std::size_t>(table[i].key), i) << table[i].name;
        EXPECT_EQ(&scene_key_row(table[i].key), &table[i]);
        EXPECT_TRUE(seen.insert({int(table[i].part), table[i].name}).second) << table[i].name;
        EXPECT_EQ(find_scene_key(table[i].part, table[i].name), table[i].key);
        EXPECT_FALSE(table[i].name.empty());
    }
    // The same name in another part is another key, or none.
    EXPECT_EQ(find_scene_key(scene_part::hinge, "pos"), scene_key::hinge_pos);
    EXPECT_EQ(find_scene_key(scene_part::body, "pos"), scene_key::body_pos);
    EXPECT_EQ(find_scene_key(scene_part::sim, "pos"), scene_key::none);
    EXPECT_EQ(find_scene_key(scene_part::body, "Pos"), scene_key::none);
    EXPECT_EQ(find_scene_key(scene_part::element, "pos"), scene_key::none);
}

class SceneKeysSaved : public SceneTest {};

// The keys of a saved text, one list per record: per [sim], [body], [hinge] and [spring]
// section its key lines, and per element line its items. Unknown names come out as none.
std::vector<std::vector<scene_key>> records_of(const std::string& text) {
    std::vector<std::vector<scene_key>> records;
    std::istringstream in(text);
    scene_part part = scene_part::sim;
    bool keyed = false;
    const std::pair<const char*, scene_part> sections[] = {{"[sim]", scene_part::sim},
                                                           {"[body]", scene_part::body},
                                                           {"[hinge]", scene_part::hinge},
                                                           {"[spring]", scene_part::spring}};
    std::size_t section = 0; // index in records of the open section's list
    for (std::string line; std::getline(in, line);) {
        if (line.empty()) continue;
        if (line[0] == '[') {
            keyed = false;
            for (const auto& [name, p] : sections)
                if (line == name) keyed = true, part = p;
            if (keyed) section = records.size(), records.emplace_back();
            continue;
        }
        if (!keyed) continue;
        const std::string key = line.substr(0, line.find('='));
        if (key != "element") {
            records[section].push_back(find_scene_key(part, key));
            continue;
        }
        // The writer's quoted names in this scene hold neither ':' nor ';'.
        std::vector<scene_key> items;
        const std::string text_of_items = line.substr(line.find('=') + 1);
        for (std::size_t p = 0; p < text_of_items.size();) {
            const std::size_t colon = text_of_items.find(':', p);
            items.push_back(
                find_scene_key(scene_part::element, text_of_items.substr(p, colon - p)));
            p = text_of_items.find(';', colon) + 1;
        }
        records.push_back(items);
    }
    return records;
}

TEST_F(SceneKeysSaved, TheWriterWritesTheTableKeysInTableOrder) {
    load("[sim]\npan=1,2\nzoom=0.5\nthrottle=0.3\nview=1\ntrack=0\n"
         "[body]\npos=0,990\nvel=1,0\nangle=0.1\nangvel=0.2\nflags=00000004\ntimer=3\n"
         "element=id:0;type:3;rad:0.5;dens:1;del_key:\"q\";thrust:9;thr_key:\"e\";fuel:2;"
         "fuel_mass:0.1;col_mask:00000001;col_grp:-1;rest:0.1;fric:0.2;off:0,1;ang:0.3;"
         "color:1,2,3;\n"
         "element=id:1;type:1;surf:-1,-1|1,-1|1,1|-1,1;\n"
         "[body]\npos=3,990\nelement=id:2;type:3;rad:0.5;dens:1;\n"
         "[hinge]\nid_a=1\nid_b=2\npos=1,0\nmotor=1\nauto_brake=1\nmotor_speed=1\n"
         "motor_torque=2\nfwd_key=\"a\"\nbck_key=\"d\"\n"
         "[spring]\nid_a=0\nid_b=2\npos_a=0,0\npos_b=0,0\nlen=2\nk=3\ndamp=1\n");
    trk_id = 0;
    std::set<scene_key> written;
    for (const std::vector<scene_key>& keys : records_of(scene_to_text())) {
        for (std::size_t i = 0; i < keys.size(); ++i) {
            ASSERT_NE(keys[i], scene_key::none); // only keys of the table are written
            written.insert(keys[i]);
            // Within a record, in table order (the body's element lines are records of
            // their own).
            if (i > 0) { EXPECT_LT(int(keys[i - 1]), int(keys[i])); }
        }
    }
    // The body's "element" key is written as element lines; every other key of the table
    // is written as itself at least once.
    EXPECT_EQ(written.size() + 1, scene_key_table().size());
    EXPECT_EQ(written.count(scene_key::body_element), 0u);
}

// The checker's hints come from the table: a near miss of any table name is pointed to it.
TEST_F(SceneKeysSaved, EveryTableNameIsKnownToTheChecker) {
    for (const scene_key_rec& r : scene_key_table()) {
        const std::string miss = std::string(r.name) + "x";
        std::string text;
        switch (r.part) {
        case scene_part::sim:
            text = "[sim]\n" + miss + "=1\n";
            break;
        case scene_part::body:
            text = "[body]\npos=0,0\n" + miss + "=1\n";
            break;
        case scene_part::hinge:
            text = "[hinge]\n" + miss + "=1\n";
            break;
        case scene_part::spring:
            text = "[spring]\n" + miss + "=1\n";
            break;
        case scene_part::element:
            text = "[body]\npos=0,0\nelement=" + miss + ":1;\n";
            break;
        }
        scene_diag_rec diag{};
        reset_scene();
        load_sim_text(text, zvec2, &diag);
        bool hinted = false;
        for (const scene_diag_item& d : diag.items)
            hinted = hinted || d.message.find("(did you mean \"" + std::string(r.name) + "\"?)") !=
                                   std::string::npos;
        EXPECT_TRUE(hinted) << miss;
    }
}

} // namespace
