// Base directory rules and the last-slash search.
#include "base/asys.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

TEST(asys, last_slash) {
    EXPECT_EQ(mini_getlsymp("a/b/c"), 4);
    EXPECT_EQ(mini_getlsymp("abc"), 0);
    EXPECT_EQ(mini_getlsymp(""), 0);
    EXPECT_EQ(mini_getlsymp("/"), 1);
    EXPECT_EQ(mini_getlsymp("a/"), 2);
}

TEST(asys, base_directory_rules) {
    struct dir_case {
        const char* program;
        const char* cwd;
        const char* dir;
    };
    const dir_case cases[] = {
        {"./prog", "/home/u", "/home/u/"},     // started as ./name: the working directory
        {"/opt/x/prog", "/home/u", "/opt/x/"}, // full path: beside the program
        {"bin/prog", "/home/u", "bin/"},       // relative path: kept relative
        {"prog", "/home/u", ""},               // bare name: data resolve against the cwd
        {"", "/home/u", ""},
        {"/prog", "/home/u", "/"},
        {"./prog", "/", "/"}, // no doubled slash at the root
        {"./prog", "", "./"}, // working directory unknown
        {"../x/prog", "/home/u", "../x/"},
        {"./bin/prog", "/home/u", "./bin/"}, // only exactly "./" is expanded
    };
    for (const dir_case& c : cases) {
        EXPECT_EQ(asys_base_dir(c.program, c.cwd), c.dir) << c.program << " in " << c.cwd;
    }
}

TEST(asys, start_sets_ce_curdir) {
    asys_start("./tessaly");
    EXPECT_EQ(ce_curdir, std::filesystem::current_path().string() + "/");
    asys_start("/opt/x/tessaly");
    EXPECT_EQ(ce_curdir, "/opt/x/");
    asys_start(nullptr);
    EXPECT_EQ(ce_curdir, "");
}

} // namespace
