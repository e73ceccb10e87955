// Link keys in scene files: the [link_keys] section gives release keys to the links read
// before it in the same file, the writer puts it after [links] only when a live link has a key,
// --check reports what the reader drops, and preset B's tab welds survive a save and a reload.
#include "sim/tsl.h"
#include "sim/tsl_check.h"
#include "sim/tsl_rec.h"
#include "sim/tsl_saveload.h"
#include "tests/sim/preset_scene.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Three circles in three bodies and three links: 0-1, 1-2 and 0-1 again.
const std::string three_linked =
    "[body]\npos=0,20000\nelement=id:0;type:3;col_mask:00000001;dens:1;rad:0.5;\n"
    "[body]\npos=2,20000\nelement=id:1;type:3;col_mask:00000001;dens:1;rad:0.5;\n"
    "[body]\npos=4,20000\nelement=id:2;type:3;col_mask:00000001;dens:1;rad:0.5;\n"
    "[links]\n0,1\n1,2\n0,1\n";

std::vector<std::string> link_keys() {
    std::vector<std::string> keys;
    for (const link_rec& l : links) keys.push_back(l.key);
    return keys;
}

int bodies() {
    int n = 0;
    for (const ob_rec& o : ob) n += o.used && o.body != nullptr;
    return n;
}

// The findings of --check for the text.
std::string check_text(const std::string& text) {
    const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                       ("tessaly_link_keys_" + std::to_string(::getpid()));
    std::ofstream(file) << text;
    std::ostringstream out;
    check_scene_file(file.string(), out);
    std::filesystem::remove(file);
    return out.str();
}

} // namespace

TEST(LinkKeys, EachLineKeysTheFirstUnkeyedLinkOfItsTwoElements) {
    struct read_case {
        const char* what;
        std::string after_links; // text after the [links] lines
        std::vector<std::string> keys;
    };
    const read_case cases[] = {
        {"no section", "", {"", "", ""}},
        {"one key", "[link_keys]\n0,1=\"tab\"\n", {"tab", "", ""}},
        {"the same pair twice keys both links in order",
         "[link_keys]\n0,1=\"tab\"\n0,1=\"x\"\n",
         {"tab", "", "x"}},
        {"the second link", "[link_keys]\n1,2=\"q\"\n", {"", "q", ""}},
        {"blanks around the ids", "[link_keys]\n 1 , 2 =\"q\"\n", {"", "q", ""}},
        {"ends the other way round name no link", "[link_keys]\n2,1=\"q\"\n", {"", "", ""}},
        {"an id that names no element", "[link_keys]\n0,7=\"tab\"\n", {"", "", ""}},
        {"no comma", "[link_keys]\n0 1=\"tab\"\n", {"", "", ""}},
        {"no equals sign", "[link_keys]\n0,1\n", {"", "", ""}},
        {"unquoted: first and last characters dropped", "[link_keys]\n0,1=tab\n", {"a", "", ""}},
        {"a section name in other letters is ignored", "[Link_Keys]\n0,1=\"tab\"\n", {"", "", ""}},
        {"empty lines are skipped", "[link_keys]\n\n1,2=\"2\"\n\n", {"", "2", ""}},
    };
    for (const read_case& c : cases) {
        fresh_scene();
        load_sim_text(three_linked + c.after_links, zvec2);
        EXPECT_EQ(link_keys(), c.keys) << c.what;
    }
    // Before the links, a key line names none of them.
    fresh_scene();
    const std::string bodies_only = three_linked.substr(0, three_linked.find("[links]"));
    load_sim_text(bodies_only + "[link_keys]\n0,1=\"tab\"\n[links]\n0,1\n", zvec2);
    EXPECT_EQ(link_keys(), std::vector<std::string>{""});
    drop_scene();
}

TEST(LinkKeys, AFileReadTwiceKeysOnlyItsOwnLinks) {
    fresh_scene();
    const std::string text = three_linked + "[link_keys]\n1,2=\"tab\"\n";
    load_sim_text(text, zvec2);
    load_sim_text(text, zvec2);
    EXPECT_EQ(link_keys(), (std::vector<std::string>{"", "tab", "", "", "tab", ""}));
    // The second copy's key line named the second copy's elements (ids 4 and 5).
    EXPECT_EQ(ob[std::size_t(links[4].ob_a)].elems[std::size_t(links[4].el_a)].id, 4);
    drop_scene();
}

TEST(LinkKeys, WrittenAfterTheLinksOnlyForLiveKeyedLinks) {
    struct write_case {
        const char* what;
        std::vector<std::string> keys; // given to the three links
        int retire = -1;               // link taken out of use before saving
        const char* section;           // the text after the [links] lines
    };
    const write_case cases[] = {
        {"no keys: no section", {"", "", ""}, -1, ""},
        {"two keys", {"tab", "", "x"}, -1, "[link_keys]\n0,1=\"tab\"\n0,1=\"x\"\n"},
        {"a released link is not written", {"tab", "q", ""}, 0, "[link_keys]\n1,2=\"q\"\n"},
        {"only released links keyed: no section", {"tab", "", ""}, 0, ""},
    };
    for (const write_case& c : cases) {
        fresh_scene();
        load_sim_text(three_linked, zvec2);
        for (std::size_t i = 0; i < links.size(); ++i) links[i].key = c.keys[i];
        if (c.retire >= 0) links[std::size_t(c.retire)].used = false;
        const std::string text = scene_to_text();
        const std::size_t at = text.find("[links]\n");
        ASSERT_NE(at, std::string::npos) << c.what;
        std::string rest = text.substr(at + 8);
        rest = rest.substr(rest.find_first_of('[') == std::string::npos ? rest.size()
                                                                        : rest.find('['));
        EXPECT_EQ(rest, c.section) << c.what;
        // Read back into an empty scene and written again: the same bytes.
        fresh_scene();
        load_sim_text(text, zvec2);
        EXPECT_EQ(scene_to_text(), text) << c.what;
    }
    drop_scene();
}

TEST(LinkKeys, PresetBWeldsStillReleaseOnTabAfterASaveAndAReload) {
    load_preset('B');
    const std::string saved_path = (std::filesystem::temp_directory_path() /
                                    ("tessaly_preset_b_" + std::to_string(::getpid())))
                                       .string();
    save_sim(saved_path);
    std::ifstream in(saved_path);
    std::ostringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("\n[link_keys]\n"), std::string::npos);
    // A restart: the saved file read into a fresh scene.
    fresh_scene();
    trk_id = load_sim(saved_path, zvec2);
    std::filesystem::remove(saved_path);
    int keyed = 0;
    for (const link_rec& l : links) keyed += l.used && l.key == "tab";
    EXPECT_EQ(keyed, 2);
    const int before = bodies();
    delete_by_key("tab");
    EXPECT_EQ(bodies(), before + 2); // ship and both boosters come apart
    drop_scene();
}

TEST(LinkKeys, TheCheckerReportsWhatTheReaderDrops) {
    struct check_case {
        std::string after_links;
        const char* finding; // "" for a clean file
    };
    const check_case cases[] = {
        {"[link_keys]\n0,1=\"tab\"\n1,2=\"x\"\n", ""},
        {"[link_keys]\n0,1=\"z\"\n", "link key \"z\" is none of the keys that release links"},
        {"[link_keys]\n0,1=tab\n", "link key value \"tab\" is not in double quotes"},
        {"[link_keys]\n2,1=\"tab\"\n",
         ":15: warning: link key line 2,1 names no link read before it"},
        {"[link_keys]\n0 1=\"tab\"\n", "without a comma between the two ids"},
        {"[link_keys]\n0,1\n", "link key line without \"=\""},
        {"[link_keys]\nq,1=\"tab\"\n", "link key id value \"q\" is not an integer"},
        {"[Link_keys]\n", "did you mean \"[link_keys]\"?"},
    };
    for (const check_case& c : cases) {
        const std::string found = check_text(three_linked + c.after_links);
        if (*c.finding)
            EXPECT_NE(found.find(c.finding), std::string::npos) << c.after_links << found;
        else
            EXPECT_EQ(found, "") << c.after_links;
    }
    drop_scene();
}
